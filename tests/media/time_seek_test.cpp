// SPDX-License-Identifier: GPL-3.0-or-later
// The jump to a time over disks of both shapes, in both header styles: the block found is
// the one a walk of the ring from the oldest block finds, and it takes few block reads.

#include "media/time_seek.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "media/block_format.h"
#include "support/synthetic_disk.h"

namespace quorvan {
namespace {

using fixtures::DiskShape;
using fixtures::SyntheticDisk;

// 2 TB as disk makers count it.
constexpr uint64_t kTwoTerabyteBlocks = 2000398934016ull / kBlockSize;

struct ShapeCase {
    const char* name;
    int videoFormat;
    bool byteSwapped;
    uint64_t blocks;
    uint64_t recorded;
    uint64_t writePoint;
};

// Write point at the start, in the middle and at the end of the ring; disks written from the
// start with the rest unused; a disk of 2 TB in each shape.
const ShapeCase kShapes[] = {
    {"FullWritePointAtStart", ZK_ZKC, true, 100003, 100003, 0},
    {"WrappedWritePointAfterStart", ZK_ZKC, true, 100003, 100003, 3},
    {"WrappedWritePointInMiddle", ZK_ZKC, true, 100003, 100003, 41234},
    {"WrappedWritePointNearEnd", ZK_ZKC, true, 100003, 100003, 100003 - 2},
    {"WrappedLittleEndian", ZK_ZKN, false, 100003, 100003, 77777},
    {"WrappedOldStyle", ZK_ZK4, true, 100003, 100003, 60001},
    {"FromStartRestUnused", ZK_ZKC, true, 100003, 61000, 0},
    {"FromStartMostlyUnused", ZK_ZKC, false, 100003, 700, 0},
    {"FromStartOldStyle", ZK_ZK4, false, 100003, 52000, 0},
    {"TwoTerabytesWrapped", ZK_ZKC, true, kTwoTerabyteBlocks, kTwoTerabyteBlocks, 312345678},
    {"TwoTerabytesFromStart", ZK_ZKC, true, kTwoTerabyteBlocks, 290000000, 0},
};

DiskShape MakeShape(const ShapeCase& c) {
    DiskShape shape;
    shape.videoFormat = c.videoFormat;
    shape.byteSwapped = c.byteSwapped;
    shape.blocks = c.blocks;
    shape.recorded = c.recorded;
    shape.writePoint = c.writePoint;
    return shape;
}

// Times to jump to: before the first block, at it, across the recording (the seconds of the
// write point and of both ends of the disk among them), at the last and after it.
std::vector<int64_t> TargetSeconds(const SyntheticDisk& disk) {
    const DiskShape& s = disk.Shape();
    const int64_t first = s.startSeconds;
    const int64_t last = first + static_cast<int64_t>((s.recorded - 1) / s.blocksPerSecond);
    std::vector<int64_t> targets = {first - 86400, first - 1, first,    first + 1,
                                    last - 1,      last,      last + 1, last + 3600};
    for (int i = 1; i < 16; ++i) targets.push_back(first + (last - first) * i / 16);
    for (uint64_t block : {uint64_t{0}, s.blocks - 1, s.writePoint})
        if (disk.SecondsOf(block) >= 0) targets.push_back(disk.SecondsOf(block));
    return targets;
}

// Blocks a clean seek may read: the first block, the end with its step-over, the parts of a
// wrapped disk told apart, one bisection and one step-over at its end.
uint64_t ReadBound(uint64_t blocks) {
    return 1 + 9 + 3 + static_cast<uint64_t>(std::ceil(std::log2(double(blocks)))) + 8;
}

std::string Describe(const SyntheticDisk& disk, int64_t seconds) {
    return "seconds " + std::to_string(seconds - disk.Shape().startSeconds) +
           " after the oldest block";
}

// Seeks and checks the result against the walk of the ring.
TimeSeekResult SeekAndCheck(SyntheticDisk& disk, int64_t seconds) {
    disk.ResetReads();
    const DiskShape& s = disk.Shape();
    const TimeSeekResult result =
        SeekToTime(disk, BlockLayout{s.videoFormat, s.byteSwapped}, disk.TimeOfSeconds(seconds));
    const fixtures::ExpectedSeek want = disk.Expected(seconds);
    EXPECT_EQ(result.reads, disk.Reads()) << Describe(disk, seconds);
    if (!want.found) {
        EXPECT_EQ(result.outcome, TimeSeekOutcome::AfterLast) << Describe(disk, seconds);
        return result;
    }
    EXPECT_EQ(result.outcome, TimeSeekOutcome::Found) << Describe(disk, seconds);
    EXPECT_EQ(result.block.block, want.block) << Describe(disk, seconds);
    EXPECT_EQ(result.block.time, disk.TimeOfSeconds(disk.SecondsOf(want.block)))
        << Describe(disk, seconds);
    return result;
}

class TimeSeek : public testing::TestWithParam<ShapeCase> {};

INSTANTIATE_TEST_SUITE_P(Shapes, TimeSeek, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(TimeSeek, FindsTheFirstBlockAtOrAfterTheTimeInFewReads) {
    SyntheticDisk disk(MakeShape(GetParam()));
    for (int64_t seconds : TargetSeconds(disk)) {
        const TimeSeekResult result = SeekAndCheck(disk, seconds);
        EXPECT_LE(result.reads, ReadBound(GetParam().blocks)) << Describe(disk, seconds);
        EXPECT_EQ(result.wrapped, GetParam().writePoint != 0) << Describe(disk, seconds);
    }
    if (GetParam().blocks == kTwoTerabyteBlocks) {
        for (int64_t seconds : TargetSeconds(disk)) {
            EXPECT_LE(SeekAndCheck(disk, seconds).reads, 64u);
        }
    }
}

// The oldest and the newest block on both sides of the write point, or at both ends of what
// was written, without reading the disk through.
TEST_P(TimeSeek, FindsTheOldestAndTheNewestBlock) {
    SyntheticDisk disk(MakeShape(GetParam()));
    const DiskShape& s = disk.Shape();
    const RecordedSpan span = FindRecordedSpan(disk, BlockLayout{s.videoFormat, s.byteSwapped});
    ASSERT_TRUE(span.found);
    EXPECT_EQ(span.reads, disk.Reads());
    EXPECT_LE(span.reads, 2 * ReadBound(s.blocks));
    const uint64_t oldest = disk.BlockAt(0), newest = disk.BlockAt(s.recorded - 1);
    EXPECT_EQ(span.oldest.block, oldest);
    EXPECT_EQ(span.newest.block, newest);
    EXPECT_EQ(span.oldest.time, disk.TimeOfSeconds(disk.SecondsOf(oldest)));
    EXPECT_EQ(span.newest.time, disk.TimeOfSeconds(disk.SecondsOf(newest)));
}

// Each probe of a clean seek made to fail in turn, one block or a run of three, and several
// probes at once: the seek steps over them and still finds the block the ring walk finds.
TEST_P(TimeSeek, StepsOverFailingBlocksAtTheProbes) {
    const DiskShape clean = MakeShape(GetParam());
    SyntheticDisk probe(clean);
    probe.KeepBlocksRead(true);
    for (int64_t seconds : TargetSeconds(probe)) {
        probe.ResetReads();
        SeekAndCheck(probe, seconds);
        const std::vector<uint64_t> probes = probe.BlocksRead();
        std::vector<std::vector<uint64_t>> damages;
        for (size_t i = 0; i < probes.size(); i += 3) {
            damages.push_back({probes[i]});
            damages.push_back({probes[i], probes[i] + 1, probes[i] + 2});
        }
        std::vector<uint64_t> several;
        for (size_t i = 1; i < probes.size(); i += 4) several.push_back(probes[i]);
        damages.push_back(several);
        for (const auto& damage : damages) {
            DiskShape shape = clean;
            for (uint64_t block : damage)
                if (block < shape.blocks) shape.failing.insert(block);
            SyntheticDisk disk(shape);
            const TimeSeekResult result = SeekAndCheck(disk, seconds);
            // However it went, the recording was never read through.
            EXPECT_LE(result.reads, 4 * ReadBound(shape.blocks)) << Describe(disk, seconds);
        }
    }
}

TEST(TimeSeekEdges, RecordingsWithoutBlocksAtTheStart) {
    struct Case {
        const char* name;
        uint64_t blocks;
        uint64_t recorded;
        std::set<uint64_t> failing;
        TimeSeekOutcome outcome;
    };
    const Case cases[] = {
        {"empty", 0, 0, {}, TimeSeekOutcome::NoRecording},
        {"all unused", 5000, 0, {}, TimeSeekOutcome::NoRecording},
        {"first nine fail", 5000, 5000, {0, 1, 2, 3, 4, 5, 6, 7, 8}, TimeSeekOutcome::NoRecording},
        {"first eight fail", 5000, 5000, {0, 1, 2, 3, 4, 5, 6, 7}, TimeSeekOutcome::Found},
        {"one block", 1, 1, {}, TimeSeekOutcome::Found},
    };
    for (const Case& c : cases) {
        DiskShape shape;
        shape.blocks = c.blocks;
        shape.recorded = c.recorded;
        shape.failing = c.failing;
        SyntheticDisk disk(shape);
        const TimeSeekResult result = SeekToTime(disk, BlockLayout{shape.videoFormat, false},
                                                 disk.TimeOfSeconds(shape.startSeconds));
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.reads, disk.Reads()) << c.name;
        if (c.outcome == TimeSeekOutcome::Found) {
            EXPECT_EQ(result.block.block, c.failing.size()) << c.name;
        }
    }
}

// Damage at the ends: the span's ends are the nearest blocks that pass their check; a
// recording without a block at its start has no span.
TEST(TimeSeekEdges, TheRecordedSpanStepsOverFailingEnds) {
    struct Case {
        const char* name;
        uint64_t blocks, recorded, writePoint;
        std::set<uint64_t> failing;
        bool found;
        uint64_t oldest, newest;
    };
    const Case cases[] = {
        {"all unused", 5000, 0, 0, {}, false, 0, 0},
        {"first nine fail", 5000, 5000, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}, false, 0, 0},
        {"one block", 1, 1, 0, {}, true, 0, 0},
        {"last two of a file fail", 5000, 5000, 0, {4998, 4999}, true, 0, 4997},
        {"rest unused, last written fails", 5000, 3000, 0, {2999}, true, 0, 2998},
        {"wrapped, both sides of the write point fail",
         5000,
         5000,
         1200,
         {1199, 1200},
         true,
         1201,
         1198},
    };
    for (const Case& c : cases) {
        DiskShape shape;
        shape.blocks = c.blocks;
        shape.recorded = c.recorded;
        shape.writePoint = c.writePoint;
        shape.failing = c.failing;
        SyntheticDisk disk(shape);
        const RecordedSpan span = FindRecordedSpan(disk, BlockLayout{shape.videoFormat, false});
        EXPECT_EQ(span.found, c.found) << c.name;
        if (!c.found || !span.found) continue;
        EXPECT_EQ(span.oldest.block, c.oldest) << c.name;
        EXPECT_EQ(span.newest.block, c.newest) << c.name;
    }
}

// Every block of a wrapped disk in the same second but for a few at the write point: the
// parts still come apart by their times.
TEST(TimeSeekEdges, WrappedDiskWhoseEndsShareASecond) {
    DiskShape shape;
    shape.blocks = 4000;
    shape.recorded = 4000;
    shape.writePoint = 1500;
    shape.blocksPerSecond = 1000;
    SyntheticDisk disk(shape);
    for (int64_t seconds : TargetSeconds(disk)) SeekAndCheck(disk, seconds);
}

TEST(TimeSeekEdges, ParsesLocalTimes) {
    FrameTime t;
    ASSERT_TRUE(ParseLocalTime("2024-02-29 23:59:58", &t));
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 58);
    for (const char* bad : {"2023-02-29 10:00:00", "2024-13-01 10:00:00", "2024-01-01 24:00:00",
                            "2024-01-01 10:60:00", "2024-01-01 10:00", "2024-01-01T10:00:00",
                            "2024-01-01 10:00:00 ", "24-01-01 10:00:00", ""})
        EXPECT_FALSE(ParseLocalTime(bad, &t)) << bad;
}

}  // namespace
}  // namespace quorvan
