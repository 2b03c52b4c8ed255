// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing side of the picture bitstream: an MSB-first bit writer that knows how many zero
// bits it has just written (to keep start codes out of coded data), and MPEG-1's
// dct_coeff_next code for run/level pairs with its escape.

#include <cstddef>
#include <cstdint>

namespace quorvan {

class BitWriter {
  public:
    BitWriter() = default;
    BitWriter(uint8_t* buffer, size_t capacity) { Reset(buffer, capacity); }
    void Reset(uint8_t* buffer, size_t capacity);

    // The low `bits` bits of value (1-32), most significant first.
    void Put(uint32_t value, int bits);
    // Zero bits up to the next byte boundary.
    void AlignZero();

    uint64_t BitCount() const { return m_bytes * 8 + static_cast<uint64_t>(m_pending); }
    // Whole bytes written so far (all of them after AlignZero).
    size_t ByteCount() const { return m_bytes; }
    bool ByteAligned() const { return m_pending == 0; }
    // Consecutive zero bits at the end of everything written.
    int ZeroRun() const { return m_zeroRun; }
    // More bytes were written than the buffer holds; the excess was dropped.
    bool Overflowed() const { return m_bytes > m_capacity; }

  private:
    uint8_t* m_buffer = nullptr;
    size_t m_capacity = 0;
    size_t m_bytes = 0;
    uint64_t m_acc = 0;  // pending bits, right-aligned
    int m_pending = 0;   // 0-7 between calls
    int m_zeroRun = 0;
};

// A code without its sign bit: `length` bits right-aligned in `bits`; length 0 = no code.
struct RunLevelCode {
    uint16_t bits = 0;
    uint8_t length = 0;
};

// One row of the run/level table, for whoever needs to walk it.
struct RunLevelEntry {
    uint8_t run;
    uint8_t level;
    RunLevelCode code;
};
constexpr int kRunLevelEntryCount = 111;
extern const RunLevelEntry kRunLevelEntries[kRunLevelEntryCount];

constexpr RunLevelCode kEndOfBlockCode{0x2, 2};  // 10
constexpr RunLevelCode kEscapeCode{0x1, 6};      // 000001
constexpr int kMaxEscapeLevel = 255;

// Table code of run (0-63) and level magnitude (1-255); length 0 when it must be escaped.
RunLevelCode LookupRunLevel(int run, int level);

// Writes one run/level pair, level signed and 1 <= |level| <= 255: the table code and its
// sign bit (1 = negative), or the escape with a 6-bit run and the 8- or 16-bit level.
void PutRunLevel(BitWriter& writer, int run, int level);
// Number of bits PutRunLevel writes for the pair.
int RunLevelBits(int run, int level);
// Zero bits at the start of what PutRunLevel writes for the pair.
int RunLevelLeadingZeros(int run, int level);

// Start codes are 00 00 01 on a byte boundary: a run of this many zero bits could hold
// one at some alignment, so coded data must stay below it.
constexpr int kStartCodeZeroRun = 23;
// Longest zero run an 8-bit DC value makes between `before` zero bits already written and
// a code that follows with `after` leading zeros.
int LongestZeroRunAroundDc(int before, int dc, int after);
// dc itself, or its neighbour when dc would complete kStartCodeZeroRun zero bits. Only a
// DC of 0 can: every code holds a one within 12 bits and the headers are short.
int SafeDc(int dc, int before, int after);

// Zigzag scan (scan position to natural index, 8 * row + column) and the default intra
// weighting matrix in natural order; the encoder's own copies.
}  // namespace quorvan
