// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Raw DVR drives. A drive's capacity comes from its geometry, not its file size.
// The drive list (numbered drives, media types) builds on QueryDriveGeometry.

#include <cstdint>
#include <string>

namespace quorvan {

enum class DriveMediaType : uint32_t { Unknown = 0, Removable = 11, Fixed = 12 };

struct DriveGeometry {
    uint64_t cylinders = 0;
    uint32_t mediaType = 0;  // DriveMediaType value; other values are the floppy kinds
    uint32_t tracksPerCylinder = 0;
    uint32_t sectorsPerTrack = 0;
    uint32_t bytesPerSector = 0;

    uint64_t Capacity() const {
        return cylinders * tracksPerCylinder * sectorsPerTrack * uint64_t{bytesPerSector};
    }
};

// Geometry of the open device behind fd. A block device reports its size as one cylinder
// of 512-byte sectors; a disk-image file reports its length the same way, so images of
// DVR disks play like the disks themselves. Returns false when neither applies.
bool QueryDriveGeometry(int fd, DriveGeometry* geometry);

}  // namespace quorvan
