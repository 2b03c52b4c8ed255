// SPDX-License-Identifier: GPL-3.0-or-later
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/drive_list.h"

namespace quorvan {

namespace {

// Turns the block-device names under the sysfs root into numbered drives. DiskNames sets the
// numbering, which SurveyDrives and DrivePath share; SurveyDrives then opens and measures each
// device and puts it among the listed or the unlisted, while DrivePath opens nothing. No result is
// kept between calls, so a number can mean another device once disks come or go.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Whole-disk block devices by name, sorted; at most the first ten are drives.
std::vector<std::string> DiskNames(const std::string& sysBlock) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(sysBlock.c_str());
    // A folder that cannot be opened counts as having no drives.
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.') continue;
        if (StartsWith(name, "loop") || StartsWith(name, "ram") || StartsWith(name, "zram"))
            continue;
        names.push_back(name);
    }
    ::closedir(dir);
    // readdir promises no order, so sorting must come before the cut to ten. The order is by
    // characters, not by length: sdaa comes before sdb.
    std::sort(names.begin(), names.end());
    if (names.size() > kMaxListedDrives) names.resize(kMaxListedDrives);
    return names;
}

// The first character of a sysfs attribute, or 0 when it cannot be read.
char Attribute(const std::string& path) {
    std::ifstream in(path);
    char c = 0;
    return in.get(c) ? c : 0;
}

uint32_t MediaTypeOf(const std::string& sysBlock, const std::string& name) {
    // The name decides before the removable flag is looked at.
    if (StartsWith(name, "fd")) return kFloppyMediaType;
    const std::string base = sysBlock + "/" + name;
    switch (Attribute(base + "/removable")) {
        case '1':
            return static_cast<uint32_t>(DriveMediaType::Removable);
        case '0':
            return static_cast<uint32_t>(DriveMediaType::Fixed);
        default:
            break;
    }
    // Without a removable flag, a disk that says whether it spins is still a fixed disk.
    return Attribute(base + "/queue/rotational") ? static_cast<uint32_t>(DriveMediaType::Fixed)
                                                 : static_cast<uint32_t>(DriveMediaType::Unknown);
}

// sysfs writes the '/' of a device in a subfolder (cciss/c0d0) as '!'.
std::string DeviceFor(const DriveRoots& roots, std::string name) {
    // For example, cciss!c0d0 under /dev becomes /dev/cciss/c0d0.
    std::replace(name.begin(), name.end(), '!', '/');
    return roots.devices + "/" + name;
}

// Who may read a device node the user could not open: its group, by name.
UnlistedDrive Unlisted(const std::string& path, int error) {
    UnlistedDrive drive;
    drive.path = path;
    drive.error = error;
    struct stat st {};
    // The path and error are still reported when the node cannot be examined; the group then stays
    // empty and groupMayRead false.
    if (::stat(path.c_str(), &st) != 0) return drive;
    drive.groupMayRead = (st.st_mode & S_IRGRP) != 0;
    char buffer[4096];
    struct group entry {};
    struct group* found = nullptr;
    // getgrgid_r also returns 0 when the group has no entry, leaving found null, so both are
    // tested; the numeric id then stands in for the name. The name lies in the local buffer and is
    // copied into the string before that goes away.
    if (::getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        drive.group = found->gr_name;
    else
        drive.group = std::to_string(st.st_gid);
    return drive;
}

}  // namespace

std::string DrivePath(int n, const DriveRoots& roots) {
    const std::vector<std::string> names = DiskNames(roots.sysBlock);
    // A drive that SurveyDrives leaves unlisted still has its path here.
    if (n < 0 || n >= static_cast<int>(names.size())) return {};
    return DeviceFor(roots, names[static_cast<size_t>(n)]);
}

std::vector<DriveEntry> ListDrives(const DriveRoots& roots) {
    return SurveyDrives(roots).drives;
}

DriveSurvey SurveyDrives(const DriveRoots& roots) {
    DriveSurvey survey;
    const std::vector<std::string> names = DiskNames(roots.sysBlock);
    for (size_t n = 0; n < names.size(); ++n) {
        DriveEntry entry;
        // The number is the place among all names, not among the listed drives: if drive 1 fails
        // to open, the list holds 0 and 2.
        entry.number = static_cast<int>(n);
        entry.path = DeviceFor(roots, names[n]);
        const int fd = ::open(entry.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // errno is passed by value, so the calls inside Unlisted cannot change the error
            // reported.
            survey.unlisted.push_back(Unlisted(entry.path, errno));
            continue;
        }
        DriveGeometry geometry;
        // The result is held so that the descriptor is closed whether or not measuring worked.
        const bool measured = QueryDriveGeometry(fd, &geometry);
        ::close(fd);
        if (!measured) {
            survey.unlisted.push_back(Unlisted(entry.path, 0));
            continue;
        }
        entry.capacity = geometry.Capacity();
        entry.mediaType = MediaTypeOf(roots.sysBlock, names[n]);
        survey.drives.push_back(entry);
    }
    return survey;
}

}  // namespace quorvan
