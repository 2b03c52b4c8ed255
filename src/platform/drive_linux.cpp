// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#endif

#include "platform/drive.h"

namespace quorvan {

// Measures an open block device by asking the kernel for its size, and a regular file by its
// length, then expresses either as a geometry whose Capacity() gives the size back. Every failure
// returns before the first write to geometry, so the caller's values survive it.
bool QueryDriveGeometry(int fd, DriveGeometry* geometry) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    uint64_t bytes = 0;
    uint32_t mediaType = static_cast<uint32_t>(DriveMediaType::Fixed);
    if (S_ISBLK(st.st_mode)) {
#ifdef BLKGETSIZE64
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) return false;
#else
        return false;
#endif
    } else if (S_ISREG(st.st_mode)) {
        bytes = static_cast<uint64_t>(st.st_size);
    } else {
        return false;
    }
    // Whole 512-byte sectors, as a geometry query would report them.
    geometry->bytesPerSector = 512;
    geometry->sectorsPerTrack = 1;
    geometry->tracksPerCylinder = 1;
    // A partial last sector is dropped: 1300 bytes give 2 cylinders and a capacity of 1024.
    geometry->cylinders = bytes / 512;
    geometry->mediaType = mediaType;
    return true;
}

}  // namespace quorvan
