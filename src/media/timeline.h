// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A map of a recording in time, from block headers sampled at evenly spaced blocks: the
// recorded stretches with their times, and the gaps (unused, or failing their check). It
// reads one block per sample (a couple more where a sample fails), so a disk of any size
// costs about as much as the number of samples.

#include <atomic>
#include <cstdint>
#include <vector>

#include "media/block_probe.h"

namespace quorvan {

constexpr uint32_t kTimelineSamples = 2048;

struct TimelineSample {
    uint64_t block = 0;  // the block sampled (or the one after it that passed its check)
    bool recorded = false;
    FrameTime time;  // recorded samples only
};

struct TimelineStretch {
    // Blocks [firstBlock, endBlock), as far as the samples tell: a stretch begins at its
    // first sample's block and ends where the next stretch's first sample lies.
    uint64_t firstBlock = 0;
    uint64_t endBlock = 0;
    bool recorded = false;
    FrameTime firstTime, lastTime;  // recorded: times of its first and last samples
};

struct Timeline {
    uint64_t blocks = 0;
    uint64_t reads = 0;
    bool complete = false;  // false when stopped before the last sample
    std::vector<TimelineSample> samples;
    // In block order and covering every block. A recorded stretch also ends where time falls
    // (the write point of a wrapped disk), so each one's times rise.
    std::vector<TimelineStretch> stretches;
};

// Samples min(samples, blocks) blocks. A plain function over a source, so that a thread of
// its own may run it on a source of its own; `stop`, when set, ends it early.
Timeline SampleTimeline(RandomAccessSource& source, const BlockLayout& layout,
                        uint32_t samples = kTimelineSamples,
                        const std::atomic<bool>* stop = nullptr);

}  // namespace quorvan
