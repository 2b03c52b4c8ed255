// SPDX-License-Identifier: GPL-3.0-or-later
// Disks with holes: a few recorded stretches apart on a disk otherwise unused. As sparse
// images of 2 TiB, the timeline finds every stretch to the block and the jump finds every
// time, in few reads; on a raw disk, whose holes nothing tells, the timeline still finds
// every stretch as long as its probes' spacing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/block_format.h"
#include "media/time_seek.h"
#include "media/timeline.h"
#include "platform/file.h"
#include "support/counting_source.h"
#include "support/synthetic_disk.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::CountingSource;
using fixtures::DiskShape;
using fixtures::RecordedRun;
using fixtures::SyntheticDisk;

constexpr uint64_t kTwoTebibyteBlocks = (uint64_t{2} << 40) / kBlockSize;

struct HolesCase {
    const char* name;
    // The disk for a size: written from its start (write point 0) or wrapped.
    DiskShape (*make)(uint64_t blocks);
};

DiskShape Shape(uint64_t blocks, uint64_t recorded, uint64_t writePoint,
                std::vector<std::pair<uint64_t, uint64_t>> unused) {
    DiskShape s;
    s.blocks = blocks;
    s.recorded = recorded;
    s.writePoint = writePoint;
    s.byteSwapped = true;
    s.unused = std::move(unused);
    return s;
}

const HolesCase kCases[] = {
    // Three stretches from the start, the rest of the disk unused.
    {"FromStartThreeStretches",
     [](uint64_t n) {
         return Shape(n, n / 2 + 5000, 0, {{4000, n / 4}, {n / 4 + 3000, n / 2}});
     }},
    // Full and wrapped: the newest stretch runs over the disk's end into block 0, the oldest
    // starts at the write point, one more in between.
    {"WrappedThreeStretches",
     [](uint64_t n) {
         const uint64_t wp = n / 3;
         return Shape(n, n, wp, {{2000, wp}, {wp + 4000, n / 2}, {n / 2 + 2500, n - 3000}});
     }},
    // The smallest stretch the timeline must find, near the disk's end.
    {"SmallStretchAtTheEnd",
     [](uint64_t n) {
         return Shape(n, n - 1000, 0, {{6000, n - 2819}});
     }},
    {"SmallStretchAtTheVeryStart",
     [](uint64_t n) {
         return Shape(n, n / 8 + 8000, 0, {{1819, n / 8}});
     }},
    // Wrapped with its write point inside a stretch: the times fall there.
    {"WrappedWritePointInAStretch",
     [](uint64_t n) {
         const uint64_t wp = n / 2 + 1000;
         return Shape(n, n, wp, {{3000, n / 2}, {n / 2 + 4000, n - 2500}});
     }},
};

std::string Name(const SyntheticDisk& disk, uint64_t block) {
    return "block " + std::to_string(block) + " of " + std::to_string(disk.Shape().blocks);
}

// The timeline's recorded stretches are the disk's, to the block, with their times.
void CheckTimeline(const SyntheticDisk& disk, const Timeline& timeline) {
    ASSERT_TRUE(timeline.complete);
    EXPECT_TRUE(timeline.refined);
    EXPECT_LE(timeline.reads, kTimelineReadBudget);
    std::vector<TimelineStretch> recorded;
    for (const TimelineStretch& s : timeline.stretches)
        if (s.recorded) recorded.push_back(s);
    const std::vector<RecordedRun> want = disk.RecordedRuns();
    ASSERT_EQ(recorded.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(recorded[i].firstBlock, want[i].first) << i;
        EXPECT_EQ(recorded[i].endBlock, want[i].end) << i;
        EXPECT_EQ(recorded[i].firstTime, disk.TimeOfSeconds(disk.SecondsOf(want[i].first))) << i;
        EXPECT_EQ(recorded[i].lastTime, disk.TimeOfSeconds(disk.SecondsOf(want[i].end - 1))) << i;
    }
    uint64_t next = 0;
    for (const TimelineStretch& s : timeline.stretches) {
        EXPECT_EQ(s.firstBlock, next);
        next = s.endBlock;
    }
    EXPECT_EQ(next, disk.Shape().blocks);
}

class DiskHoles : public testing::TestWithParam<HolesCase> {};

INSTANTIATE_TEST_SUITE_P(Images, DiskHoles, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(DiskHoles, SparseImageFindsEveryStretchAndEveryTime) {
    SyntheticDisk disk(GetParam().make(kTwoTebibyteBlocks));
    fixtures::TempFolder folder;
    const std::string path = folder / "disk.img";
    ASSERT_TRUE(disk.WriteSparseImage(path));
    ReadOnlyFile file;
    std::string reason;
    ASSERT_TRUE(file.Open(path, &reason)) << reason;
    file.SetRandomAccess();
    CountingSource source(file);
    const BlockLayout layout{disk.Shape().videoFormat, true};

    const Timeline timeline = SampleTimeline(source, layout);
    EXPECT_EQ(timeline.reads, source.Reads());
    CheckTimeline(disk, timeline);

    // Each stretch's ends and middle, the times between stretches, before and after all.
    std::vector<int64_t> targets;
    for (const RecordedRun& run : disk.RecordedRuns()) {
        for (uint64_t b : {run.first, run.first + (run.end - run.first) / 2, run.end - 1}) {
            targets.push_back(disk.SecondsOf(b));
            targets.push_back(disk.SecondsOf(b) + 1);
        }
        targets.push_back(disk.SecondsOf(run.first) - 1);
    }
    const int64_t oldest = disk.SecondsOf(disk.BlockAt(0));
    targets.push_back(oldest - 86400);
    for (int64_t seconds : targets) {
        source.ResetReads();
        const TimeSeekResult result = SeekToTime(source, layout, disk.TimeOfSeconds(seconds));
        const fixtures::ExpectedSeek want = disk.Expected(seconds);
        const std::string at = "seconds " + std::to_string(seconds - oldest);
        EXPECT_EQ(result.reads, source.Reads()) << at;
        EXPECT_LE(result.reads, 64u) << at;
        if (!want.found) {
            EXPECT_EQ(result.outcome, TimeSeekOutcome::AfterLast) << at;
            continue;
        }
        ASSERT_EQ(result.outcome, TimeSeekOutcome::Found) << at;
        EXPECT_EQ(result.block.block, want.block) << at << ", want " << Name(disk, want.block);
    }
    const RecordedSpan span = FindRecordedSpan(source, layout);
    ASSERT_TRUE(span.found);
    EXPECT_EQ(span.oldest.block, disk.Expected(oldest - 1).block);
    const std::vector<RecordedRun> runs = disk.RecordedRuns();
    uint64_t newest = 0;
    int64_t newestSeconds = INT64_MIN;
    for (const RecordedRun& run : runs) {
        if (disk.SecondsOf(run.end - 1) >= newestSeconds) {
            newestSeconds = disk.SecondsOf(run.end - 1);
            newest = run.end - 1;
        }
    }
    EXPECT_EQ(span.newest.block, newest);
}

// A raw disk of 16 GiB in the same shapes: nothing says where its holes are, so the unused
// stretches are probed, here closely enough to find the smallest stretch.
TEST_P(DiskHoles, RawDiskFindsEveryStretchAsLongAsTheProbesSpacing) {
    SyntheticDisk disk(GetParam().make(uint64_t{1} << 22));
    const Timeline timeline = SampleTimeline(disk, BlockLayout{disk.Shape().videoFormat, true});
    EXPECT_EQ(timeline.reads, disk.Reads());
    EXPECT_LE(timeline.probeSpacing, 1819u);
    CheckTimeline(disk, timeline);
}

// Raw disks of 2 TB with three big stretches apart: the jump finds the block the ring walk
// finds for times in every stretch and in the times between them, never reading far.
TEST(DiskHolesRaw, TheJumpFindsEveryTimeAcrossUnusedStretches) {
    const uint64_t n = 2000398934016ull / kBlockSize;
    const DiskShape shapes[] = {
        Shape(n, n / 10 * 9, 0, {{n / 10 * 2, n / 10 * 3}, {n / 10 * 5, n / 10 * 6}}),
        Shape(n, n, n / 100 * 37,
              {{n / 10 * 1, n / 10 * 2}, {n / 10 * 5, n / 10 * 6}, {n / 10 * 8, n / 10 * 9}}),
    };
    for (const DiskShape& shape : shapes) {
        SyntheticDisk disk(shape);
        const BlockLayout layout{shape.videoFormat, true};
        std::vector<int64_t> targets;
        for (const RecordedRun& run : disk.RecordedRuns()) {
            for (uint64_t b : {run.first, run.first + (run.end - run.first) / 3, run.end - 1}) {
                targets.push_back(disk.SecondsOf(b));
                targets.push_back(disk.SecondsOf(b) + 1);
            }
            // In the time of the gap before the stretch: its first block.
            targets.push_back(disk.SecondsOf(run.first) - 3600);
        }
        for (int64_t seconds : targets) {
            disk.ResetReads();
            const TimeSeekResult result = SeekToTime(disk, layout, disk.TimeOfSeconds(seconds));
            const fixtures::ExpectedSeek want = disk.Expected(seconds);
            const std::string at = "write point " + std::to_string(shape.writePoint) +
                                   ", seconds " + std::to_string(seconds - shape.startSeconds);
            EXPECT_LE(result.reads, 100u) << at;
            if (!want.found) {
                EXPECT_EQ(result.outcome, TimeSeekOutcome::AfterLast) << at;
                continue;
            }
            ASSERT_EQ(result.outcome, TimeSeekOutcome::Found) << at;
            EXPECT_EQ(result.block.block, want.block) << at;
        }
    }
}

// Damaged blocks inside a stretch are not gaps; a run of them as long as a real gap is.
TEST(DiskHolesEdges, DamageInsideAStretchIsNoGap) {
    DiskShape shape = Shape(uint64_t{1} << 20, uint64_t{1} << 20, 0, {{300000, 700000}});
    for (uint64_t b : {uint64_t{1000}, uint64_t{299999}, uint64_t{700000}, uint64_t{700001}})
        shape.failing.insert(b);
    SyntheticDisk disk(shape);
    const Timeline timeline = SampleTimeline(disk, BlockLayout{shape.videoFormat, true});
    std::vector<std::pair<uint64_t, uint64_t>> recorded;
    for (const TimelineStretch& s : timeline.stretches)
        if (s.recorded) recorded.push_back({s.firstBlock, s.endBlock});
    // The failing blocks at a stretch's edge are where it ends and where the next begins.
    const std::vector<std::pair<uint64_t, uint64_t>> want = {{0, 299999}, {700002, 1u << 20}};
    EXPECT_EQ(recorded, want);
}

}  // namespace
}  // namespace quorvan
