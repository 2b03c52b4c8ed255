// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/timeline.h"

#include <algorithm>

namespace quorvan {

namespace {

// A sample that fails its check looks at this many blocks after it, so that one damaged
// block does not show as a gap.
constexpr uint64_t kSampleStepOver = 2;

}  // namespace

Timeline SampleTimeline(RandomAccessSource& source, const BlockLayout& layout, uint32_t samples,
                        const std::atomic<bool>* stop) {
    BlockProbe probe(source, layout);
    Timeline timeline;
    timeline.blocks = probe.Blocks();
    const uint64_t n = timeline.blocks;
    const uint64_t count = std::min<uint64_t>(samples, n);
    timeline.samples.reserve(count);
    auto sampleBlock = [&](uint64_t k) { return k * n / count; };  // below n for k < count

    int64_t lastKey = 0;
    for (uint64_t k = 0; k < count; ++k) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            timeline.reads = probe.Reads();
            return timeline;
        }
        const uint64_t begin = sampleBlock(k);
        const uint64_t end = k + 1 < count ? sampleBlock(k + 1) : n;
        TimelineSample sample;
        sample.block = begin;
        ProbedBlock p;
        for (uint64_t b = begin; b < end && b <= begin + kSampleStepOver; ++b) {
            if (probe.Read(b, &p)) {
                sample.block = b;
                sample.recorded = true;
                sample.time = p.time;
                break;
            }
        }
        timeline.samples.push_back(sample);

        auto& stretches = timeline.stretches;
        const bool continues = !stretches.empty() && stretches.back().recorded == sample.recorded &&
                               (!sample.recorded || p.key >= lastKey);
        if (continues) {
            stretches.back().endBlock = end;
        } else {
            TimelineStretch stretch;
            stretch.firstBlock = begin;
            stretch.endBlock = end;
            stretch.recorded = sample.recorded;
            stretch.firstTime = sample.time;
            stretches.push_back(stretch);
        }
        if (sample.recorded) {
            stretches.back().lastTime = sample.time;
            lastKey = p.key;
        }
    }
    timeline.reads = probe.Reads();
    timeline.complete = true;
    return timeline;
}

}  // namespace quorvan
