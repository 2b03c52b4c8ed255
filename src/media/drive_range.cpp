// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/drive_range.h"

#include <ctime>

#include "media/block_format.h"
#include "media/time_seek.h"

namespace quorvan {

// Translates a time range into byte positions on a drive by running the jump to a time once for
// the start and, if the end is not open, once more for the end. Field times are built from seconds
// for those jumps. A start that is not found ends the work before the end is looked up.
FrameTime FieldTime(int64_t seconds) {
    FrameTime t{};
    if (seconds < 0) {
        t.year = 1900, t.month = 1, t.day = 1;
        return t;
    }
    const time_t value = static_cast<time_t>(seconds);
    struct tm fields {};
    // Conversion as UTC applies no zone or daylight shift: 86400 gives 2 January 1970, 00:00:00.
    gmtime_r(&value, &fields);
    t.year = uint16_t(fields.tm_year + 1900);
    t.month = uint16_t(fields.tm_mon + 1);
    t.day = uint16_t(fields.tm_mday);
    t.hour = uint16_t(fields.tm_hour);
    t.minute = uint16_t(fields.tm_min);
    t.second = uint16_t(fields.tm_sec);
    return t;
}

DriveRange FindDriveRange(RandomAccessSource& source, int videoFormat, int64_t fromSeconds,
                          int64_t toSeconds) {
    DriveRange range;
    const BlockLayout layout{videoFormat, true};
    const TimeSeekResult from = SeekToTime(source, layout, FieldTime(fromSeconds));
    if (from.outcome != TimeSeekOutcome::Found) {
        range.any = false;
        if (from.outcome == TimeSeekOutcome::NoRecording)
            range.why = "no recorded block at its start";
        return range;
    }
    range.wraps = from.wrapped;
    range.fromByte = from.block.block * kBlockSize;
    if (toSeconds >= 0) {
        const TimeSeekResult to = SeekToTime(source, layout, FieldTime(toSeconds));
        range.endKnown = to.outcome == TimeSeekOutcome::Found;
        // Set whatever the outcome, so endByte counts only when endKnown is true.
        range.endByte = to.block.block * kBlockSize;
    }
    return range;
}

}  // namespace quorvan
