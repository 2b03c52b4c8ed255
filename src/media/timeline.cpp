// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/timeline.h"

#include <algorithm>

#include "media/data_extents.h"

namespace quorvan {

namespace {

// A probe that fails its check looks at this many blocks after it, so that one damaged
// block does not show as a gap.
constexpr uint64_t kStepOver = 2;
// Reads kept back from the probing of unused stretches for the bisections after it.
constexpr uint64_t kBisectionReserve = 600;
constexpr uint64_t kReservePerChange = 40;

struct Point {
    uint64_t block = 0;
    bool recorded = false;
    // Unused: the blocks after it, up to the step-over or the next point, failed too.
    bool sure = true;
    int64_t key = 0;
    FrameTime time;
};

class Sampler {
  public:
    Sampler(RandomAccessSource& source, const BlockLayout& layout, const std::atomic<bool>* stop)
        : m_probe(source, layout), m_extents(DataExtents::Of(source)), m_stop(stop) {}

    Timeline Run(uint32_t samples);

  private:
    bool Stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    bool OverBudget() const { return m_probe.Reads() >= kTimelineReadBudget; }
    // One block read, a hole's blocks known unused without it.
    bool Read(uint64_t block, ProbedBlock* p) {
        return !m_extents.InHole(block) && m_probe.Read(block, p);
    }
    // The block, or the first of the next steps blocks below limit that passes its check.
    Point Probe(uint64_t block, uint64_t limit, uint64_t steps);
    static bool Same(const Point& a, const Point& b) {
        return a.recorded == b.recorded && (!a.recorded || b.key >= a.key);
    }
    // Probes of the unused stretches between the samples a and b, at the spacing.
    void ProbeUnused(const Point& a, const Point& b, uint64_t spacing, std::vector<Point>* out);
    // Bisects between a and b wherever they differ, down to the block; appends the points
    // found between them in block order.
    void Refine(const Point& a, const Point& b, std::vector<Point>* out);

    BlockProbe m_probe;
    const DataExtents m_extents;
    const std::atomic<bool>* m_stop;
    bool m_stopped = false;
    bool m_refined = true;
};

Point Sampler::Probe(uint64_t block, uint64_t limit, uint64_t steps) {
    Point point;
    point.block = block;
    const uint64_t end = std::min(limit, block + steps + 1);
    ProbedBlock p;
    for (uint64_t b = block; b < end; ++b) {
        if (Read(b, &p)) {
            point.block = b;
            point.recorded = true;
            point.key = p.key;
            point.time = p.time;
            return point;
        }
    }
    // A hole is unused for sure; else only when the step-over ran its course.
    point.sure = steps >= kStepOver || end == limit || m_extents.InHole(block);
    return point;
}

void Sampler::ProbeUnused(const Point& a, const Point& b, uint64_t spacing,
                          std::vector<Point>* out) {
    if (b.block - a.block <= 1) return;
    // Within each piece of data between them, every spacing blocks; and where a hole is
    // next to it, its first and last blocks and the hole's blocks around it, unused without
    // a read.
    auto add = [&](uint64_t block) {
        if (block <= a.block || block >= b.block) return;
        if (!out->empty() && out->back().block >= block) return;
        out->push_back(Probe(block, b.block, 0));
    };
    const auto& extents = m_extents.Extents();
    auto it = std::upper_bound(extents.begin(), extents.end(), a.block + 1,
                               [](uint64_t block, const BlockExtent& e) { return block < e.end; });
    for (; it != extents.end(); ++it) {
        const BlockExtent& e = *it;
        if (e.first >= b.block) break;
        const uint64_t first = std::max(e.first, a.block + 1);
        const uint64_t end = std::min(e.end, b.block);
        const bool holeBefore = first > a.block + 1, holeAfter = end < b.block;
        if (holeBefore) add(first - 1);
        for (uint64_t at = holeBefore ? first : a.block + spacing; at < end; at += spacing) {
            if (Stopped()) {
                m_stopped = true;
                return;
            }
            if (OverBudget()) {
                m_refined = false;
                return;
            }
            add(at);
        }
        if (holeAfter) {
            add(end - 1);
            add(end);
        }
    }
}

void Sampler::Refine(const Point& a, const Point& b, std::vector<Point>* out) {
    if (b.block - a.block <= 1 || Same(a, b)) return;
    if (Stopped()) {
        m_stopped = true;
        return;
    }
    if (OverBudget()) {
        m_refined = false;
        return;
    }
    const Point m = Probe(a.block + (b.block - a.block) / 2, b.block, kStepOver);
    Refine(a, m, out);
    out->push_back(m);
    Refine(m, b, out);
}

Timeline Sampler::Run(uint32_t samples) {
    Timeline timeline;
    timeline.blocks = m_probe.Blocks();
    const uint64_t n = timeline.blocks;
    const uint64_t count = std::min<uint64_t>(samples, n);
    auto sampleBlock = [&](uint64_t k) { return k * n / count; };  // below n for k < count

    std::vector<Point> sampled;
    sampled.reserve(count + 1);
    for (uint64_t k = 0; k < count; ++k) {
        if (Stopped()) {
            timeline.reads = m_probe.Reads();
            return timeline;
        }
        const uint64_t end = k + 1 < count ? sampleBlock(k + 1) : n;
        // One read a sample: a damaged block sampled shows as such once refined.
        sampled.push_back(Probe(sampleBlock(k), end, 0));
    }
    // The last block too, so that a stretch at the very end is not lost past the last sample.
    if (n && sampled.back().block < n - 1) sampled.push_back(Probe(n - 1, n, 0));

    // The unused stretches' share of the budget decides their probes' spacing.
    uint64_t unused = 0, changes = 0;
    for (size_t i = 0; i + 1 < sampled.size(); ++i) {
        if (!sampled[i].recorded || !sampled[i + 1].recorded)
            unused += m_extents.DataBlocksIn(sampled[i].block + 1, sampled[i + 1].block);
        changes += !Same(sampled[i], sampled[i + 1]);
    }
    const uint64_t reserve = kBisectionReserve + kReservePerChange * changes;
    const uint64_t used = m_probe.Reads() + reserve;
    const uint64_t budget = kTimelineReadBudget > used ? kTimelineReadBudget - used : 1;
    const uint64_t spacing = std::max(kTimelineProbeSpacing, (unused + budget - 1) / budget);
    timeline.probeSpacing = spacing;

    std::vector<Point> probed;
    probed.reserve(sampled.size());
    for (size_t i = 0; i < sampled.size(); ++i) {
        probed.push_back(sampled[i]);
        if (i + 1 < sampled.size() && (!sampled[i].recorded || !sampled[i + 1].recorded))
            ProbeUnused(sampled[i], sampled[i + 1], spacing, &probed);
        if (m_stopped) {
            timeline.reads = m_probe.Reads();
            return timeline;
        }
    }
    std::vector<Point> points;
    points.reserve(probed.size() + 256);
    for (size_t i = 0; i < probed.size(); ++i) {
        points.push_back(probed[i]);
        if (i + 1 < probed.size()) Refine(probed[i], probed[i + 1], &points);
        if (m_stopped) {
            timeline.reads = m_probe.Reads();
            return timeline;
        }
    }

    // A point that failed alone, with recorded blocks of rising time right around it, is a
    // damaged block inside the recording, not a gap.
    std::vector<Point> kept;
    kept.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        if (!p.recorded && !p.sure && !kept.empty() && i + 1 < points.size()) {
            const Point& before = kept.back();
            const Point& after = points[i + 1];
            if (before.recorded && after.recorded && after.key >= before.key &&
                after.block - before.block <= kStepOver + 1)
                continue;
        }
        kept.push_back(p);
    }

    auto& stretches = timeline.stretches;
    timeline.samples.reserve(kept.size());
    int64_t lastKey = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const Point& p = kept[i];
        TimelineSample sample;
        sample.block = p.block;
        sample.recorded = p.recorded;
        sample.time = p.time;
        timeline.samples.push_back(sample);
        const uint64_t end = i + 1 < kept.size() ? kept[i + 1].block : n;
        const bool continues = !stretches.empty() && stretches.back().recorded == p.recorded &&
                               (!p.recorded || p.key >= lastKey);
        if (continues) {
            stretches.back().endBlock = end;
        } else {
            TimelineStretch stretch;
            stretch.firstBlock = stretches.empty() ? 0 : p.block;
            stretch.endBlock = end;
            stretch.recorded = p.recorded;
            stretch.firstTime = p.time;
            stretches.push_back(stretch);
        }
        if (p.recorded) {
            stretches.back().lastTime = p.time;
            lastKey = p.key;
        }
    }
    timeline.reads = m_probe.Reads();
    timeline.complete = true;
    timeline.refined = m_refined;
    return timeline;
}

}  // namespace

Timeline SampleTimeline(RandomAccessSource& source, const BlockLayout& layout, uint32_t samples,
                        const std::atomic<bool>* stop) {
    return Sampler(source, layout, stop).Run(samples);
}

}  // namespace quorvan
