#pragma once
// The AC coefficient code of the pictures: MPEG-1's dct_coeff_next code (10 end of block,
// 11 + sign run 0 level 1, 000001 escape, and the run/level codes, each followed by a sign
// bit), decoded through eight small tables chosen by the leading zeros of the next 16 bits.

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

// Decoding entries: bits 0-7 run (kRunEob, kRunEscape or 0-31), bits 8-15 level,
// bits 16-23 the bits to consume: code plus sign for run/level codes, the code alone for
// end of block and escape.
constexpr uint32_t kRunEob = 64;
constexpr uint32_t kRunEscape = 65;
constexpr uint32_t EntryRun(uint32_t e) {
    return e & 0xFF;
}
constexpr uint32_t EntryLevel(uint32_t e) {
    return (e >> 8) & 0xFF;
}
constexpr uint32_t EntryLength(uint32_t e) {
    return e >> 16;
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

}  // namespace quorvan
