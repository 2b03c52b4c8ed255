// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/coefficient_encode.h"

#include <algorithm>
#include <bit>

namespace quorvan {

// Packs MPEG-1 run/level pairs into bytes, most significant bit first, and sizes them without
// writing. PutRunLevel, RunLevelBits and RunLevelLeadingZeros share one lookup built from
// kRunLevelEntries; a length of 0 there sends all three to the escape, so their branches must stay
// in step. The writer holds up to seven bits between calls, so the last byte reaches the buffer
// only after AlignZero. Its count of trailing zeros and the two DC helpers serve to keep zero runs
// below kStartCodeZeroRun.
void BitWriter::Reset(uint8_t* buffer, size_t capacity) {
    m_buffer = buffer;
    // A null buffer gets capacity 0, so Put stores nothing yet still counts bytes.
    m_capacity = buffer ? capacity : 0;
    m_bytes = 0;
    m_acc = 0;
    m_pending = 0;
    m_zeroRun = 0;
}

void BitWriter::Put(uint32_t value, int bits) {
    // Shifting a 32-bit one by 32 is undefined, so full-width values skip the mask. Stray high
    // bits left in v would overwrite bits already pending.
    const uint64_t v = bits >= 32 ? value : value & ((uint32_t{1} << bits) - 1);
    // An all-zero value extends the current run; any one bit ends it, leaving just the zeros below
    // the lowest one. Putting 0b1000 in 4 bits sets the run to 3.
    if (v == 0)
        m_zeroRun += bits;
    else
        m_zeroRun = std::countr_zero(v);
    // At most 7 pending bits plus 32 new ones make 39, well within the 64-bit accumulator.
    m_acc = (m_acc << bits) | v;
    m_pending += bits;
    while (m_pending >= 8) {
        m_pending -= 8;
        // The count goes up even when the byte is dropped, which is how Overflowed notices and how
        // the needed size can be read afterwards.
        if (m_bytes < m_capacity) m_buffer[m_bytes] = static_cast<uint8_t>(m_acc >> m_pending);
        ++m_bytes;
    }
    m_acc &= (uint64_t{1} << m_pending) - 1;
}

// Padding goes through Put, so it lengthens ZeroRun: with 5 bits pending, three zeros are added.
// Already aligned output is left alone.
void BitWriter::AlignZero() {
    if (m_pending) Put(0, 8 - m_pending);
}

namespace {

// Code bits from their written form, so the table reads like the published one.
constexpr RunLevelCode Code(const char* text) {
    // Starts at bits 0, length 0, and shifts in one digit per character: "0100" gives bits 4,
    // length 4. The length keeps the leading zeros that the number alone would lose; 16 digits is
    // the most that bits can hold.
    RunLevelCode c;
    for (; *text; ++text) {
        c.bits = static_cast<uint16_t>((c.bits << 1) | (*text == '1'));
        ++c.length;
    }
    return c;
}

}  // namespace

// dct_coeff_next of MPEG-1 (run 0 level 1 as "11", the form used after the first
// coefficient; the pictures code DC on its own, so every AC code takes this form).
const RunLevelEntry kRunLevelEntries[kRunLevelEntryCount] = {
    {0, 1, Code("11")},
    {1, 1, Code("011")},
    {0, 2, Code("0100")},
    {2, 1, Code("0101")},
    {0, 3, Code("00101")},
    {3, 1, Code("00111")},
    {4, 1, Code("00110")},
    {1, 2, Code("000110")},
    {5, 1, Code("000111")},
    {6, 1, Code("000101")},
    {7, 1, Code("000100")},
    {0, 4, Code("0000110")},
    {2, 2, Code("0000100")},
    {8, 1, Code("0000111")},
    {9, 1, Code("0000101")},
    {0, 5, Code("00100110")},
    {0, 6, Code("00100001")},
    {1, 3, Code("00100101")},
    {3, 2, Code("00100100")},
    {10, 1, Code("00100111")},
    {11, 1, Code("00100011")},
    {12, 1, Code("00100010")},
    {13, 1, Code("00100000")},
    {0, 7, Code("0000001010")},
    {1, 4, Code("0000001100")},
    {2, 3, Code("0000001011")},
    {4, 2, Code("0000001111")},
    {5, 2, Code("0000001001")},
    {14, 1, Code("0000001110")},
    {15, 1, Code("0000001101")},
    {16, 1, Code("0000001000")},
    {0, 8, Code("000000011101")},
    {0, 9, Code("000000011000")},
    {0, 10, Code("000000010011")},
    {0, 11, Code("000000010000")},
    {1, 5, Code("000000011011")},
    {2, 4, Code("000000010100")},
    {3, 3, Code("000000011100")},
    {4, 3, Code("000000010010")},
    {6, 2, Code("000000011110")},
    {7, 2, Code("000000010101")},
    {8, 2, Code("000000010001")},
    {17, 1, Code("000000011111")},
    {18, 1, Code("000000011010")},
    {19, 1, Code("000000011001")},
    {20, 1, Code("000000010111")},
    {21, 1, Code("000000010110")},
    {0, 12, Code("0000000011010")},
    {0, 13, Code("0000000011001")},
    {0, 14, Code("0000000011000")},
    {0, 15, Code("0000000010111")},
    {1, 6, Code("0000000010110")},
    {1, 7, Code("0000000010101")},
    {2, 5, Code("0000000010100")},
    {3, 4, Code("0000000010011")},
    {5, 3, Code("0000000010010")},
    {9, 2, Code("0000000010001")},
    {10, 2, Code("0000000010000")},
    {22, 1, Code("0000000011111")},
    {23, 1, Code("0000000011110")},
    {24, 1, Code("0000000011101")},
    {25, 1, Code("0000000011100")},
    {26, 1, Code("0000000011011")},
    {0, 16, Code("00000000011111")},
    {0, 17, Code("00000000011110")},
    {0, 18, Code("00000000011101")},
    {0, 19, Code("00000000011100")},
    {0, 20, Code("00000000011011")},
    {0, 21, Code("00000000011010")},
    {0, 22, Code("00000000011001")},
    {0, 23, Code("00000000011000")},
    {0, 24, Code("00000000010111")},
    {0, 25, Code("00000000010110")},
    {0, 26, Code("00000000010101")},
    {0, 27, Code("00000000010100")},
    {0, 28, Code("00000000010011")},
    {0, 29, Code("00000000010010")},
    {0, 30, Code("00000000010001")},
    {0, 31, Code("00000000010000")},
    {0, 32, Code("000000000011000")},
    {0, 33, Code("000000000010111")},
    {0, 34, Code("000000000010110")},
    {0, 35, Code("000000000010101")},
    {0, 36, Code("000000000010100")},
    {0, 37, Code("000000000010011")},
    {0, 38, Code("000000000010010")},
    {0, 39, Code("000000000010001")},
    {0, 40, Code("000000000010000")},
    {1, 8, Code("000000000011111")},
    {1, 9, Code("000000000011110")},
    {1, 10, Code("000000000011101")},
    {1, 11, Code("000000000011100")},
    {1, 12, Code("000000000011011")},
    {1, 13, Code("000000000011010")},
    {1, 14, Code("000000000011001")},
    {1, 15, Code("0000000000010011")},
    {1, 16, Code("0000000000010010")},
    {1, 17, Code("0000000000010001")},
    {1, 18, Code("0000000000010000")},
    {6, 3, Code("0000000000010100")},
    {11, 2, Code("0000000000011010")},
    {12, 2, Code("0000000000011001")},
    {13, 2, Code("0000000000011000")},
    {14, 2, Code("0000000000010111")},
    {15, 2, Code("0000000000010110")},
    {16, 2, Code("0000000000010101")},
    {27, 1, Code("0000000000011111")},
    {28, 1, Code("0000000000011110")},
    {29, 1, Code("0000000000011101")},
    {30, 1, Code("0000000000011100")},
    {31, 1, Code("0000000000011011")},
};

namespace {

// Direct lookup by run and level; the table's runs stop at 31 and levels at 40.
constexpr int kTableRuns = 32;
// Level 0 has a column that stays empty, so a level indexes directly without subtracting one.
constexpr int kTableLevels = 41;

// Pairs absent from kRunLevelEntries keep the zero-initialised code, whose length 0 means "escape
// it".
struct RunLevelIndex {
    RunLevelCode codes[kTableRuns][kTableLevels] = {};
    RunLevelIndex() {
        for (const RunLevelEntry& e : kRunLevelEntries) codes[e.run][e.level] = e.code;
    }
};

// Built on the first call; the language makes that initialisation thread-safe.
const RunLevelIndex& Index() {
    static const RunLevelIndex index;
    return index;
}

}  // namespace

// Out-of-range pairs get the same empty code as unlisted ones, so runs 32-63 and levels above 40
// go to the escape without a separate test by the callers.
RunLevelCode LookupRunLevel(int run, int level) {
    if (run < 0 || run >= kTableRuns || level < 1 || level >= kTableLevels) return {};
    return Index().codes[run][level];
}

void PutRunLevel(BitWriter& writer, int run, int level) {
    const int magnitude = level < 0 ? -level : level;
    const RunLevelCode code = LookupRunLevel(run, magnitude);
    if (code.length) {
        // The sign follows the code as its last bit: run 0, level -1 turns 11 into 111, three
        // bits.
        writer.Put((uint32_t{code.bits} << 1) | (level < 0), code.length + 1);
        return;
    }
    writer.Put(kEscapeCode.bits, kEscapeCode.length);
    writer.Put(static_cast<uint32_t>(run), 6);
    // Magnitudes 1-127 never produce the bytes 0x00 or 0x80, which leaves those two free to
    // announce the 16-bit form.
    if (magnitude < 128) {
        // One byte, two's complement: 0x01-0x7F positive, 0x81-0xFF negative.
        writer.Put(static_cast<uint32_t>(level) & 0xFF, 8);
    } else if (level > 0) {
        writer.Put(static_cast<uint32_t>(magnitude), 16);  // 0x00, then the magnitude
    } else {
        // 0x80, then the low byte of the negative level: -200 gives 0x8038 and -255 gives 0x8001.
        writer.Put(0x8000u | static_cast<uint32_t>((256 - magnitude) & 0xFF), 16);
    }
}

// Either the code plus its sign, or 6 + 6 + 8 = 20 bits, or 28 for magnitudes from 128.
int RunLevelBits(int run, int level) {
    const int magnitude = level < 0 ? -level : level;
    const RunLevelCode code = LookupRunLevel(run, magnitude);
    if (code.length) return code.length + 1;
    return kEscapeCode.length + 6 + (magnitude < 128 ? 8 : 16);
}

// The sign bit comes after a one, so it never adds to the count. 00100110 has length 8 and bit
// width 6, giving 2; the escape 000001 gives 5.
int RunLevelLeadingZeros(int run, int level) {
    const int magnitude = level < 0 ? -level : level;
    const RunLevelCode code = LookupRunLevel(run, magnitude);
    if (code.length) return code.length - std::bit_width(unsigned{code.bits});
    return kEscapeCode.length - 1;
}

// Expects dc in 0-255. A zero dc joins both neighbours into one run; otherwise its ones split
// them, so 0x10 yields the larger of before + 3 and 4 + after. Zeros between two ones of dc are
// not counted: there are at most six, far below the limit.
int LongestZeroRunAroundDc(int before, int dc, int after) {
    if (dc == 0) return before + 8 + after;
    const int leading = 8 - std::bit_width(static_cast<unsigned>(dc));
    const int trailing = std::countr_zero(static_cast<unsigned>(dc));
    return std::max(before + leading, trailing + after);
}

// With before 4 and after 11, a dc of 0 makes 23 zeros and becomes 1, which cuts the longest run
// to 11.
int SafeDc(int dc, int before, int after) {
    if (LongestZeroRunAroundDc(before, dc, after) < kStartCodeZeroRun) return dc;
    // 255 steps down because 256 would not fit the 8-bit field.
    return dc < 255 ? dc + 1 : dc - 1;
}

}  // namespace quorvan
