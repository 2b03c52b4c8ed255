// SPDX-License-Identifier: GPL-3.0-or-later
// Times along a sampled timeline: a block's time between samples, nothing in a gap, and the
// round times of a scale placed on the blocks that hold them, on disks written from their
// start and wrapped ones.

#include "app/widgets/timeline_scale.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include "support/synthetic_disk.h"

namespace quorvan {
namespace {

using fixtures::DiskShape;
using fixtures::SyntheticDisk;

struct ScaleCase {
    const char* name;
    uint64_t blocks;
    uint64_t recorded;
    uint64_t writePoint;
    std::pair<uint64_t, uint64_t> failing;  // [from, to)
};

const ScaleCase kScaleCases[] = {
    {"WrittenFromTheStart", 200000, 150000, 0, {60000, 90000}},
    {"Wrapped", 200000, 200000, 70000, {120000, 130000}},
    {"FewerBlocksThanSamples", 1500, 1500, 0, {500, 700}},
};

class TimelineScale : public testing::TestWithParam<ScaleCase> {
  protected:
    void SetUp() override {
        const ScaleCase& c = GetParam();
        shape.blocks = c.blocks;
        shape.recorded = c.recorded;
        shape.writePoint = c.writePoint;
        for (uint64_t b = c.failing.first; b < c.failing.second; ++b) shape.failing.insert(b);
    }
    // The wall-clock seconds the header of a recorded block holds.
    int64_t WallSecondsOf(const SyntheticDisk& disk, uint64_t block) const {
        return WallSeconds(disk.TimeOfSeconds(disk.SecondsOf(block)));
    }
    DiskShape shape;
};

INSTANTIATE_TEST_SUITE_P(Disks, TimelineScale, testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TimelineScale, ABlocksTimeComesFromTheSamplesAndAGapHasNone) {
    const ScaleCase& c = GetParam();
    SyntheticDisk disk(shape);
    const Timeline timeline = SampleTimeline(disk, BlockLayout{shape.videoFormat, false});
    ASSERT_TRUE(timeline.complete);
    const uint64_t spacing = (c.blocks + kTimelineSamples - 1) / kTimelineSamples;
    for (uint64_t block = 0; block < c.blocks; block += 997) {
        const std::optional<int64_t> seconds = SecondsAtBlock(timeline, block);
        const bool failing = shape.failing.count(block) == 1;
        const bool unused = disk.SecondsOf(block) < 0;
        // Near the ends of a gap the map is as coarse as the samples' spacing.
        const bool nearGap =
            block + spacing >= c.failing.first && block < c.failing.second + spacing;
        const bool nearWrite =
            c.writePoint && block + spacing >= c.writePoint && block < c.writePoint + spacing;
        const bool nearUnused = block + spacing >= c.recorded && block < c.recorded + spacing;
        if (nearGap || nearWrite || (c.writePoint == 0 && nearUnused)) continue;
        if (failing || unused) {
            EXPECT_FALSE(seconds) << block;
            continue;
        }
        ASSERT_TRUE(seconds) << block;
        // 25 blocks a second: within a second of the header's time.
        EXPECT_NEAR(double(*seconds), double(WallSecondsOf(disk, block)), 1.0) << block;
    }
    EXPECT_FALSE(SecondsAtBlock(timeline, c.blocks));
}

TEST_P(TimelineScale, TicksSitOnTheBlocksThatHoldTheirTimes) {
    SyntheticDisk disk(shape);
    const Timeline timeline = SampleTimeline(disk, BlockLayout{shape.videoFormat, false});
    const RecordedExtent extent = RecordedExtentOf(timeline);
    EXPECT_GT(extent.seconds, 0);
    const int64_t step = 600;
    const std::vector<ScaleTick> ticks = ScaleTicks(timeline, step);
    // About one tick a step over the recorded time, in every recorded stretch.
    EXPECT_GE(int64_t(ticks.size()), extent.seconds / step - 3);
    EXPECT_LE(int64_t(ticks.size()), extent.seconds / step + 3);
    for (size_t i = 0; i < ticks.size(); ++i) {
        const ScaleTick& tick = ticks[i];
        EXPECT_EQ(tick.seconds % step, 0);
        if (i > 0) EXPECT_GT(tick.block, ticks[i - 1].block);
        ASSERT_GE(disk.SecondsOf(tick.block), 0) << tick.block;
        EXPECT_FALSE(shape.failing.count(tick.block)) << tick.block;
        EXPECT_NEAR(double(WallSecondsOf(disk, tick.block)), double(tick.seconds), 1.0)
            << tick.block;
    }
}

TEST(TimelineScaleLabels, ShowSecondsDatesOrTimesByStepAndSpan) {
    const int64_t at = QDateTime(QDate(2026, 1, 15), QTime(10, 30, 15), Qt::UTC).toSecsSinceEpoch();
    struct Case {
        int64_t step;
        bool severalDays;
        const char* label;
    };
    const Case cases[] = {
        {10, false, "10:30:15"}, {600, false, "10:30"},        {600, true, "15.01 10:30"},
        {86400, true, "15.01"},  {30, true, "15.01 10:30:15"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleLabel(at, c.step, c.severalDays).toStdString(), c.label) << c.step;
    // The ladder rises.
    const std::vector<int64_t>& steps = ScaleSteps();
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_GT(steps[i], steps[i - 1]);
}

}  // namespace
}  // namespace quorvan
