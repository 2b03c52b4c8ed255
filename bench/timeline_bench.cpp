// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline of disks with a few recorded stretches apart, the smallest 1 819 blocks:
// sparse 2 TiB images written under $TMPDIR (read from the page cache, holes known to the
// file system) and raw 2 TB disks of the same shapes (nothing tells where the unused space
// is). Goal: every stretch found with its first and last block exact, in at most 20 000
// reads and under 1 s. Beside it, measured in the same run, the 2048 evenly spaced samples
// alone: their reads and the stretches whose ends they hit.
//
//   timeline_bench

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/block_format.h"
#include "media/block_probe.h"
#include "media/timeline.h"
#include "platform/file.h"
#include "support/counting_source.h"
#include "support/synthetic_disk.h"

namespace {

using namespace quorvan;
using fixtures::CountingSource;
using fixtures::DiskShape;
using fixtures::RecordedRun;
using fixtures::SyntheticDisk;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kGoalReads = kTimelineReadBudget;
constexpr double kGoalSeconds = 1.0;

// Stretches found with both ends exact, out of the disk's.
size_t ExactStretches(const std::vector<RecordedRun>& want,
                      const std::vector<std::pair<uint64_t, uint64_t>>& got) {
    size_t exact = 0;
    for (const RecordedRun& run : want)
        exact += std::count(got.begin(), got.end(), std::make_pair(run.first, run.end));
    return exact;
}

std::vector<std::pair<uint64_t, uint64_t>> Recorded(const Timeline& t) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const TimelineStretch& s : t.stretches)
        if (s.recorded) out.push_back({s.firstBlock, s.endBlock});
    return out;
}

// The evenly spaced samples alone: a stretch from each sample that passes to the next
// sample that does not, or whose time falls.
std::vector<std::pair<uint64_t, uint64_t>> PlainSamples(RandomAccessSource& source,
                                                        const BlockLayout& layout) {
    BlockProbe probe(source, layout);
    const uint64_t n = probe.Blocks(), count = std::min<uint64_t>(kTimelineSamples, n);
    std::vector<std::pair<uint64_t, uint64_t>> out;
    bool open = false;
    int64_t last = 0;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t b = k * n / count, end = k + 1 < count ? (k + 1) * n / count : n;
        ProbedBlock p;
        bool ok = false;
        for (uint64_t x = b; x < end && x <= b + 2 && !ok; ++x) ok = probe.Read(x, &p);
        if (ok && open && p.key >= last) {
            out.back().second = end;
        } else if (ok) {
            out.push_back({p.block, end});
        }
        open = ok;
        if (ok) last = p.key;
    }
    return out;
}

bool Run(const char* name, SyntheticDisk& disk, RandomAccessSource& source,
         uint64_t (*reads)(void*), void (*reset)(void*), void* counter) {
    const BlockLayout layout{disk.Shape().videoFormat, disk.Shape().byteSwapped};
    const std::vector<RecordedRun> want = disk.RecordedRuns();
    SampleTimeline(source, layout);  // into the page cache
    reset(counter);
    const Clock::time_point start = Clock::now();
    const Timeline timeline = SampleTimeline(source, layout);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint64_t ours = reads(counter);
    const size_t exact = ExactStretches(want, Recorded(timeline));

    reset(counter);
    const Clock::time_point start2 = Clock::now();
    const auto plain = PlainSamples(source, layout);
    const double seconds2 = std::chrono::duration<double>(Clock::now() - start2).count();
    const uint64_t plainReads = reads(counter);
    const size_t plainExact = ExactStretches(want, plain);

    const bool met = exact == want.size() && ours <= kGoalReads && seconds < kGoalSeconds;
    std::printf(
        "timeline: %s: ours %zu of %zu stretches exact, %llu reads, %.2f ms, probes every %llu "
        "blocks  2048 samples alone: %zu exact, %llu reads, %.2f ms  reads ratio %.2f  "
        "goal: all exact, <= %llu reads (ratio %.2f), < %.0f s (ratio %.4f)%s\n",
        name, exact, want.size(), static_cast<unsigned long long>(ours), seconds * 1e3,
        static_cast<unsigned long long>(timeline.probeSpacing), plainExact,
        static_cast<unsigned long long>(plainReads), seconds2 * 1e3,
        double(ours) / double(std::max<uint64_t>(1, plainReads)),
        static_cast<unsigned long long>(kGoalReads), double(ours) / double(kGoalReads),
        kGoalSeconds, seconds / kGoalSeconds, met ? "" : "  goal NOT met");
    return met;
}

// Three stretches apart, the smallest 1 819 blocks near the disk's end (from the start) or
// right after the write point (wrapped, the newest running over the disk's end).
DiskShape Shape(uint64_t n, bool wrapped) {
    DiskShape s;
    s.blocks = n;
    s.byteSwapped = true;
    if (!wrapped) {
        s.recorded = n - 5000;
        s.unused = {{65536, n / 10 * 4}, {n / 10 * 4 + 30000, n - 5000 - 1819}};
    } else {
        s.recorded = n;
        s.writePoint = n / 100 * 37;
        const uint64_t wp = s.writePoint;
        s.unused = {{20000, wp}, {wp + 1819, n / 10 * 7}, {n / 10 * 7 + 65536, n - 30000}};
    }
    return s;
}

}  // namespace

int main(int argc, char**) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: timeline_bench\n");
        return 2;
    }
    bool ok = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/timeline_bench.XXXXXX";
    if (!::mkdtemp(folder.data())) {
        std::printf("timeline: cannot make a folder under %s\n", folder.c_str());
        return 1;
    }
    for (bool wrap : {false, true}) {
        SyntheticDisk image(Shape((uint64_t{2} << 40) / kBlockSize, wrap));
        const std::string path = folder + "/disk.img";
        ReadOnlyFile file;
        std::string reason;
        if (!image.WriteSparseImage(path) || !file.Open(path, &reason)) {
            std::printf("timeline: cannot write %s\n", path.c_str());
            ::unlink(path.c_str());
            ok = false;
            continue;
        }
        file.SetRandomAccess();
        CountingSource counted(file);
        ok &= Run(
            wrap ? "sparse 2 TiB image, wrapped" : "sparse 2 TiB image, from the start", image,
            counted, [](void* c) { return static_cast<CountingSource*>(c)->Reads(); },
            [](void* c) { static_cast<CountingSource*>(c)->ResetReads(); }, &counted);
        file.Close();
        ::unlink(path.c_str());
    }
    ::rmdir(folder.c_str());
    // Raw disks: the unused space is probed within the budget; the spacing says which
    // stretches are sure to be found.
    for (bool wrap : {false, true}) {
        SyntheticDisk raw(Shape(2000398934016ull / kBlockSize, wrap));
        ok &= Run(
            wrap ? "raw 2 TB disk, wrapped" : "raw 2 TB disk, from the start", raw, raw,
            [](void* c) { return static_cast<SyntheticDisk*>(c)->Reads(); },
            [](void* c) { static_cast<SyntheticDisk*>(c)->ResetReads(); }, &raw);
    }
    return ok ? 0 : 1;
}
