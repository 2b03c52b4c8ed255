// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/clip_marks.h"

#include <gtest/gtest.h>

namespace quorvan {
namespace {

constexpr uint64_t B = 4096;

struct MarkCase {
    const char* name;
    std::optional<uint64_t> in, out;  // positions given, in this order: in, then out
    uint64_t size;
    uint64_t from, to;
};

// The start is rounded down to its block, and the end is the end of the block that holds the out
// mark, cut to the recording's size. In at 3 * B + 17 and out at 9 * B + 4095 give 3 * B to 10 *
// B.
TEST(ClipMarks, GiveTheSpanBetweenThemOnBlockBoundaries) {
    const MarkCase cases[] = {
        {"none: the whole recording", {}, {}, 100 * B, 0, 100 * B},
        {"both, inside blocks", 3 * B + 17, 9 * B + 4095, 100 * B, 3 * B, 10 * B},
        {"in only: to the end", 5 * B, {}, 100 * B, 5 * B, 100 * B},
        {"out only: from the start", {}, 7 * B, 100 * B, 0, 8 * B},
        {"out in the last block stays inside", 0, 99 * B + 5, 100 * B, 0, 100 * B},
        {"out past a ragged end is cut to it", 0, 99 * B, 99 * B + 100, 0, 99 * B + 100},
        {"in set after out: they change places", 9 * B, 3 * B, 100 * B, 3 * B, 10 * B},
        {"both on one block: that block", 4 * B, 4 * B + 1, 100 * B, 4 * B, 5 * B},
        {"marks beyond a smaller recording: empty", 50 * B, 60 * B, 10 * B, 10 * B, 10 * B},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClipMarks marks;
        // This asks whether a position was given, not whether it is non-zero, so the cases with in
        // at 0 do set a mark there.
        if (c.in) marks.SetIn(*c.in);
        if (c.out) marks.SetOut(*c.out);
        const ByteSpan span = marks.SpanWithin(c.size);
        EXPECT_EQ(span.from, c.from);
        EXPECT_EQ(span.to, c.to);
        // The marks themselves are kept in order, not just the span: after in at 9 * B and out at
        // 3 * B, In() must not be above Out().
        if (marks.In() && marks.Out()) {
            EXPECT_LE(*marks.In(), *marks.Out());
        }
    }
}

TEST(ClipMarks, ClearingLeavesTheWholeRecording) {
    ClipMarks marks;
    marks.SetIn(2 * B);
    marks.SetOut(4 * B);
    EXPECT_TRUE(marks.Any());
    marks.Clear();
    EXPECT_FALSE(marks.Any());
    // With no marks the span follows the size passed in, so 8 * B comes back as the end.
    EXPECT_EQ(marks.SpanWithin(8 * B).from, 0u);
    EXPECT_EQ(marks.SpanWithin(8 * B).to, 8 * B);
}

}  // namespace
}  // namespace quorvan
