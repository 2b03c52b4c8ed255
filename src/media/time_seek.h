// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The jump to a time: the first block at or after a local time, found by bisection over
// block headers, never by reading the recording through. A DVR disk comes in two shapes:
// written from its start with the rest unused (blocks that fail their check), or full and
// wrapped, its times rising from the write point to the end and on from block 0 up to the
// write point. Failing blocks met by a probe are stepped over by probing the next ones.

#include <cstdint>

#include "media/block_probe.h"

namespace quorvan {

enum class TimeSeekOutcome {
    Found,        // the first block at or after the time (the oldest for a time before it)
    AfterLast,    // the time is after the last recorded block
    NoRecording,  // no block at the start passes its check
};

struct TimeSeekResult {
    TimeSeekOutcome outcome = TimeSeekOutcome::NoRecording;
    ProbedBlock block;   // Found: the block and its time
    uint64_t reads = 0;  // blocks read
    bool wrapped = false;
};

// Plain function over a source: a thread of its own may run it on a source of its own.
// A source opened with ReadOnlyFile::SetRandomAccess reads only what the probes need.
TimeSeekResult SeekToTime(RandomAccessSource& source, const BlockLayout& layout,
                          const FrameTime& localTime);

// The oldest and the newest recorded block, found the same way: for a wrapped disk the
// blocks on both sides of the write point, for a disk written from its start the first block
// and the last one before the unused rest.
struct RecordedSpan {
    bool found = false;  // false: no block at the start passes its check
    ProbedBlock oldest, newest;
    uint64_t reads = 0;
};
RecordedSpan FindRecordedSpan(RandomAccessSource& source, const BlockLayout& layout);

}  // namespace quorvan
