// SPDX-License-Identifier: GPL-3.0-or-later
// The jump to a time on a 2 TB DVR disk of each shape (written from its start with the rest
// unused; full and wrapped), served through the file-source seam by a synthetic disk that
// makes its block headers on the fly. Goal: every jump at most 64 block reads and under
// 0.2 s. Beside it, measured in the same run on the same times, a plain bisection over the
// block numbers that knows nothing of the wrap or of unused blocks; and the reads a linear
// scan from the oldest block would need, counted from the disk's layout.
//
//   seek_bench [--jumps N]

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media/block_format.h"
#include "media/block_probe.h"
#include "media/time_seek.h"
#include "platform/file.h"
#include "support/counting_source.h"
#include "support/recording_fixtures.h"
#include "support/synthetic_disk.h"

namespace {

using namespace quorvan;
using fixtures::CountingSource;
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

bool Run(const char* name, DiskShape shape, int jumps, Figures* figures = nullptr) {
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
    if (figures) *figures = ours;
    return met;
}

// Times in every recorded stretch and between them, the seek over the source checked
// against the walk of the ring.
Figures Holes(SyntheticDisk& disk, RandomAccessSource& source,
              const std::function<uint64_t()>& reads, const std::function<void()>& reset,
              int jumps) {
    const DiskShape& shape = disk.Shape();
    const BlockLayout layout{shape.videoFormat, shape.byteSwapped};
    const std::vector<fixtures::RecordedRun> runs = disk.RecordedRuns();
    std::vector<int64_t> targets;
    for (const fixtures::RecordedRun& run : runs) {
        targets.push_back(disk.SecondsOf(run.first) - 1);
        targets.push_back(disk.SecondsOf(run.first));
        targets.push_back(disk.SecondsOf(run.end - 1));
        targets.push_back(disk.SecondsOf(run.end - 1) + 1);
    }
    fixtures::Random random(7);
    while (static_cast<int>(targets.size()) < jumps) {
        const fixtures::RecordedRun& run = runs[random.Next() % runs.size()];
        const uint64_t block = run.first + random.Next() % (run.end - run.first);
        // Half inside the stretches, half in the times of the gaps after them.
        const int64_t seconds = disk.SecondsOf(block);
        targets.push_back(random.Next() % 2 ? seconds
                                            : seconds + int64_t(random.Next() % 86400 * 30));
    }
    Figures figures;
    for (int64_t seconds : targets) {
        const fixtures::ExpectedSeek want = disk.Expected(seconds);
        reset();
        const Clock::time_point start = Clock::now();
        const TimeSeekResult result = SeekToTime(source, layout, disk.TimeOfSeconds(seconds));
        const double took = Since(start);
        const bool right = want.found ? result.outcome == TimeSeekOutcome::Found &&
                                            result.block.block == want.block
                                      : result.outcome == TimeSeekOutcome::AfterLast;
        figures.Add(reads(), took, right);
    }
    return figures;
}

bool Report(const char* name, const Figures& ours, size_t jumps, const Figures& dense) {
    std::printf(
        "seek: %s: ours max %llu reads (mean %.1f), max %.3f ms, %llu wrong  dense disk max %llu "
        "reads  ratio %.2f  goal <= %llu reads: ratio %.2f%s\n",
        name, static_cast<unsigned long long>(ours.maxReads),
        double(ours.totalReads) / double(jumps), ours.maxSeconds * 1e3,
        static_cast<unsigned long long>(ours.wrong),
        static_cast<unsigned long long>(dense.maxReads),
        double(ours.maxReads) / double(dense.maxReads), static_cast<unsigned long long>(kGoalReads),
        double(ours.maxReads) / double(kGoalReads),
        ours.maxReads <= kGoalReads && !ours.wrong ? "" : "  goal NOT met");
    return ours.maxReads <= kGoalReads && !ours.wrong;
}

// Three stretches apart on a disk of `blocks`: from the start with the rest unused, or full
// and wrapped with the newest running over the disk's end. Big ones on a raw disk (no bytes
// stored), small ones for an image whose stretches are written.
DiskShape ThreeStretches(uint64_t blocks, bool wrapped, bool small) {
    DiskShape s;
    s.blocks = blocks;
    s.byteSwapped = true;
    const uint64_t n = blocks;
    if (!wrapped) {
        s.recorded = small ? n / 10 * 7 + 1819 : n / 10 * 9;
        s.unused =
            small ? std::vector<std::pair<uint64_t, uint64_t>>{{65536, n / 10 * 3},
                                                               {n / 10 * 3 + 30000, n / 10 * 7}}
                  : std::vector<std::pair<uint64_t, uint64_t>>{{n / 10 * 2, n / 10 * 3},
                                                               {n / 10 * 5, n / 10 * 6}};
    } else {
        s.recorded = n;
        s.writePoint = n / 100 * 37;
        const uint64_t wp = s.writePoint;
        s.unused =
            small
                ? std::vector<std::pair<uint64_t, uint64_t>>{{20000, wp},
                                                             {wp + 1819, n / 10 * 7},
                                                             {n / 10 * 7 + 65536, n - 30000}}
                : std::vector<std::pair<uint64_t, uint64_t>>{
                      {n / 10 * 1, n / 10 * 2}, {n / 10 * 5, n / 10 * 6}, {n / 10 * 8, n / 10 * 9}};
    }
    return s;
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
    Figures denseFromStart, denseWrapped;
    bool ok = Run("from the start", fromStart, jumps, &denseFromStart);
    ok &= Run("wrapped", wrapped, jumps, &denseWrapped);
    const Figures& dense =
        denseFromStart.maxReads > denseWrapped.maxReads ? denseFromStart : denseWrapped;

    // Raw disks: nothing but the headers tells unused space.
    for (bool wrap : {false, true}) {
        SyntheticDisk raw(ThreeStretches(disk.blocks, wrap, false));
        const Figures f = Holes(
            raw, raw, [&] { return raw.Reads(); }, [&] { raw.ResetReads(); }, jumps);
        ok &= Report(wrap ? "raw 2 TB disk, three stretches, wrapped"
                          : "raw 2 TB disk, three stretches from the start",
                     f, size_t(std::max(jumps, 12)), dense);
    }
    // Sparse images of 2 TiB, the stretches written and the rest left as holes.
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/seek_bench.XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::printf("seek: cannot make a folder under %s\n", folder.c_str());
        return 1;
    }
    for (bool wrap : {false, true}) {
        SyntheticDisk image(ThreeStretches((uint64_t{2} << 40) / kBlockSize, wrap, true));
        const std::string path = folder + "/disk.img";
        ReadOnlyFile file;
        std::string reason;
        if (!image.WriteSparseImage(path) || !file.Open(path, &reason)) {
            std::printf("seek: cannot write %s\n", path.c_str());
            ::unlink(path.c_str());
            ok = false;
            continue;
        }
        file.SetRandomAccess();
        CountingSource counted(file);
        const Figures f = Holes(
            image, counted, [&] { return counted.Reads(); }, [&] { counted.ResetReads(); }, jumps);
        file.Close();
        ::unlink(path.c_str());
        ok &= Report(wrap ? "sparse 2 TiB image, three stretches, wrapped"
                          : "sparse 2 TiB image, three stretches from the start",
                     f, size_t(std::max(jumps, 12)), dense);
    }
    ::rmdir(folder.c_str());
    return ok ? 0 : 1;
}
