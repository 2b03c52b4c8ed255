// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The AC coefficient code of the pictures: MPEG-1's dct_coeff_next code (10 end of block,
// 11 + sign run 0 level 1, 000001 escape, and the run/level codes, each followed by a sign
// bit), decoded through eight small tables chosen by the leading zeros of the next 16 bits,
// with a 12-bit first-level table in front that settles all but the longest codes at once.

#include <array>
#include <cstdint>

namespace quorvan {

// One run/level code without its sign bit: `length` bits, right-aligned in `bits`.
struct CoefficientCode {
    uint8_t run;
    uint8_t level;
    uint8_t length;
    uint16_t bits;
};
constexpr int kCoefficientCodeCount = 111;
extern const CoefficientCode kCoefficientCodes[kCoefficientCodeCount];

constexpr uint32_t kEobBits = 0x2;  // 10
constexpr int kEobLength = 2;
constexpr uint32_t kEscapeBits = 0x1;  // 000001
constexpr int kEscapeLength = 6;

// nullptr when run/level has no code of its own (the writer escapes it).
const CoefficientCode* FindCoefficientCode(int run, int level);

// Decoding entries: bits 0-7 the bits to consume (code plus sign for run/level codes, the
// code alone for end of block and escape), bits 8-15 run (kRunEob, kRunEscape or 0-31),
// bits 16-23 level. The length sits lowest so that a shift by the entry needs no mask.
constexpr uint32_t kRunEob = 64;
constexpr uint32_t kRunEscape = 65;
constexpr uint32_t MakeEntry(uint32_t run, uint32_t level, uint32_t length) {
    return length | run << 8 | level << 16;
}
constexpr uint32_t EntryLength(uint32_t e) {
    return e & 0xFF;
}
constexpr uint32_t EntryRun(uint32_t e) {
    return (e >> 8) & 0xFF;
}
constexpr uint32_t EntryLevel(uint32_t e) {
    return (e >> 16) & 0xFF;
}

// Sub-table selection by leading zeros of the next 16 bits (0-11): the index into
// kCoefficientTable is (next16 >> shift) + bias.
struct CoefficientSelector {
    uint8_t shift;
    int16_t bias;
};
constexpr int kCoefficientTableSize = 160;  // 16 * 5 + 8 + 60 + 12
extern const CoefficientSelector kCoefficientSelectors[12];
extern const std::array<uint32_t, kCoefficientTableSize> kCoefficientTable;

// next16: the next 16 bits of the stream, MSB first; at least one of the first 12 is set.
inline uint32_t LookupCoefficient(uint32_t next16) {
    const CoefficientSelector s = kCoefficientSelectors[__builtin_clz(next16) - 16];
    return kCoefficientTable[(next16 >> s.shift) + s.bias];
}

// First-level table in front of the sub-tables, indexed by the next 12 bits: every code
// with fewer than eight leading zeros (all but the rare long ones) has at most 12 bits, so
// one look-up gives its entry. 16-bit entries, to stay small in the cache: bits 0-3 the
// bits to consume (sign included), 4-8 run, 9-14 level; bit 15 marks end of block, escape
// and long codes (which take the sub-tables), told apart by the run field.
constexpr int kShortBits = 12;
constexpr uint32_t kShortRare = 0x8000;
constexpr uint32_t kShortEob = 0;
constexpr uint32_t kShortEscape = 1;
constexpr uint32_t kShortLong = 2;
constexpr uint32_t ShortLength(uint32_t e) {
    return e & 15;
}
constexpr uint32_t ShortRun(uint32_t e) {
    return (e >> 4) & 31;
}
constexpr uint32_t ShortLevel(uint32_t e) {
    return (e >> 9) & 63;
}
extern const std::array<uint16_t, 1u << kShortBits> kShortCoefficientTable;

// For walking blocks without their values: by the next 14 bits, the codes that the short
// table settles one after another within them, taken at once. Bits 0-3 the bits they take
// (0: the first is rare, look it up singly), 4-10 the scan positions they advance (run + 1
// each), and kSkipEob when an end of block follows them (its bits included).
constexpr int kSkipBits = 14;  // 32 KiB of table
constexpr uint32_t kSkipEob = 0x800;
constexpr uint32_t kSkipAdvanceMax = 127;
constexpr uint32_t SkipLength(uint32_t e) {
    return e & 15;
}
constexpr uint32_t SkipAdvance(uint32_t e) {
    return (e >> 4) & 127;
}
extern const std::array<uint16_t, 1u << kSkipBits> kSkipCoefficientTable;

}  // namespace quorvan
