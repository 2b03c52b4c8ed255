// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/coefficient_code.h"

#include <array>

namespace quorvan {

// {run, level, length, code}; every code is followed by its sign bit.
constexpr CoefficientCode kCoefficientCodes[kCoefficientCodeCount] = {
    {0, 1, 2, 0b11},
    {1, 1, 3, 0b011},
    {0, 2, 4, 0b0100},
    {2, 1, 4, 0b0101},
    {0, 3, 5, 0b0010'1},
    {3, 1, 5, 0b0011'1},
    {4, 1, 5, 0b0011'0},
    {1, 2, 6, 0b0001'10},
    {5, 1, 6, 0b0001'11},
    {6, 1, 6, 0b0001'01},
    {7, 1, 6, 0b0001'00},
    {0, 4, 7, 0b0000'110},
    {2, 2, 7, 0b0000'100},
    {8, 1, 7, 0b0000'111},
    {9, 1, 7, 0b0000'101},
    {0, 5, 8, 0b0010'0110},
    {0, 6, 8, 0b0010'0001},
    {1, 3, 8, 0b0010'0101},
    {3, 2, 8, 0b0010'0100},
    {10, 1, 8, 0b0010'0111},
    {11, 1, 8, 0b0010'0011},
    {12, 1, 8, 0b0010'0010},
    {13, 1, 8, 0b0010'0000},
    {0, 7, 10, 0b0000'0010'10},
    {1, 4, 10, 0b0000'0011'00},
    {2, 3, 10, 0b0000'0010'11},
    {4, 2, 10, 0b0000'0011'11},
    {5, 2, 10, 0b0000'0010'01},
    {14, 1, 10, 0b0000'0011'10},
    {15, 1, 10, 0b0000'0011'01},
    {16, 1, 10, 0b0000'0010'00},
    {0, 8, 12, 0b0000'0001'1101},
    {0, 9, 12, 0b0000'0001'1000},
    {0, 10, 12, 0b0000'0001'0011},
    {0, 11, 12, 0b0000'0001'0000},
    {1, 5, 12, 0b0000'0001'1011},
    {2, 4, 12, 0b0000'0001'0100},
    {3, 3, 12, 0b0000'0001'1100},
    {4, 3, 12, 0b0000'0001'0010},
    {6, 2, 12, 0b0000'0001'1110},
    {7, 2, 12, 0b0000'0001'0101},
    {8, 2, 12, 0b0000'0001'0001},
    {17, 1, 12, 0b0000'0001'1111},
    {18, 1, 12, 0b0000'0001'1010},
    {19, 1, 12, 0b0000'0001'1001},
    {20, 1, 12, 0b0000'0001'0111},
    {21, 1, 12, 0b0000'0001'0110},
    {0, 12, 13, 0b0000'0000'1101'0},
    {0, 13, 13, 0b0000'0000'1100'1},
    {0, 14, 13, 0b0000'0000'1100'0},
    {0, 15, 13, 0b0000'0000'1011'1},
    {1, 6, 13, 0b0000'0000'1011'0},
    {1, 7, 13, 0b0000'0000'1010'1},
    {2, 5, 13, 0b0000'0000'1010'0},
    {3, 4, 13, 0b0000'0000'1001'1},
    {5, 3, 13, 0b0000'0000'1001'0},
    {9, 2, 13, 0b0000'0000'1000'1},
    {10, 2, 13, 0b0000'0000'1000'0},
    {22, 1, 13, 0b0000'0000'1111'1},
    {23, 1, 13, 0b0000'0000'1111'0},
    {24, 1, 13, 0b0000'0000'1110'1},
    {25, 1, 13, 0b0000'0000'1110'0},
    {26, 1, 13, 0b0000'0000'1101'1},
    {0, 16, 14, 0b0000'0000'0111'11},
    {0, 17, 14, 0b0000'0000'0111'10},
    {0, 18, 14, 0b0000'0000'0111'01},
    {0, 19, 14, 0b0000'0000'0111'00},
    {0, 20, 14, 0b0000'0000'0110'11},
    {0, 21, 14, 0b0000'0000'0110'10},
    {0, 22, 14, 0b0000'0000'0110'01},
    {0, 23, 14, 0b0000'0000'0110'00},
    {0, 24, 14, 0b0000'0000'0101'11},
    {0, 25, 14, 0b0000'0000'0101'10},
    {0, 26, 14, 0b0000'0000'0101'01},
    {0, 27, 14, 0b0000'0000'0101'00},
    {0, 28, 14, 0b0000'0000'0100'11},
    {0, 29, 14, 0b0000'0000'0100'10},
    {0, 30, 14, 0b0000'0000'0100'01},
    {0, 31, 14, 0b0000'0000'0100'00},
    {0, 32, 15, 0b0000'0000'0011'000},
    {0, 33, 15, 0b0000'0000'0010'111},
    {0, 34, 15, 0b0000'0000'0010'110},
    {0, 35, 15, 0b0000'0000'0010'101},
    {0, 36, 15, 0b0000'0000'0010'100},
    {0, 37, 15, 0b0000'0000'0010'011},
    {0, 38, 15, 0b0000'0000'0010'010},
    {0, 39, 15, 0b0000'0000'0010'001},
    {0, 40, 15, 0b0000'0000'0010'000},
    {1, 8, 15, 0b0000'0000'0011'111},
    {1, 9, 15, 0b0000'0000'0011'110},
    {1, 10, 15, 0b0000'0000'0011'101},
    {1, 11, 15, 0b0000'0000'0011'100},
    {1, 12, 15, 0b0000'0000'0011'011},
    {1, 13, 15, 0b0000'0000'0011'010},
    {1, 14, 15, 0b0000'0000'0011'001},
    {1, 15, 16, 0b0000'0000'0001'0011},
    {1, 16, 16, 0b0000'0000'0001'0010},
    {1, 17, 16, 0b0000'0000'0001'0001},
    {1, 18, 16, 0b0000'0000'0001'0000},
    {6, 3, 16, 0b0000'0000'0001'0100},
    {11, 2, 16, 0b0000'0000'0001'1010},
    {12, 2, 16, 0b0000'0000'0001'1001},
    {13, 2, 16, 0b0000'0000'0001'1000},
    {14, 2, 16, 0b0000'0000'0001'0111},
    {15, 2, 16, 0b0000'0000'0001'0110},
    {16, 2, 16, 0b0000'0000'0001'0101},
    {27, 1, 16, 0b0000'0000'0001'1111},
    {28, 1, 16, 0b0000'0000'0001'1110},
    {29, 1, 16, 0b0000'0000'0001'1101},
    {30, 1, 16, 0b0000'0000'0001'1100},
    {31, 1, 16, 0b0000'0000'0001'1011},
};

// Indexed by the leading zeros of the next 16 bits; the sub-tables sit in the flat table
// in the order lz 11, 10, 9, 8, 7, 6, 2-5, 0-1 (bases 0, 16, 32, 48, 64, 80, 88, 148).
constexpr CoefficientSelector kCoefficientSelectors[12] = {
    {12, 148 - 4}, {12, 148 - 4}, {8, 88 - 4},  {8, 88 - 4},  {8, 88 - 4},  {8, 88 - 4},
    {6, 80 - 8},   {4, 64 - 16},  {3, 48 - 16}, {2, 32 - 16}, {1, 16 - 16}, {0, 0 - 16},
};

namespace {

// Counts from bit 15 down, so 0x8000 gives 0 and 0x0100 gives 7. Zero gives 16, which is beyond
// the twelve selectors, so callers must not index with that result.
constexpr int LeadingZeros16(uint32_t v) {
    int n = 0;
    for (uint32_t bit = 0x8000; bit != 0 && (v & bit) == 0; bit >>= 1) ++n;
    return n;
}

// Enters a code of `length` bits at every index whose next 16 bits begin with it.
constexpr void Enter(std::array<uint32_t, kCoefficientTableSize>& table, uint32_t bits, int length,
                     uint32_t entry) {
    // The code moves to the top of a 16-bit window; first has zeros after it and last has ones.
    // For 011 (run 1 level 1) that is 0x6000 to 0x7FFF.
    const uint32_t first = bits << (16 - length);
    const uint32_t last = first | ((1u << (16 - length)) - 1);
    // One selector serves the whole range, because each code contains a one and the bits after it
    // cannot change the leading zeros.
    const CoefficientSelector s = kCoefficientSelectors[LeadingZeros16(first)];
    // With shift 12 and bias 144, 011 fills indices 150 and 151. No code may be longer than 16 -
    // shift bits for its selector, or two codes would share an index and the later one would win.
    for (uint32_t i = (first >> s.shift) + s.bias; i <= (last >> s.shift) + s.bias; ++i) {
        table[i] = entry;
    }
}

constexpr std::array<uint32_t, kCoefficientTableSize> BuildTable() {
    std::array<uint32_t, kCoefficientTableSize> table{};
    // End of block and escape are entered with their bare length, since no sign bit follows them.
    Enter(table, kEobBits, kEobLength, MakeEntry(kRunEob, 0, kEobLength));
    Enter(table, kEscapeBits, kEscapeLength, MakeEntry(kRunEscape, 0, kEscapeLength));
    for (const CoefficientCode& c : kCoefficientCodes) {
        // The extra 1 is the sign bit, so a decoder consumes code and sign in one step; the entry
        // itself does not hold the sign.
        Enter(table, c.bits, c.length, MakeEntry(c.run, c.level, c.length + 1u));
    }
    return table;
}

// Zero can stand for an unfilled index because every entry made by BuildTable has a length of at
// least 2 in its low byte.
constexpr bool EveryIndexFilled(const std::array<uint32_t, kCoefficientTableSize>& table) {
    for (uint32_t e : table) {
        if (e == 0) return false;
    }
    return true;
}

// Sum over all codes of the 16-bit patterns each one covers; with every index filled,
// a sum of exactly 65536 - 16 (all patterns but twelve leading zeros) means no two codes
// overlap.
constexpr uint32_t CoveredPatterns() {
    // A code of n bits covers 2^(16 - n) patterns: end of block takes 16384, escape 1024 and a
    // 16-bit code just one.
    uint32_t n = (1u << (16 - kEobLength)) + (1u << (16 - kEscapeLength));
    for (const CoefficientCode& c : kCoefficientCodes) n += 1u << (16 - c.length);
    return n;
}
static_assert(CoveredPatterns() == 65536 - 16);

}  // namespace

// Must be complete before BuildShortTable runs, which reads it while compiling. The extern
// declaration in the header gives it external linkage; a constexpr variable would otherwise be
// private to this source.
constexpr std::array<uint32_t, kCoefficientTableSize> kCoefficientTable = BuildTable();
// The code is complete below twelve leading zeros: no pattern the decoder may meet is
// missing from the tables.
static_assert(EveryIndexFilled(kCoefficientTable));

namespace {

// Packs without masking, so the arguments must fit their fields; ShortCodesFit proves it for the
// codes. Run 0 level 2 with length 5 becomes 5 + (2 << 9) = 1029.
constexpr uint16_t ShortEntry(uint32_t length, uint32_t run, uint32_t level, bool rare) {
    return uint16_t(length | run << 4 | level << 9 | (rare ? kShortRare : 0));
}

constexpr std::array<uint16_t, 1u << kShortBits> BuildShortTable() {
    std::array<uint16_t, 1u << kShortBits> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        // The four low bits of the window are unknown and set to zero. They cannot alter the
        // entry, since a code with fewer than eight leading zeros is at most 12 bits long.
        const uint32_t next16 = i << (16 - kShortBits);
        // True for indices 0 to 15 only. Index 0 has 16 leading zeros and must leave here, before
        // the selector array is read.
        if (LeadingZeros16(next16) >= 8) {
            // Length 0 is no bit count: the reader has to go to the sub-tables for these.
            table[i] = ShortEntry(0, kShortLong, 0, true);
            continue;
        }
        const CoefficientSelector s = kCoefficientSelectors[LeadingZeros16(next16)];
        const uint32_t e = kCoefficientTable[(next16 >> s.shift) + s.bias];
        // The run markers 64 and 65 do not fit five bits, so they are replaced by small values
        // that mean something else only because the rare bit is set.
        if (EntryRun(e) == kRunEob) {
            table[i] = ShortEntry(kEobLength, kShortEob, 0, true);
        } else if (EntryRun(e) == kRunEscape) {
            table[i] = ShortEntry(kEscapeLength, kShortEscape, 0, true);
        } else {
            table[i] = ShortEntry(EntryLength(e), EntryRun(e), EntryLevel(e), false);
        }
    }
    return table;
}

// Codes below eight leading zeros fit the index, sign included, and the fields fit.
constexpr bool ShortCodesFit() {
    for (const CoefficientCode& c : kCoefficientCodes) {
        const bool isShort = LeadingZeros16(uint32_t(c.bits) << (16 - c.length)) < 8;
        // A 12-bit code fills the index completely; its sign is then the thirteenth bit, counted
        // in the length but not looked up. Hence the separate limits for index width and length
        // field.
        if (isShort && (c.length > kShortBits || c.length + 1 > 15 || c.run > 31 || c.level > 63)) {
            return false;
        }
    }
    return true;
}
static_assert(ShortCodesFit());

}  // namespace

// 4096 entries of two bytes, 8 KB in all.
constexpr std::array<uint16_t, 1u << kShortBits> kShortCoefficientTable = BuildShortTable();

namespace {

// The run/level codes that lie wholly in the index's bits, one after another, and an end of
// block after them; stops before anything rare. Zero bits past the index's own cannot
// change a code that ends within them (no code is a prefix of another).
constexpr std::array<uint16_t, 1u << kSkipBits> BuildSkipTable() {
    std::array<uint16_t, 1u << kSkipBits> table{};
    for (uint32_t i = 0; i < table.size(); ++i) {
        uint32_t used = 0, advance = 0;
        bool eob = false;
        while (kSkipBits - used >= 2) {
            const uint32_t rest = (i << used) & ((1u << kSkipBits) - 1);
            const uint32_t e = kShortCoefficientTable[rest >> (kSkipBits - kShortBits)];
            if (e & kShortRare) {
                if (ShortRun(e) == kShortEob) {
                    used += kEobLength;
                    eob = true;
                }
                break;
            }
            if (ShortLength(e) > kSkipBits - used || advance + ShortRun(e) + 1 > kSkipAdvanceMax)
                break;
            used += ShortLength(e);
            advance += ShortRun(e) + 1;
        }
        table[i] = uint16_t(used | advance << 4 | (eob ? kSkipEob : 0));
    }
    return table;
}

}  // namespace

// The bits taken must fit their four bits of the entry.
static_assert(kSkipBits <= 15);
constexpr std::array<uint16_t, 1u << kSkipBits> kSkipCoefficientTable = BuildSkipTable();

// Linear search over the list, with level as a magnitude: a negative level or level 0 matches no
// row and gives nullptr. The result points into the constant list and must not be freed.
const CoefficientCode* FindCoefficientCode(int run, int level) {
    for (const CoefficientCode& c : kCoefficientCodes) {
        if (c.run == run && c.level == level) return &c;
    }
    return nullptr;
}

}  // namespace quorvan
