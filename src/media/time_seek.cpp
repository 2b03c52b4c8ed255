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
    for (uint64_t at : {m_blocks / 2, m_blocks / 4, m_blocks / 4 * 3}) {
        ProbedBlock p;
        if (ValidFrom(at, m_last.block, kStepOver, &p) && p.key != m_first.key) {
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
// block at or before which none does; `hi` one at or after which the first valid block is
// hiBlock and does (m_blocks when none is known). A failing probe counts as satisfying until
// the bisection ends on it, and is then stepped over; should a damaged block inside the
// recording have misled it so, it goes on up to the failing probe it met before that one.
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
    // Failing probes taken as satisfying, between lo and hi, the lowest last. Each halves
    // what is left to search, so no more than 64 are ever kept.
    uint64_t failing[64];
    size_t failingCount = 0;
    auto dropFailingUpTo = [&](uint64_t block) {
        while (failingCount && failing[failingCount - 1] <= block) --failingCount;
    };
    for (;;) {
        uint64_t a = lo;
        uint64_t b = failingCount ? failing[failingCount - 1] : hi;
        while (b - a > 1) {
            if (OverBudget()) return answerHi();
            const uint64_t m = a + (b - a) / 2;
            ProbedBlock p;
            const bool valid =
                m_probe.Read(m, &p) || (m_eager && ValidFrom(m + 1, b, kStepOver - 1, &p));
            if (!valid) {
                b = m;
                if (failingCount < std::size(failing)) failing[failingCount++] = m;
            } else if (Satisfies(p)) {
                b = hi = m;
                hiBlock = p;
                haveHi = true;
                failingCount = 0;
            } else {
                a = lo = p.block;
                m_before = p;
            }
        }
        if (b == hi) return answerHi();
        // The bisection ended on a failing block right after lo: step over it.
        failingCount--;
        ProbedBlock p;
        const uint64_t stepEnd = std::min(hi, b + 1 + kStepOver);
        if (ValidFrom(b + 1, stepEnd, kStepOver, &p)) {
            if (Satisfies(p)) {
                *out = p;
                return true;
            }
            lo = p.block;
            m_before = p;
            dropFailingUpTo(lo);
            continue;
        }
        if (stepEnd == hi) return answerHi();
        // A stretch of failing blocks. With nothing known beyond it, it is the unused rest.
        if (!haveHi) return false;
        // Else it ends before hi: find where, taking it as one piece.
        uint64_t g = stepEnd - 1, c = hi;
        ProbedBlock cBlock = hiBlock;
        while (c - g > 1) {
            if (OverBudget()) return answerHi();
            const uint64_t m = g + (c - g) / 2;
            if (m_probe.Read(m, &p)) {
                c = m;
                cBlock = p;
            } else {
                g = m;
            }
        }
        if (Satisfies(cBlock)) {
            *out = cBlock;
            return true;
        }
        lo = cBlock.block;
        m_before = cBlock;
        dropFailingUpTo(lo);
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
    m_haveLast = ValidBackFrom(m_blocks - 1, m_first.block, kStepOver, &m_last);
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
