// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/time_seek.h"

#include <algorithm>
#include <iterator>

#include "media/data_extents.h"

namespace quorvan {

namespace {

// Failing blocks a probe steps over before it takes them for a stretch (the unused rest of
// a disk, or a damaged area).
constexpr uint64_t kStepOver = 8;
// Failing blocks looked past at the end of the disk and at a gap's edges: the search finds
// its way across more of them, only with more reads.
constexpr uint64_t kEdgeStepOver = 3;
// Failing probes past a gap, with no block known beyond it, that make it the unused rest.
constexpr uint64_t kRestProbes = 3;
// Hostile or badly damaged input never keeps a seek going: past this many reads it settles
// for the best block it knows.
constexpr uint64_t kMaxReads = 4096;

class TimeSeeker {
  public:
    TimeSeeker(BlockProbe& probe, int64_t target)
        : m_probe(probe), m_blocks(probe.Blocks()), m_target(target) {}
    TimeSeekResult Run();
    // After Run: the last valid block known to come before the answer (for a time after the
    // last block, that last block); false when there is none.
    bool Before(ProbedBlock* out) const {
        *out = m_before;
        return m_haveBefore;
    }

  private:
    // The first valid block in [from, end), at most steps + 1 of them read.
    bool ValidFrom(uint64_t from, uint64_t end, uint64_t steps, ProbedBlock* out);
    // The last valid block in [floor, from], at most steps + 1 of them read.
    bool ValidBackFrom(uint64_t from, uint64_t floor, uint64_t steps, ProbedBlock* out);
    void FindSplit();
    bool InOlderPart(const ProbedBlock& b) const;
    bool Satisfies(const ProbedBlock& b) const;
    bool FirstSatisfying(ProbedBlock* out);
    bool OverBudget() const { return m_probe.Reads() >= kMaxReads; }

    BlockProbe& m_probe;
    const uint64_t m_blocks;
    const int64_t m_target;
    ProbedBlock m_first;  // the first valid block from block 0
    ProbedBlock m_last;   // the last valid block before the end, if the end is recorded
    bool m_haveLast = false;
    bool m_wrapped = false;
    // A wrapped disk: blocks of m_first's second at and after this block belong to the older
    // part (the recorder came round within that second).
    uint64_t m_split = 0;
    bool m_answerInOlderPart = false;
    // Failing probes are stepped over at once where no unused stretch is expected.
    bool m_eager = false;
    ProbedBlock m_before;
    bool m_haveBefore = false;
};

bool TimeSeeker::ValidFrom(uint64_t from, uint64_t end, uint64_t steps, ProbedBlock* out) {
    end = std::min(end, m_blocks);
    for (uint64_t b = from; b < end && b <= from + steps; ++b)
        if (m_probe.Read(b, out)) return true;
    return false;
}

bool TimeSeeker::ValidBackFrom(uint64_t from, uint64_t floor, uint64_t steps, ProbedBlock* out) {
    for (uint64_t i = 0; i <= steps && from >= floor + i; ++i)
        if (m_probe.Read(from - i, out)) return true;
    return false;
}

// The ends of a wrapped disk often share a second: the recorder wrote the last block and
// then block 0. A block of another second, found in between, tells the two parts apart.
void TimeSeeker::FindSplit() {
    m_split = m_blocks;
    if (m_last.key < m_first.key) {
        m_wrapped = true;
        return;
    }
    if (m_last.key > m_first.key || m_last.block <= m_first.block) return;
    // Single reads: one in a gap or a damaged block costs no more than the next probe.
    for (uint64_t eighths : {4, 2, 6, 1, 3, 5, 7}) {
        ProbedBlock p;
        const uint64_t at = m_blocks / 8 * eighths;
        if (at < m_last.block && m_probe.Read(at, &p) && p.key != m_first.key) {
            // Sorted from block 0 to the end, nothing could lie outside the ends' second.
            m_wrapped = true;
            m_split = p.block;
            return;
        }
    }
    // Every probe in that one second: the order of its blocks does not matter.
}

bool TimeSeeker::InOlderPart(const ProbedBlock& b) const {
    if (!m_wrapped) return false;
    if (b.key != m_first.key) return b.key < m_first.key;
    return b.block >= m_split;
}

// In block order this is false up to the answer and true from it on, whatever the shape:
// - from the start: the time is reached;
// - wrapped, the time in the older part (from the write point to the end): a block of the
//   older part that reaches the time;
// - wrapped, the time in the newer part (from block 0): a block that reaches the time, or
//   any block of the older part (then nothing in the newer part reaches it).
bool TimeSeeker::Satisfies(const ProbedBlock& b) const {
    const bool reached = b.key >= m_target;
    if (!m_wrapped) return reached;
    return m_answerInOlderPart ? InOlderPart(b) && reached : InOlderPart(b) || reached;
}

// Bisection for the first valid block that satisfies the predicate, after m_first. `lo` is a
// valid block that does not, `hi` one that does (m_blocks while none is known). A probe
// that fails its check tells nothing of the side the answer lies on: it opens a gap, taken
// as one piece from its lowest failing probe to its highest, and the search goes on in the
// parts before and after it by turns. A part that proves to hold the answer (a block that
// satisfies before the gap, or one that does not after it) closes the gap; both parts
// emptied, the answer is the first block after the gap. Each probe halves one part, so a
// gap costs what finding its two edges costs, and only where the answer lies at one of them.
bool TimeSeeker::FirstSatisfying(ProbedBlock* out) {
    uint64_t lo = m_first.block;
    m_before = m_first;
    m_haveBefore = true;
    uint64_t hi = m_blocks;
    ProbedBlock hiBlock;
    bool haveHi = false;
    if (m_haveLast && Satisfies(m_last)) {
        hi = m_last.block;
        hiBlock = m_last;
        haveHi = true;
    }
    auto answerHi = [&] {
        *out = hiBlock;
        return haveHi;
    };
    bool gap = false;
    uint64_t gapLo = 0, gapHi = 0;  // failing probes, lo < gapLo <= gapHi < hi
    bool afterGapNext = true;
    uint64_t restProbes = 0;  // failing probes past the gap while nothing beyond is known
    // A valid block found: the side of the answer it tells.
    auto take = [&](const ProbedBlock& p) {
        if (Satisfies(p)) {
            hi = p.block;
            hiBlock = p;
            haveHi = true;
            if (gap && gapLo >= hi) gap = false;
            if (gap && gapHi >= hi) gapHi = hi - 1;
        } else {
            lo = p.block;
            m_before = p;
            if (gap && gapHi <= lo) gap = false;
            if (gap && gapLo <= lo) gapLo = lo + 1;
        }
    };
    // A probe, stepped over at once where failing blocks are taken for damage. A run of
    // failing blocks longer than the step-over shows unused stretches: no more of that.
    auto probe = [&](uint64_t m, uint64_t end, ProbedBlock* p) {
        if (m_probe.Read(m, p)) return true;
        if (!m_eager) return false;
        if (ValidFrom(m + 1, end, kEdgeStepOver - 1, p)) return true;
        if (end > m + kEdgeStepOver) m_eager = false;
        return false;
    };
    for (;;) {
        if (OverBudget()) return answerHi();
        if (!gap) {
            if (hi - lo <= 1) return answerHi();
            const uint64_t m = lo + (hi - lo) / 2;
            ProbedBlock p;
            if (probe(m, hi, &p)) {
                take(p);
            } else {
                gap = true;
                gapLo = gapHi = m;
            }
            continue;
        }
        const bool beforeEmpty = gapLo == lo + 1, afterEmpty = gapHi + 1 == hi;
        // With nothing known beyond the gap, a few probes past it that fail show the
        // unused rest of the disk.
        const bool restUnused = !haveHi && restProbes >= kRestProbes;
        if (beforeEmpty && (afterEmpty || restUnused)) {
            // Nothing but failing blocks from lo up to hi (or the unused rest). A few right
            // after lo, or right before hi, may be damage in the middle of the recording:
            // look past them once more. A valid block there shows the gap was not one
            // piece, and the search goes on without it.
            ProbedBlock p;
            const bool found = restUnused
                                   ? ValidFrom(gapLo + 1, m_blocks, kStepOver - 1, &p)
                                   : ValidFrom(gapLo + 1, gapHi + 1, kEdgeStepOver - 1, &p) ||
                                         ValidBackFrom(gapHi - 1, gapLo + 1, kEdgeStepOver - 1, &p);
            if (!found) return answerHi();
            gap = false;
            restProbes = 0;
            take(p);
            continue;
        }
        // The side where the time would lie at the pace the recording keeps around the
        // gap goes first; without a pace, the sides take turns.
        bool after = afterGapNext;
        const ProbedBlock& from = m_before;
        const int64_t target = m_target;
        if (m_answerInOlderPart && !InOlderPart(from)) {
            // The older part lies after the newer one: past the gap, unless the write point
            // is before it.
            after = true;
        } else if (haveHi && hiBlock.key > from.key && target >= from.key &&
                   target <= hiBlock.key) {
            const double share = double(target - from.key) / double(hiBlock.key - from.key);
            after = double(lo) + share * double(hi - lo) >= double(gapLo);
        } else if (!InOlderPart(from) && from.key > m_first.key && target >= from.key &&
                   lo > m_first.block) {
            const double pace = double(lo - m_first.block) / double(from.key - m_first.key);
            after = double(lo) + double(target - from.key) * pace >= double(gapLo);
        } else {
            afterGapNext = !afterGapNext;
        }
        if (afterEmpty || restUnused) after = false;
        if (beforeEmpty) after = true;
        // A failing probe beside the gap joins it, but one that would more than double it
        // only when the blocks between them fail too at their middle: a recorded stretch
        // may lie between two unused ones.
        ProbedBlock p;
        if (after) {
            const uint64_t m = gapHi + (hi - gapHi) / 2;
            if (probe(m, hi, &p)) {
                take(p);
            } else if (m - gapHi > gapHi - gapLo + 1 && probe(gapHi + (m - gapHi) / 2, m, &p)) {
                take(p);
            } else {
                gapHi = m;
                restProbes += !haveHi;
            }
        } else {
            const uint64_t m = lo + (gapLo - lo) / 2;
            if (probe(m, gapLo, &p))
                take(p);
            else if (gapLo - m > gapHi - gapLo + 1 && probe(m + (gapLo - m) / 2, gapLo, &p))
                take(p);
            else
                gapLo = m;
        }
    }
}

TimeSeekResult TimeSeeker::Run() {
    TimeSeekResult result;
    auto finish = [&](TimeSeekOutcome outcome) {
        result.outcome = outcome;
        result.reads = m_probe.Reads();
        result.wrapped = m_wrapped;
        return result;
    };
    if (!ValidFrom(0, m_blocks, kStepOver, &m_first)) return finish(TimeSeekOutcome::NoRecording);
    m_haveLast = ValidBackFrom(m_blocks - 1, m_first.block, kEdgeStepOver, &m_last);
    // A recorded end means a disk full (wrapped or not) or a file: failing blocks there are
    // damage, not the unused rest.
    m_eager = m_haveLast;
    if (m_haveLast) FindSplit();
    m_answerInOlderPart = m_wrapped && m_target <= m_last.key;

    if (!m_answerInOlderPart && m_target <= m_first.key) {
        result.block = m_first;
        return finish(TimeSeekOutcome::Found);
    }
    if (!m_wrapped && m_haveLast && m_target > m_last.key) {
        m_before = m_last;
        m_haveBefore = true;
        return finish(TimeSeekOutcome::AfterLast);
    }
    ProbedBlock found;
    if (FirstSatisfying(&found) && found.key >= m_target) {
        result.block = found;
        return finish(TimeSeekOutcome::Found);
    }
    return finish(TimeSeekOutcome::AfterLast);
}

}  // namespace

namespace {

// On a sparse image the search runs over its data blocks alone, holes left out: nothing in a
// hole is recorded, and a hole never sends a probe the wrong way.
template <typename Search>
auto OverData(RandomAccessSource& source, Search search) {
    const DataExtents extents = DataExtents::Of(source);
    if (!extents.HasHoles()) return search(source, [](uint64_t b) { return b; });
    DataBlocksSource data(source, extents);
    return search(data, [&](uint64_t index) { return extents.BlockOfIndex(index); });
}

}  // namespace

TimeSeekResult SeekToTime(RandomAccessSource& source, const BlockLayout& layout,
                          const FrameTime& localTime) {
    return OverData(source, [&](RandomAccessSource& s, auto blockOf) {
        BlockProbe probe(s, layout);
        TimeSeekResult result = TimeSeeker(probe, probe.KeyOf(localTime)).Run();
        if (result.outcome == TimeSeekOutcome::Found)
            result.block.block = blockOf(result.block.block);
        return result;
    });
}

RecordedSpan FindRecordedSpan(RandomAccessSource& source, const BlockLayout& layout) {
    return OverData(source, [&](RandomAccessSource& s, auto blockOf) {
        RecordedSpan span;
        BlockProbe probe(s, layout);
        // The oldest block is the answer for a time before every block; the newest comes
        // right before the answer for a time after every block (on a wrapped disk, the
        // oldest again).
        const TimeSeekResult oldest = TimeSeeker(probe, INT64_MIN).Run();
        if (oldest.outcome == TimeSeekOutcome::Found) {
            TimeSeeker newest(probe, INT64_MAX);
            newest.Run();
            span.found = newest.Before(&span.newest);
            span.oldest = oldest.block;
            span.oldest.block = blockOf(span.oldest.block);
            span.newest.block = blockOf(span.newest.block);
        }
        span.reads = probe.Reads();
        return span;
    });
}

}  // namespace quorvan
