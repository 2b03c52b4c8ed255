// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/coefficient_code.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "support/bitstream_writer.h"

namespace quorvan {
namespace {

// The code's bits stand at the low end, the first printed bit highest. The length is kept apart
// because leading zeros do not show in the value.
struct Pattern {
    uint32_t bits = 0;
    int length = 0;
};

// Skips whatever is not a 0 or 1, so a printed code may be grouped with spaces: "0010 0000" gives
// bits 32 and length 8.
Pattern Parse(const char* text) {
    Pattern p;
    for (const char* c = text; *c; ++c) {
        if (*c == '0' || *c == '1') {
            p.bits = p.bits << 1 | uint32_t(*c == '1');
            ++p.length;
        }
    }
    return p;
}

// Every 16-bit continuation of the pattern must decode to the same entry.
void ExpectEntryForAllContinuations(const Pattern& p, uint32_t run, uint32_t level,
                                    uint32_t consumed, const std::string& what) {
    // The bits after the code are free: a 6-bit code leaves 10 of them, so 1024 values are tried.
    // For codes with a sign the first free bit is the sign, so both signs are covered. A pattern
    // longer than 16 would wrap this unsigned difference.
    const uint32_t free = 16 - uint32_t(p.length);
    for (uint32_t tail = 0; tail < (1u << free); ++tail) {
        const uint32_t next16 = p.bits << free | tail;
        const uint32_t e = LookupCoefficient(next16);
        ASSERT_EQ(EntryRun(e), run) << what << " next16=" << next16;
        ASSERT_EQ(EntryLength(e), consumed) << what << " next16=" << next16;
        // Runs from kRunEob up are markers, not counts of zeros, and their level is not compared.
        if (run < kRunEob) {
            ASSERT_EQ(EntryLevel(e), level) << what;
        }
    }
}

// A failed assertion inside the helper leaves only the helper, so the remaining codes are still
// tried; the text in "what" tells which one failed.
TEST(CoefficientCode, EveryPrintedCodeDecodesToItsRunAndLevel) {
    for (const bitstream::TableCode& c : bitstream::kTableCodes) {
        const Pattern p = Parse(c.bits);
        const std::string what = "run " + std::to_string(c.run) + " level " +
                                 std::to_string(c.level) + " code " + c.bits;
        // The sign bit is consumed with the code.
        ExpectEntryForAllContinuations(p, uint32_t(c.run), uint32_t(c.level),
                                       uint32_t(p.length + 1), what);
    }
}

// Neither code has a sign bit, so the lengths are those of the bare patterns, 2 and 6. The level 0
// passed here is not compared.
TEST(CoefficientCode, EndOfBlockAndEscape) {
    ExpectEntryForAllContinuations(Parse(bitstream::kEobPattern), kRunEob, 0, 2, "eob");
    ExpectEntryForAllContinuations(Parse(bitstream::kEscapePattern), kRunEscape, 0, 6, "escape");
}

TEST(CoefficientCode, DecoderListMatchesThePrintedTable) {
    std::set<std::pair<int, int>> printed;
    for (const bitstream::TableCode& c : bitstream::kTableCodes) printed.insert({c.run, c.level});
    // Equal counts, together with the lookups below, make the two tables hold the same pairs: none
    // is missing and none is extra.
    ASSERT_EQ(printed.size(), size_t(kCoefficientCodeCount));
    for (const CoefficientCode& c : kCoefficientCodes) {
        const bitstream::TableCode* t = bitstream::FindTableCode(c.run, c.level);
        ASSERT_NE(t, nullptr) << int(c.run) << "/" << int(c.level);
        const Pattern p = Parse(t->bits);
        EXPECT_EQ(c.length, p.length) << t->bits;
        EXPECT_EQ(c.bits, p.bits) << t->bits;
        // Compares addresses, so a second entry for the same run and level in the decoder's list
        // would fail here.
        EXPECT_EQ(FindCoefficientCode(c.run, c.level), &c);
    }
    // Pairs without a code of their own are escaped by writers.
    EXPECT_EQ(FindCoefficientCode(0, 41), nullptr);
    EXPECT_EQ(FindCoefficientCode(2, 6), nullptr);
    EXPECT_EQ(FindCoefficientCode(32, 1), nullptr);
}

// For n leading zeros the two ends are 0xFFFF >> n and 0x8000 >> n. With n = 5 these are 0x07FF
// and 0x0400, both starting with 000001, the escape, so both rows of that pair expect it.
TEST(CoefficientCode, SubTableBoundaries) {
    // Leading zeros 0-11 of the next 16 bits, checked at both ends of every sub-table.
    struct Case {
        uint32_t next16;
        uint32_t run;
        uint32_t level;
    };
    const Case cases[] = {
        {0xFFFF, 0, 1},          {0x8000, kRunEob, 0},  // 11, 10
        {0x7FFF, 1, 1},          {0x4000, 0, 2},        // 011, 0100
        {0x3FFF, 3, 1},          {0x2000, 13, 1},       // 0011 1, 0010 0000
        {0x1FFF, 5, 1},          {0x1000, 7, 1},        // 0001 11, 0001 00
        {0x0FFF, 8, 1},          {0x0800, 2, 2},        // 0000 111, 0000 100
        {0x07FF, kRunEscape, 0}, {0x0400, kRunEscape, 0},
        {0x03FF, 4, 2},          {0x0200, 16, 1},  // 0000 0011 11, 0000 0010 00
        {0x01FF, 17, 1},         {0x0100, 0, 11},  // 0000 0001 1111, 0000 0001 0000
        {0x00FF, 22, 1},         {0x0080, 10, 2},  // lz 8
        {0x007F, 0, 16},         {0x0040, 0, 31},  // lz 9
        {0x003F, 1, 8},          {0x0020, 0, 40},  // lz 10
        {0x001F, 27, 1},         {0x0010, 1, 18},  // lz 11
    };
    for (const Case& c : cases) {
        const uint32_t e = LookupCoefficient(c.next16);
        EXPECT_EQ(EntryRun(e), c.run) << std::hex << c.next16;
        if (c.run < kRunEob) {
            EXPECT_EQ(EntryLevel(e), c.level) << std::hex << c.next16;
        }
    }
}

// The first-level table agrees with the sub-tables wherever it decides, and sends exactly
// the codes with eight or more leading zeros on to them.
TEST(CoefficientCode, FirstLevelTableAgreesWithTheSubTables) {
    // Starts at 16 because smaller values have twelve or more leading zeros, beyond the
    // sub-tables' 0 to 11.
    for (uint32_t next16 = 16; next16 < 65536; ++next16) {
        // Indexed by the top kShortBits bits alone, so one entry is met with each possible tail
        // and has to be right for all of them.
        const uint32_t s = kShortCoefficientTable[next16 >> (16 - kShortBits)];
        const uint32_t e = LookupCoefficient(next16);
        const bool longCode = next16 < (1u << 8);  // eight or more leading zeros
        if (longCode) {
            // The rare flag says that the run field holds a marker: here it sends the reader on to
            // the sub-tables. Such an entry settles neither level nor length, so the checks below
            // are skipped.
            ASSERT_TRUE((s & kShortRare) && ShortRun(s) == kShortLong) << next16;
            continue;
        }
        if (EntryRun(e) == kRunEob || EntryRun(e) == kRunEscape) {
            // End of block and escape are flagged rare as well, but they are decided at this
            // level, and their length is still checked below.
            ASSERT_TRUE(s & kShortRare) << next16;
            ASSERT_EQ(ShortRun(s), EntryRun(e) == kRunEob ? kShortEob : kShortEscape) << next16;
        } else {
            // Without the flag, run, level and length can be used as they stand, with no second
            // lookup.
            ASSERT_FALSE(s & kShortRare) << next16;
            ASSERT_EQ(ShortRun(s), EntryRun(e)) << next16;
            ASSERT_EQ(ShortLevel(s), EntryLevel(e)) << next16;
        }
        ASSERT_EQ(ShortLength(s), EntryLength(e)) << next16;
    }
}

}  // namespace
}  // namespace quorvan
