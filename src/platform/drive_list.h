// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PC's raw drives as the DVR-disk list numbers them: drive 0-9 are the whole-disk block
// devices, in sorted order of their names, leaving out loop, RAM and compressed-RAM devices.
// A drive is listed when it opens for reading and reports its capacity.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drive.h"

namespace quorvan {

constexpr int kMaxListedDrives = 10;

// Where the devices are found; tests point both at folders of their own.
struct DriveRoots {
    std::string sysBlock = "/sys/block";
    std::string devices = "/dev";
};

struct DriveEntry {
    int number = 0;    // 0-9
    std::string path;  // the device, e.g. /dev/sdb
    uint64_t capacity = 0;
    uint32_t mediaType = 0;  // DriveMediaType, or kFloppyMediaType
};

// A media type value of the floppy kinds.
constexpr uint32_t kFloppyMediaType = 1;

// A whole-disk device among drives 0-9 that is not listed, and why.
struct UnlistedDrive {
    std::string path;
    int error = 0;  // errno of the open; 0 when it opened but reported no capacity
    // The device node's group, and whether its mode lets that group read it: the group whose
    // members may open the drive when its owner alone is not the user.
    std::string group;
    bool groupMayRead = false;
};

struct DriveSurvey {
    std::vector<DriveEntry> drives;       // listed, in drive order
    std::vector<UnlistedDrive> unlisted;  // in drive order; both empty: no whole-disk device
};

// The device path of drive n; empty when there is no drive n.
std::string DrivePath(int n, const DriveRoots& roots = {});
// Drives 0-9 that open for reading and report a capacity, in drive order.
std::vector<DriveEntry> ListDrives(const DriveRoots& roots = {});
// The same, with the drives that were left out.
DriveSurvey SurveyDrives(const DriveRoots& roots = {});

}  // namespace quorvan
