// SPDX-License-Identifier: GPL-3.0-or-later
// The jump to a time on a 2 TB DVR disk of each shape (written from its start with the rest
// unused; full and wrapped), served through the file-source seam by a synthetic disk that
// makes its block headers on the fly. Goal: every jump at most 64 block reads and under
// 0.2 s. Beside it, measured in the same run on the same times, a plain bisection over the
// block numbers that knows nothing of the wrap or of unused blocks; and the reads a linear
// scan from the oldest block would need, counted from the disk's layout.
//
//   seek_bench [--jumps N]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/block_probe.h"
#include "media/time_seek.h"
#include "support/recording_fixtures.h"
#include "support/synthetic_disk.h"

namespace {

using namespace quorvan;
using fixtures::DiskShape;
using fixtures::SyntheticDisk;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kTwoTerabytes = 2000398934016ull;
constexpr uint64_t kGoalReads = 64;
constexpr double kGoalSeconds = 0.2;

struct Figures {
    uint64_t maxReads = 0;
    uint64_t totalReads = 0;
    double maxSeconds = 0;
    double totalSeconds = 0;
    uint64_t wrong = 0;

    void Add(uint64_t reads, double seconds, bool right) {
        maxReads = std::max(maxReads, reads);
        totalReads += reads;
        maxSeconds = std::max(maxSeconds, seconds);
        totalSeconds += seconds;
        wrong += !right;
    }
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bisection over block numbers for the first block whose time reaches the target, a block
// failing its check taken as beyond it: right on a disk sorted from block 0, nothing more.
bool PlainBisection(BlockProbe& probe, int64_t target, uint64_t* block) {
    uint64_t lo = 0, hi = probe.Blocks();
    while (lo < hi) {
        const uint64_t m = lo + (hi - lo) / 2;
        ProbedBlock p;
        if (probe.Read(m, &p) && p.key < target)
            lo = m + 1;
        else
            hi = m;
    }
    ProbedBlock p;
    if (lo >= probe.Blocks() || !probe.Read(lo, &p)) return false;
    *block = lo;
    return true;
}

bool Run(const char* name, DiskShape shape, int jumps) {
    SyntheticDisk disk(shape);
    const BlockLayout layout{shape.videoFormat, shape.byteSwapped};
    const int64_t first = shape.startSeconds;
    const int64_t last = first + static_cast<int64_t>((shape.recorded - 1) / shape.blocksPerSecond);
    std::vector<int64_t> targets = {first - 3600, first, last};
    fixtures::Random random(42);
    while (static_cast<int>(targets.size()) < jumps)
        targets.push_back(first + static_cast<int64_t>(random.Next() % uint64_t(last - first + 1)));

    Figures ours, plain;
    double linearReads = 0;
    for (int64_t seconds : targets) {
        const fixtures::ExpectedSeek want = disk.Expected(seconds);
        const FrameTime time = disk.TimeOfSeconds(seconds);

        disk.ResetReads();
        Clock::time_point start = Clock::now();
        const TimeSeekResult result = SeekToTime(disk, layout, time);
        const double seconds1 = Since(start);
        ours.Add(disk.Reads(), seconds1,
                 result.outcome == TimeSeekOutcome::Found && result.block.block == want.block);

        BlockProbe probe(disk, layout);
        disk.ResetReads();
        start = Clock::now();
        uint64_t block = 0;
        const bool found = PlainBisection(probe, probe.KeyOf(time), &block);
        const double seconds2 = Since(start);
        plain.Add(disk.Reads(), seconds2, found && block == want.block);

        // Forwards from the oldest block, one read per block up to the one found.
        linearReads += double((want.block + shape.blocks - shape.writePoint) % shape.blocks + 1);
    }
    const double n = double(targets.size());
    std::printf("seek: %s: %llu blocks, %llu recorded, write point %llu, %zu jumps\n", name,
                static_cast<unsigned long long>(shape.blocks),
                static_cast<unsigned long long>(shape.recorded),
                static_cast<unsigned long long>(shape.writePoint), targets.size());
    std::printf(
        "seek: %s: ours max %llu reads (mean %.1f), max %.3f ms, %llu wrong  "
        "plain bisection max %llu reads (mean %.1f), max %.3f ms, %llu wrong  "
        "reads ratio %.2f  (goal: <= %llu reads, < %.1f s, none wrong)\n",
        name, static_cast<unsigned long long>(ours.maxReads), ours.totalReads / n,
        ours.maxSeconds * 1e3, static_cast<unsigned long long>(ours.wrong),
        static_cast<unsigned long long>(plain.maxReads), plain.totalReads / n,
        plain.maxSeconds * 1e3, static_cast<unsigned long long>(plain.wrong),
        double(ours.totalReads) / double(plain.totalReads),
        static_cast<unsigned long long>(kGoalReads), kGoalSeconds);
    std::printf("seek: %s: linear scan from the oldest block: mean %.0f reads  ratio %.1e\n", name,
                linearReads / n, (ours.totalReads / n) / (linearReads / n));
    const bool met = ours.maxReads <= kGoalReads && ours.maxSeconds < kGoalSeconds && !ours.wrong;
    if (!met) std::printf("seek: %s: goal NOT met\n", name);
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    int jumps = 1000;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--jumps") && i + 1 < argc) {
            jumps = std::max(3, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: seek_bench [--jumps N]\n");
            return 2;
        }
    }
    DiskShape disk;
    disk.blocks = kTwoTerabytes / 4096;
    disk.byteSwapped = true;

    DiskShape fromStart = disk;
    fromStart.recorded = disk.blocks / 5 * 3;
    DiskShape wrapped = disk;
    wrapped.recorded = disk.blocks;
    wrapped.writePoint = disk.blocks / 100 * 37;
    const bool ok = Run("from the start", fromStart, jumps) & Run("wrapped", wrapped, jumps);
    return ok ? 0 : 1;
}
