// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A map of a recording in time, from block headers sampled at evenly spaced blocks and then
// refined: the recorded stretches with their times, and the gaps (unused, or failing their
// check), each found to the block. Between samples that differ (recorded and unused, or time
// stepping back) a bisection finds the block where they change; unused stretches are probed
// at a spacing that finds any recorded stretch as long as it. The reads stay within a fixed
// budget whatever the disk's size; the spacing grows where the unused space is too large for
// it. A sparse image's holes cost no reads at all.

#include <atomic>
#include <cstdint>
#include <vector>

#include "media/block_probe.h"

namespace quorvan {

constexpr uint32_t kTimelineSamples = 2048;
// The reads a timeline may make, samples and refinement together.
constexpr uint64_t kTimelineReadBudget = 20000;
// Unused stretches are probed at this spacing, or wider when the budget is short.
constexpr uint64_t kTimelineProbeSpacing = 256;

// Every block probed, in block order: the evenly spaced samples and those of the refinement.
struct TimelineSample {
    uint64_t block = 0;  // the block probed (or the one after it that passed its check)
    bool recorded = false;
    FrameTime time;  // recorded samples only
};

struct TimelineStretch {
    // Blocks [firstBlock, endBlock): a stretch begins at its first sample's block and ends
    // where the next stretch's first sample lies, the very blocks once refined.
    uint64_t firstBlock = 0;
    uint64_t endBlock = 0;
    bool recorded = false;
    FrameTime firstTime, lastTime;  // recorded: times of its first and last samples
};

struct Timeline {
    uint64_t blocks = 0;
    uint64_t reads = 0;
    bool complete = false;  // false when stopped before the end
    // Every change between samples found to the block (false: the budget ran out first).
    bool refined = false;
    // Unused stretches were probed every probeSpacing blocks: a recorded stretch at least
    // that long in the middle of one is found.
    uint64_t probeSpacing = 0;
    std::vector<TimelineSample> samples;
    // In block order and covering every block. A recorded stretch also ends where time falls
    // (the write point of a wrapped disk), so each one's times rise.
    std::vector<TimelineStretch> stretches;
};

// Samples min(samples, blocks) blocks, then refines. A plain function over a source, so that a
// thread of its own may run it on a source of its own; `stop`, when set, ends it early.
Timeline SampleTimeline(RandomAccessSource& source, const BlockLayout& layout,
                        uint32_t samples = kTimelineSamples,
                        const std::atomic<bool>* stop = nullptr);

}  // namespace quorvan
