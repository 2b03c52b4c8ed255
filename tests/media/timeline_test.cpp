// SPDX-License-Identifier: GPL-3.0-or-later
// The sampled timeline: recorded stretches and gaps where the disk holds them, each change
// found to the block, within the timeline's read budget.

#include "media/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "support/synthetic_disk.h"

namespace quorvan {
namespace {

using fixtures::DiskShape;
using fixtures::SyntheticDisk;

struct Boundary {
    uint64_t firstBlock;  // where the stretch begins on the disk
    bool recorded;
};

struct TimelineCase {
    const char* name;
    uint64_t blocks;
    uint64_t recorded;
    uint64_t writePoint;
    std::vector<std::pair<uint64_t, uint64_t>> failing;  // [from, to) ranges
    std::vector<Boundary> stretches;
};

const TimelineCase kCases[] = {
    {"FromStartRestUnused", 1000003, 600000, 0, {}, {{0, true}, {600000, false}}},
    // Block 48828 is sampled; failing, it is stepped over and makes no gap.
    {"GapInTheMiddle",
     1000003,
     1000003,
     0,
     {{300000, 450000}, {48828, 48829}},
     {{0, true}, {300000, false}, {450000, true}}},
    {"WrappedSplitsAtTheWritePoint", 1000003, 1000003, 400000, {}, {{0, true}, {400000, true}}},
    {"WrappedWithUnusedGap",
     1000003,
     1000003,
     400000,
     {{700000, 760000}},
     {{0, true}, {400000, true}, {700000, false}, {760000, true}}},
    // Fewer blocks than samples: every block is sampled and the map is exact, down to a
    // single failing block.
    {"SmallRecordingExact",
     300,
     300,
     0,
     {{100, 120}, {200, 201}},
     {{0, true}, {100, false}, {120, true}, {200, false}, {201, true}}},
};

class TimelineSampling : public testing::TestWithParam<TimelineCase> {};

INSTANTIATE_TEST_SUITE_P(Disks, TimelineSampling, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TimelineSampling, MapsRecordedStretchesAndGaps) {
    const TimelineCase& c = GetParam();
    DiskShape shape;
    shape.blocks = c.blocks;
    shape.recorded = c.recorded;
    shape.writePoint = c.writePoint;
    shape.byteSwapped = true;
    for (auto [from, to] : c.failing)
        for (uint64_t b = from; b < to; ++b) shape.failing.insert(b);
    SyntheticDisk disk(shape);
    const Timeline timeline = SampleTimeline(disk, BlockLayout{shape.videoFormat, true});

    ASSERT_TRUE(timeline.complete);
    EXPECT_EQ(timeline.blocks, c.blocks);
    const uint64_t samples = std::min<uint64_t>(kTimelineSamples, c.blocks);
    // The evenly spaced samples and the refinement's probes.
    EXPECT_GE(timeline.samples.size(), samples);
    EXPECT_EQ(timeline.reads, disk.Reads());
    EXPECT_LE(timeline.reads, kTimelineReadBudget);
    EXPECT_TRUE(timeline.refined);

    ASSERT_EQ(timeline.stretches.size(), c.stretches.size());
    for (size_t i = 0; i < c.stretches.size(); ++i) {
        const TimelineStretch& got = timeline.stretches[i];
        const Boundary& want = c.stretches[i];
        EXPECT_EQ(got.recorded, want.recorded) << i;
        // Refined, a stretch begins at the very block of the change it shows.
        EXPECT_EQ(got.firstBlock, want.firstBlock) << i;
        // The stretches cover the disk in order.
        EXPECT_EQ(got.firstBlock, i == 0 ? 0 : timeline.stretches[i - 1].endBlock) << i;
        if (got.recorded) {
            // Its times are those of the blocks its first and last samples read.
            EXPECT_EQ(got.firstTime, disk.TimeOfSeconds(disk.SecondsOf(got.firstBlock))) << i;
            const TimelineSample* last = nullptr;
            for (const TimelineSample& s : timeline.samples)
                if (s.block >= got.firstBlock && s.block < got.endBlock) last = &s;
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(got.lastTime, last->time) << i;
        }
    }
    EXPECT_EQ(timeline.stretches.back().endBlock, c.blocks);
    for (const TimelineSample& s : timeline.samples) {
        if (s.recorded) {
            EXPECT_EQ(s.time, disk.TimeOfSeconds(disk.SecondsOf(s.block))) << s.block;
        }
    }
}

TEST(TimelineStop, EndsEarlyWhenAsked) {
    DiskShape shape;
    shape.blocks = 100000;
    shape.recorded = 100000;
    SyntheticDisk disk(shape);
    std::atomic<bool> stop{true};
    const Timeline timeline = SampleTimeline(disk, BlockLayout{}, kTimelineSamples, &stop);
    EXPECT_FALSE(timeline.complete);
    EXPECT_TRUE(timeline.samples.empty());
    EXPECT_EQ(disk.Reads(), 0u);
}

}  // namespace
}  // namespace quorvan
