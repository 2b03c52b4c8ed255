// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The first, middle and last picture of each channel in a recording's span, exactly as
// decoded, with the viewer's channel label, as PNG files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvan {

struct SnapshotRequest {
    std::string recording;  // a plain-order recording file
    int videoFormat = 0;
    uint64_t fromByte = 0;  // pictures whose last byte lies from here on
    int64_t fromSeconds = -1, toSeconds = -1;
    std::vector<int> channels;
    std::string folder;  // where the PNG files go
};

struct SnapshotFile {
    std::string name;  // in the folder
    int channel = 0;
    std::string which;  // "first", "middle", "last"
    std::string time;   // the picture's block time
    int width = 0, height = 0;
};

// progress(done, total) per unit read; returning false stops it (then false).
bool MakeSnapshots(const SnapshotRequest& request,
                   const std::function<bool(uint64_t, uint64_t)>& progress,
                   std::vector<SnapshotFile>* files, std::string* reason);

}  // namespace quorvan
