// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A time range of a DVR disk in the order it was recorded: from the block the jump to its
// start time finds, to the disk's end and, when the disk is full and wrapped, on from block 0
// up to that block again. What every reader of a drive's time range (the export, the
// activity search) reads.

#include <cstdint>
#include <string>

#include "frame/frame_model.h"
#include "media/block_probe.h"

namespace quorvan {

struct DriveRange {
    bool any = true;        // false: nothing of the range is recorded
    std::string why;        // why not, when it is not "no pictures in the range"
    uint64_t fromByte = 0;  // the first block at or after the start time
    bool wraps = false;     // read on from block 0 after the end, up to fromByte
    bool endKnown = false;  // the block at or after the end time was found
    uint64_t endByte = 0;   // ... at this byte
};

// Times are field seconds (FrameSeconds); -1 leaves that end open.
DriveRange FindDriveRange(RandomAccessSource& source, int videoFormat, int64_t fromSeconds,
                          int64_t toSeconds);

// Field seconds back to the fields, for the jump to a time; an open start (-1) is a time
// before anything recorded, where the jump finds the oldest block.
FrameTime FieldTime(int64_t seconds);

}  // namespace quorvan
