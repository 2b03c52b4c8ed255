// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/video_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "codec/coefficient_code.h"
#include "codec/coefficient_encode.h"
#include "codec/forward_dct.h"
#include "codec/intra_tables.h"
#include "codec/video_decoder.h"
#include "frame/frame_model.h"
#include "support/test_pictures.h"

namespace quorvan {
namespace {

using test::MakeTestPicture;
using test::TestScene;

// Pictures are 40 macroblocks of 16 samples wide, which is where the 40 in the slice reader and in
// the macroblock counts comes from.
constexpr int kW = 640;

// One luma plane plus two chroma planes of a quarter its size: 640 * 224 * 3 / 2 = 215040 bytes,
// or 261120 for 272 lines. Comparisons of decoder output stop at this length because the decoder's
// buffer has a fixed size that does not depend on the height.
size_t PictureSize(int height) {
    return static_cast<size_t>(kW) * height * 3 / 2;
}

// Renders the first count bits as text, the high bit of each byte first, so {0xC0} with count 3
// gives "110". The count must not exceed eight times the vector's size, since nothing here checks
// it.
std::string Bits(const std::vector<uint8_t>& bytes, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
    return s;
}

// ---------------------------------------------------------------------------------------
// Bit writer

TEST(BitWriter, WritesMostSignificantBitFirstAndPadsWithZeros) {
    // The 0xEE fill makes a byte that the writer never touched recognisable afterwards.
    std::vector<uint8_t> buf(8, 0xEE);
    BitWriter w(buf.data(), buf.size());
    w.Put(0x5, 3);       // 101
    w.Put(0x1FF, 9);     // 111111111
    // The first two writes end at bit 12, so this one starts in the middle of byte 1: its top
    // nibble A completes 0xFA, and BC and DE fill the next two bytes up to bit 32.
    w.Put(0xABCDE, 20);  // crosses three bytes
    EXPECT_EQ(w.BitCount(), 32u);
    EXPECT_TRUE(w.ByteAligned());
    w.Put(1, 1);
    EXPECT_FALSE(w.ByteAligned());
    w.AlignZero();
    // 33 bits were written, and the padding rounds them up to 40, hence five bytes.
    ASSERT_EQ(w.ByteCount(), 5u);
    // 101 111111111 10101011110011011110 1 0000000
    EXPECT_EQ(buf[0], 0xBF);
    EXPECT_EQ(buf[1], 0xFA);
    EXPECT_EQ(buf[2], 0xBC);
    EXPECT_EQ(buf[3], 0xDE);
    EXPECT_EQ(buf[4], 0x80);
    EXPECT_EQ(buf[5], 0xEE);  // untouched
}

TEST(BitWriter, TracksTheTrailingZeroRunAcrossWrites) {
    std::vector<uint8_t> buf(16);
    BitWriter w(buf.data(), buf.size());
    EXPECT_EQ(w.ZeroRun(), 0);
    w.Put(0x1, 24);  // 23 zeros, then a one
    EXPECT_EQ(w.ZeroRun(), 0);
    w.Put(0x8, 4);  // 1000
    EXPECT_EQ(w.ZeroRun(), 3);
    // A write of nothing but zeros has to extend the run left by the previous write, 3 + 6 = 9,
    // rather than restart it. Runs that cross field boundaries are the ones that matter for start
    // codes.
    w.Put(0, 6);
    EXPECT_EQ(w.ZeroRun(), 9);
    w.Put(0x2, 2);  // 10
    EXPECT_EQ(w.ZeroRun(), 1);
    w.AlignZero();
    EXPECT_EQ(w.ZeroRun(), 1 + 4);  // 36 bits written, 4 of padding
}

TEST(BitWriter, ReportsOverflowWithoutWritingPastTheBuffer) {
    std::vector<uint8_t> buf(4, 0xEE);
    // The writer is told of 2 bytes while the vector holds 4, so a write past the limit would land
    // in memory the test owns and can inspect.
    BitWriter w(buf.data(), 2);
    w.Put(0xFFFFFF, 24);
    EXPECT_TRUE(w.Overflowed());
    // The count goes on past the capacity: it reports the 3 bytes asked for, not the 2 that fit. A
    // caller therefore has to consult Overflowed() before using the count as a length of valid
    // data.
    EXPECT_EQ(w.ByteCount(), 3u);
    EXPECT_EQ(buf[2], 0xEE);
}

// ---------------------------------------------------------------------------------------
// Coefficient code

TEST(RunLevelWriter, TableIsAPrefixCodeFillingAllButTheTwelveZeroPrefix) {
    // End of block and escape share the code space with the table entries, so they must take part
    // in both the sum and the prefix check.
    std::vector<RunLevelCode> codes = {kEndOfBlockCode, kEscapeCode};
    for (const RunLevelEntry& e : kRunLevelEntries) codes.push_back(e.code);
    // Kraft sum (a run/level code and its two sign bits fill the space of the code): 1 - 2^-12
    // exactly, so the code is complete except for the twelve-zero prefix the decoder refuses.
    double sum = 0;
    // The length of a table entry excludes its sign bit. Each term is a power of two that a double
    // holds exactly, so the sum has no rounding error to allow for.
    for (const RunLevelCode& c : codes) sum += std::ldexp(1.0, -c.length);
    EXPECT_DOUBLE_EQ(sum, 1.0 - std::ldexp(1.0, -12));
    // No code is the beginning of another.
    for (size_t i = 0; i < codes.size(); ++i)
        for (size_t j = 0; j < codes.size(); ++j) {
            // Pairs of equal length are still compared, with a shift of 0, so duplicate codes fail
            // too. For 11 against 011 the longer code is shifted by one to 01, which differs from
            // 11, so neither starts the other.
            if (i == j || codes[i].length > codes[j].length) continue;
            const int shift = codes[j].length - codes[i].length;
            EXPECT_NE(codes[j].bits >> shift, codes[i].bits) << i << " prefixes " << j;
        }
    // Every code has a one within its first 12 bits.
    for (const RunLevelCode& c : codes) EXPECT_LE(c.length - std::bit_width(unsigned{c.bits}), 11);
}

TEST(RunLevelWriter, EveryRunLevelPairHasOneEntryAndMatchesTheDecodersTable) {
    std::map<std::pair<int, int>, int> seen;
    // A repeated pair would raise a count instead of adding a key, leaving the map smaller than
    // the table.
    for (const RunLevelEntry& e : kRunLevelEntries) ++seen[{e.run, e.level}];
    EXPECT_EQ(seen.size(), static_cast<size_t>(kRunLevelEntryCount));
    // Runs 0 to 63 and magnitudes 1 to 255 are what an escape can carry, so the comparison covers
    // pairs with a table code as well as those without one.
    for (int run = 0; run < 64; ++run)
        for (int level = 1; level <= 255; ++level) {
            const RunLevelCode mine = LookupRunLevel(run, level);
            const CoefficientCode* theirs = FindCoefficientCode(run, level);
            // The two sides express "no table code" differently: the encoder's lookup returns
            // length 0, the decoder's a null pointer. They must agree on this first, because a
            // pair the encoder escapes needlessly or fails to escape shows up here and not in the
            // code bits.
            ASSERT_EQ(mine.length != 0, theirs != nullptr) << run << "/" << level;
            if (!theirs) continue;
            EXPECT_EQ(mine.length, theirs->length) << run << "/" << level;
            EXPECT_EQ(mine.bits, theirs->bits) << run << "/" << level;
        }
}

TEST(RunLevelWriter, WritesTableCodesWithSignAndEscapesTheRest) {
    struct Case {
        int run, level;
        const char* bits;
    };
    // In the table codes the last character is the sign, 0 for positive and 1 for negative, so {0,
    // 1} and {0, -1} differ only there. Level 40 is the last with a table code at run 0 and 41 is
    // the first escape. A short escape takes 6 + 6 + 8 = 20 bits and a long one 28.
    const Case cases[] = {
        {0, 1, "110"},
        {0, -1, "111"},
        {1, 1, "0110"},
        {0, 2, "01000"},
        {13, -1, "001000001"},
        {0, 40, "0000000000100000"},
        {31, -1, "00000000000110111"},
        // Escape: 000001, 6-bit run, then the level in 8 bits (two's complement) or, for
        // magnitudes 128-255, 0x00 + magnitude / 0x80 + (256 - magnitude).
        {0, 41,
         "000001"
         "000000"
         "00101001"},
        {0, -41,
         "000001"
         "000000"
         "11010111"},
        {32, 1,
         "000001"
         "100000"
         "00000001"},
        {63, -127,
         "000001"
         "111111"
         "10000001"},
        {2, 128,
         "000001"
         "000010"
         "00000000"
         "10000000"},
        {2, -128,
         "000001"
         "000010"
         "10000000"
         "10000000"},
        {5, 200,
         "000001"
         "000101"
         "00000000"
         "11001000"},
        {5, -200,
         "000001"
         "000101"
         "10000000"
         "00111000"},
        {0, 255,
         "000001"
         "000000"
         "00000000"
         "11111111"},
        {0, -255,
         "000001"
         "000000"
         "10000000"
         "00000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.run) + "/" + std::to_string(c.level));
        std::vector<uint8_t> buf(8);
        BitWriter w(buf.data(), buf.size());
        PutRunLevel(w, c.run, c.level);
        // The length is taken before the alignment, which would otherwise add padding bits to it.
        const int n = static_cast<int>(w.BitCount());
        w.AlignZero();
        EXPECT_EQ(Bits(buf, n), c.bits);
        EXPECT_EQ(RunLevelBits(c.run, c.level), n);
        // The index of the first '1' equals the number of zeros before it: 10 for {0, 40} and 5
        // for any escape. SafeDc depends on such counts to know what can follow a DC value.
        EXPECT_EQ(RunLevelLeadingZeros(c.run, c.level),
                  static_cast<int>(std::string(c.bits).find('1')));
    }
}

TEST(RunLevelWriter, ScanAndWeightTablesAreTheZigzagAndIntraMatrix) {
    // Zigzag: walk the anti-diagonals, alternating direction, starting to the right.
    int expected[64], p = 0;
    // An 8x8 block has 15 anti-diagonals, on each of which row plus column equals d.
    for (int d = 0; d < 15; ++d)
        for (int i = 0; i <= d; ++i) {
            // Even diagonals run up-right. The first three give 0, then 1 and 8, then 16, 9 and 2.
            const int r = d % 2 ? i : d - i;  // odd diagonals run down-left
            const int c = d - r;
            // From d = 8 on, the ends of a diagonal lie outside the block and are skipped; they
            // use no scan position.
            if (r < 8 && c < 8) expected[p++] = 8 * r + c;
        }
    // This must hold before the comparison below, which reads all 64 elements of an array that was
    // not initialised.
    ASSERT_EQ(p, 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(kZigzag[i], expected[i]) << i;
    // The intra matrix grows along rows and columns and has its known corners (that it
    // agrees with the decoder's shows in the exact reconstructions of the round trips).
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int w = kIntraWeights[8 * r + c];
            if (c) {
                // Equal neighbours are allowed; only a decrease along a row or column fails.
                EXPECT_GE(w, kIntraWeights[8 * r + c - 1]);
            }
            if (r) {
                EXPECT_GE(w, kIntraWeights[8 * (r - 1) + c]);
            }
        }
    EXPECT_EQ(kIntraWeights[0], 8);
    EXPECT_EQ(kIntraWeights[1], 16);
    // The top right corner is 34 and the bottom left 27. As they differ, a table with rows and
    // columns swapped fails even though it would still pass the growth checks above.
    EXPECT_EQ(kIntraWeights[7], 34);
    EXPECT_EQ(kIntraWeights[56], 27);
    EXPECT_EQ(kIntraWeights[63], 83);
}

// ---------------------------------------------------------------------------------------
// Forward DCT

TEST(ForwardDct, MatchesTheDefiningSumAndScalesDcToEightTimesTheMean) {
    // The fixed seed makes each run test the same blocks.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 50; ++trial) {
        // Each row has four samples beyond the block. They are random as well, so a transform that
        // ignored the stride or read too far would give wrong sums.
        uint8_t block[8 * 12];  // stride 12
        for (uint8_t& b : block) b = static_cast<uint8_t>(rng() & 0xFF);
        if (trial == 0) std::fill(std::begin(block), std::end(block), 77);
        double out[64];
        ForwardDct8x8(block, 12, out);
        for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        sum += block[12 * y + x] *
                               std::cos((2 * x + 1) * u * std::numbers::pi / 16) *
                               std::cos((2 * y + 1) * v * std::numbers::pi / 16);
                // The factor for a zero frequency is 1/sqrt(2). For DC both apply, giving 1/2, and
                // with the division by 4 the sum is scaled by 1/8: 64 * 77 / 8 = 616, which is 8 *
                // 77.
                const double cu = u ? 1 : std::numbers::sqrt2 / 2,
                             cv = v ? 1 : std::numbers::sqrt2 / 2;
                // Coefficients are stored row by row with the vertical frequency v selecting the
                // row. Swapping u and v would go unnoticed on flat input, which is why the other
                // trials use noise.
                ASSERT_NEAR(out[8 * v + u], sum * cu * cv / 4, 1e-9)
                    << trial << " " << v << "," << u;
            }
        if (trial == 0) {
            EXPECT_NEAR(out[0], 8 * 77.0, 1e-9);
            for (int k = 1; k < 64; ++k) EXPECT_NEAR(out[k], 0, 1e-9);
        }
    }
}

// ---------------------------------------------------------------------------------------
// A reader of the pictures as the encoder must write them, strict about every bit: slices
// on byte boundaries in row order, macroblock fields, escapes in their canonical form,
// zero padding of less than a byte at the end of each slice.

struct ParsedSlice {
    // The row field is five unsigned bits, so -1 cannot be mistaken for a row that was read.
    int row = -1;
    std::vector<int> columns;    // coded macroblocks
    std::vector<int> codedLuma;  // the 4-bit field per coded macroblock (bit j = block j)
    // A full picture has six values per macroblock. In header mode the luma blocks that were not
    // coded are absent, so an index is only 6 * macroblock + block in a full picture.
    std::vector<int> dc;         // DC values in coding order
    // Stays false in full pictures, which have no increments, and in a slice whose last coded
    // macroblock is in column 39, where the row is complete without a marker.
    bool endMarker = false;      // increment 0 at the end
    int maxZeroRun = 0;          // in the coded bits after the slice's start code
};

// Reads bits from the high end of each byte within one slice. The limits are passed in bytes but
// kept in bits, and the end is exclusive.
class StrictReader {
  public:
    StrictReader(const uint8_t* data, size_t begin, size_t end)
        : m_data(data), m_pos(begin * 8), m_end(end * 8) {}
    // Reads up to 32 bits. At the end of the slice it sets a lasting overrun flag and returns the
    // bits gathered so far without shifting them into place, so the value means something only
    // while Overrun() is false. With n = 0 it returns 0, which the padding check needs when a
    // slice ends on a byte boundary.
    uint32_t Get(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_pos >= m_end) {
                m_overrun = true;
                return v;
            }
            const int bit = (m_data[m_pos / 8] >> (7 - m_pos % 8)) & 1;
            ++m_pos;
            v = v << 1 | static_cast<uint32_t>(bit);
            if (m_counting) {
                // The run is kept between calls, so zeros at the end of one field and the start of
                // the next count as one run.
                m_zeroRun = bit ? 0 : m_zeroRun + 1;
                m_maxZeroRun = std::max(m_maxZeroRun, m_zeroRun);
            }
        }
        return v;
    }
    // Called once the start code has been read; its own 23 zeros would otherwise be the longest
    // run of every slice.
    void StartCounting() { m_counting = true; }
    size_t BitsLeft() const { return m_pos < m_end ? m_end - m_pos : 0; }
    bool Overrun() const { return m_overrun; }
    int MaxZeroRun() const { return m_maxZeroRun; }

  private:
    const uint8_t* m_data;
    size_t m_pos, m_end;
    bool m_overrun = false, m_counting = false;
    int m_zeroRun = 0, m_maxZeroRun = 0;
};

// Reads one block; returns false (with a failure recorded) on anything malformed.
bool ReadBlock(StrictReader& r, std::vector<int>* dcs) {
    // DC is a plain 8-bit value, not a difference from the previous block, and comes before the
    // run/level codes.
    dcs->push_back(static_cast<int>(r.Get(8)));
    // Built on the first call and then shared. The key includes the length because the bits alone
    // are ambiguous: 11 and 011 both have the value 3.
    static const std::map<std::pair<int, int>, RunLevelEntry> byCode = [] {
        std::map<std::pair<int, int>, RunLevelEntry> m;
        for (const RunLevelEntry& e : kRunLevelEntries) m[{e.code.length, e.code.bits}] = e;
        return m;
    }();
    // Position 0 is the DC, so a first code with run 0 lands on position 1.
    int position = 0;
    for (;;) {
        int length = 0;
        uint32_t bits = 0;
        const RunLevelEntry* entry = nullptr;
        bool eob = false, escape = false;
        // Takes one bit at a time until the bits so far match a code. Since no code begins
        // another, the first match is the only possible one.
        while (!entry && !eob && !escape) {
            bits = bits << 1 | r.Get(1);
            ++length;
            // The longest table code has 16 bits, so a longer pattern cannot match any more. This
            // also ends the loop on the twelve-zero prefix, which belongs to no code.
            if (r.Overrun() || length > 16) {
                ADD_FAILURE() << "no coefficient code";
                return false;
            }
            eob = length == kEndOfBlockCode.length && bits == kEndOfBlockCode.bits;
            escape = length == kEscapeCode.length && bits == kEscapeCode.bits;
            auto it = byCode.find({length, static_cast<int>(bits)});
            if (it != byCode.end()) entry = &it->second;
        }
        if (eob) return true;
        int run, magnitude;
        if (escape) {
            run = static_cast<int>(r.Get(6));
            const uint32_t l = r.Get(8);
            // As 8-bit levels 0x00 and 0x80 would be 0 and -128, so they serve as marks that a
            // second byte follows. Magnitudes below 128 must use the short form; the decoder may
            // accept the longer one, but this reader insists on a single spelling.
            if (l == 0x00) {
                magnitude = static_cast<int>(r.Get(8));
                EXPECT_GE(magnitude, 128) << "long escape for a short level";
            } else if (l == 0x80) {
                // The second byte holds 256 minus the magnitude, so 0x38 means 200. A byte of 0
                // would give 256, which the upper limit below rejects.
                magnitude = 256 - static_cast<int>(r.Get(8));
                EXPECT_GE(magnitude, 128) << "long escape for a short level";
                EXPECT_LE(magnitude, 255);
            } else {
                // Two's complement: 0x29 is 41, and 0xD7 is 215, giving 256 - 215 = 41 with a
                // negative sign. Only the magnitude is kept, since the sign has no part in the
                // checks.
                magnitude = l < 0x80 ? static_cast<int>(l) : 256 - static_cast<int>(l);
            }
            // A pair that has a table code must be written with it, so an escape is right only
            // where the lookup finds none.
            EXPECT_EQ(LookupRunLevel(run, magnitude).length, 0) << "escaped a table code";
        } else {
            run = entry->run;
            magnitude = entry->level;
            r.Get(1);  // sign
        }
        // The run counts the zeros skipped and the 1 is the coefficient itself. From position 0 a
        // run of 62 reaches 63, the last coefficient, while 63 would already leave the block.
        position += run + 1;
        if (position >= 64 || magnitude == 0) {
            ADD_FAILURE() << "coefficient past the block or of level 0";
            return false;
        }
    }
}

// Header bytes before the first slice for each layout.
int HeaderBytes(int videoFormat) {
    // Three start code bytes, the picture type byte and the quantiser byte make 5. One layout adds
    // two bytes for the sequence number, another one byte for the dual picture flags.
    return videoFormat == ZK_ZKN ? 7 : videoFormat == ZK_ZKT3 ? 6 : 5;
}

// Splits the picture at its start codes and parses each slice to the last bit. The caller says
// whether the picture is full because the syntax differs: only header mode has increments and luma
// fields. When a block is malformed, the slices completed before it are returned, so callers check
// the count before indexing.
std::vector<ParsedSlice> ReadPicture(const std::vector<uint8_t>& pic, int videoFormat, bool full) {
    std::vector<size_t> starts;
    // The scan begins past the picture's own start code. It looks at every byte position, so coded
    // data that imitated a start code would appear as an extra slice and upset the count and the
    // parse.
    for (size_t i = 4; i + 2 < pic.size(); ++i)
        if (pic[i] == 0 && pic[i + 1] == 0 && pic[i + 2] == 1) starts.push_back(i);
    std::vector<ParsedSlice> slices;
    EXPECT_FALSE(starts.empty());
    if (starts.empty()) return slices;
    EXPECT_EQ(starts.front(), static_cast<size_t>(HeaderBytes(videoFormat)));
    for (size_t s = 0; s < starts.size(); ++s) {
        // A slice has no length field; it extends to the next start code or to the end of the
        // picture.
        const size_t end = s + 1 < starts.size() ? starts[s + 1] : pic.size();
        StrictReader r(pic.data(), starts[s], end);
        ParsedSlice slice;
        r.Get(24);
        r.StartCounting();
        slice.row = static_cast<int>(r.Get(5));
        // Starting one before the first column makes increment 1 mean column 0, and leaves 0 free
        // as the end marker.
        int col = -1;
        // After column 39 the loop stops without reading another increment, because a slice that
        // reaches the last column carries no end marker.
        while (col + 1 < 40) {
            int coded = 0xF;
            if (!full) {
                const int increment = static_cast<int>(r.Get(6));
                if (increment == 0) {
                    slice.endMarker = true;
                    break;
                }
                col += increment;
                coded = static_cast<int>(r.Get(4));  // block 3's bit first: bit j is block j
            } else {
                ++col;
            }
            EXPECT_LT(col, 40);
            slice.columns.push_back(col);
            slice.codedLuma.push_back(coded);
            // Blocks 4 and 5 are chroma. They have no bit in the luma field and are present in
            // each coded macroblock, even when the field is 0.
            for (int j = 0; j < 6; ++j)
                if (j >= 4 || (coded >> j & 1))
                    if (!ReadBlock(r, &slice.dc)) return slices;
        }
        slice.maxZeroRun = r.MaxZeroRun();
        // Eight or more bits left would mean a whole byte that alignment cannot explain.
        EXPECT_LT(r.BitsLeft(), 8u) << "slice " << s << " has bits after its data";
        EXPECT_EQ(r.Get(static_cast<int>(r.BitsLeft())), 0u) << "padding must be zeros";
        EXPECT_FALSE(r.Overrun()) << "slice " << s << " runs past its end";
        slices.push_back(slice);
    }
    return slices;
}

// ---------------------------------------------------------------------------------------
// Encoder and decoder together

struct Decoded {
    bool accepted = false;
    bool decoded = false;
    uint32_t scanEnd = 0;
};

// Runs the decoder in the order it is used throughout: the header first, then the picture data,
// and the latter only if the header was accepted.
Decoded DecodeInto(VideoDecoder& dec, const std::vector<uint8_t>& pic, uint8_t* buffer) {
    Decoded d;
    // The result serves as both verdict and position: 0 is a refusal, and any other value is kept
    // so that tests can compare it with the picture's size.
    d.scanEnd = dec.ParseHeader(pic.data(), static_cast<uint32_t>(pic.size()));
    d.accepted = d.scanEnd != 0;
    if (d.accepted)
        d.decoded = dec.Decode(pic.data(), static_cast<uint32_t>(pic.size()), buffer) == 1;
    return d;
}

TEST(VideoEncoder, WritesEachHeaderLayout) {
    struct Case {
        int format;
        PictureHeaderFields fields;
        int quantiser;
        std::vector<uint8_t> header;  // bytes 3 on
        // The channel the decoder files the picture under, which is not always the one requested:
        // channel 5 in layout 0 and anything in layout 2 end up in channel 0.
        int decoderChannel;
    };
    auto fields = [](int channel, bool full) {
        PictureHeaderFields f;
        f.channel = channel;
        f.full = full;
        return f;
    };
    PictureHeaderFields sequence = fields(0, true);
    sequence.sequence = 0x1234;
    PictureHeaderFields dual = fields(2, true);
    dual.dual = true;
    dual.secondChannel = 9;
    dual.secondHidden = true;
    // Worked values: layout 1 with quantiser 1 and channel 15 gives 0x1F. In layout 5 the last
    // byte of the dual case is 0x80 | 72 | 2 = 0xCA: dual in bit 7, second channel 9 in bits 3 to
    // 6 and its hidden flag in bit 1.
    const Case cases[] = {
        // Layout 0: channel bits 0-2, quantiser bits 3-6, full bit 7.
        {0, fields(5, true), 3, {0xF9, 0x80 | 3 << 3 | 5}, 0},
        {0, fields(3, true), 14, {0xF9, 0x80 | 14 << 3 | 3}, 3},
        // Layout 2: no channel; bytes 5-6 the sequence number, big-endian.
        {2, sequence, 2, {0xF9, 0x80 | 2 << 3, 0x12, 0x34}, 0},
        // Layouts 1, 3, 4, 6: channel bits 0-3, quantiser bits 4-7.
        {1, fields(15, true), 1, {0xF9, 0x1F}, 15},
        {3, fields(7, true), 9, {0xF9, 0x97}, 7},
        {4, fields(0, true), 14, {0xF9, 0xE0}, 0},
        {6, fields(12, true), 2, {0xF9, 0x2C}, 12},
        // Layout 5: byte 5 holds dual, second channel, hidden flags.
        {5, dual, 4, {0xF9, 0x42, 0x80 | 9 << 3 | 0x02}, 2},
        {5, fields(1, true), 4, {0xF9, 0x41, 0x00}, 1},
    };
    const auto picture = MakeTestPicture(kW, 224, TestScene::Gradient, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.format));
        EncoderSettings s;
        s.videoFormat = c.format;
        s.quantiser = c.quantiser;
        VideoEncoder enc(s);
        std::vector<uint8_t> out;
        ASSERT_TRUE(enc.Encode(picture.data(), kW, 224, c.fields, &out));
        // Guards the comparison below, which takes the header bytes from offset 3 without a check
        // of its own.
        ASSERT_GT(out.size(), c.header.size() + 3);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[2], 1);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + 3, out.begin() + 3 + c.header.size()),
                  c.header);

        VideoDecoder dec;
        dec.Reset(c.format);
        std::vector<uint8_t> buffer(kPictureBufferSize);
        const Decoded d = DecodeInto(dec, out, buffer.data());
        EXPECT_TRUE(d.accepted && d.decoded);
        EXPECT_EQ(dec.Channel(), c.decoderChannel);
        // The encoder keeps its references by this mapping, so it has to give the same channel as
        // the decoder derives from the header.
        EXPECT_EQ(VideoEncoder::DecoderChannel(c.format, c.fields.channel), c.decoderChannel);
        if (c.format == 2) {
            EXPECT_EQ(dec.headerWord, 0x1234);
        }
        if (c.format == 5) {
            EXPECT_EQ(dec.dualPicture, c.fields.dual ? 1 : 0);
            if (c.fields.dual) {
                EXPECT_EQ(dec.secondChannel, 9);
                EXPECT_EQ(dec.firstHidden, 0);
                EXPECT_EQ(dec.secondHidden, 1);
            }
        }
        ReadPicture(out, c.format, true);
    }
}

TEST(VideoEncoder, FullPictureHasOneSlicePerRowOfFortyMacroblocks) {
    for (int height : {224, 272}) {
        SCOPED_TRACE(height);
        const auto picture = MakeTestPicture(kW, height, TestScene::Natural, 5);
        VideoEncoder enc;
        std::vector<uint8_t> out;
        ASSERT_TRUE(enc.Encode(picture.data(), kW, height, {}, &out));
        EXPECT_TRUE(enc.LastStats().full);
        // 40 * 224 / 16 = 560 macroblocks, or 680 for 272 lines.
        EXPECT_EQ(enc.LastStats().codedMacroblocks, 40 * height / 16);
        EXPECT_EQ(enc.LastStats().bytes, out.size());
        const auto slices = ReadPicture(out, 6, true);
        ASSERT_EQ(slices.size(), static_cast<size_t>(height / 16));
        for (size_t i = 0; i < slices.size(); ++i) {
            EXPECT_EQ(slices[i].row, static_cast<int>(i));
            EXPECT_EQ(slices[i].columns.size(), 40u);
        }
        // The DC of each block is its rounded mean.
        const auto& dc = slices[2].dc;
        ASSERT_EQ(dc.size(), 240u);
        int sum = 0;
        for (int y = 32; y < 40; ++y)
            for (int x = 16; x < 24; ++x) sum += picture[static_cast<size_t>(y) * kW + x];
        // Adding 32, half of the 64 samples, before the division rounds to the nearest integer
        // instead of down.
        EXPECT_EQ(dc[6 + 0], (sum + 32) / 64);  // macroblock 1 of row 2, block 0
    }
}

TEST(VideoEncoder, RoundTripKeepsNaturalPicturesAbove35dBAtQuantiser2) {
    const TestScene scenes[] = {TestScene::Natural, TestScene::Gradient, TestScene::Texture,
                                TestScene::Edges};
    for (TestScene scene : scenes)
        for (int height : {224, 272}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(scene)) + " " + std::to_string(height));
            const auto picture = MakeTestPicture(kW, height, scene, 11);
            VideoEncoder enc;
            std::vector<uint8_t> out;
            ASSERT_TRUE(enc.Encode(picture.data(), kW, height, {}, &out));
            VideoDecoder dec;
            dec.Reset(6);
            std::vector<uint8_t> buffer(kPictureBufferSize);
            const Decoded d = DecodeInto(dec, out, buffer.data());
            ASSERT_TRUE(d.accepted && d.decoded);
            // The decoder's scan must reach the last byte. Stopping earlier would mean it took
            // something inside the coded data for the end of the picture.
            EXPECT_EQ(d.scanEnd, out.size());
            EXPECT_EQ(dec.Width(), 640u);
            EXPECT_EQ(dec.Height(), static_cast<unsigned>(height));
            EXPECT_GE(test::LumaPsnr(picture.data(), buffer.data(), kW, height), 35.0);
            EXPECT_GE(test::PicturePsnr(picture.data(), buffer.data(), kW, height), 35.0);
            // The encoder's picture of the decoder is the decoder's.
            ASSERT_NE(enc.Reconstruction(0), nullptr);
            // Equality has to be exact, not close: header mode leaves blocks as they were in the
            // decoder's buffer, so any difference would persist and grow from picture to picture.
            EXPECT_EQ(std::memcmp(enc.Reconstruction(0), buffer.data(), PictureSize(height)), 0);
        }
}

TEST(VideoEncoder, LargerQuantisersGiveFewerBitsAndLessFidelity) {
    const auto picture = MakeTestPicture(kW, 272, TestScene::Natural, 2);
    // Starting from the extremes lets the first quantiser pass both comparisons.
    size_t previousBytes = SIZE_MAX;
    double previousPsnr = 1e9;
    for (int q : {1, 2, 4, 8, 14}) {
        SCOPED_TRACE(q);
        EncoderSettings s;
        s.quantiser = q;
        VideoEncoder enc(s);
        std::vector<uint8_t> out;
        ASSERT_TRUE(enc.Encode(picture.data(), kW, 272, {}, &out));
        // In the default layout the quantiser is the upper half of byte 4. The check also shows
        // that the encoder did not raise it to make the picture fit, which would spoil the
        // comparison of sizes.
        EXPECT_EQ(out[4] >> 4, q);
        EXPECT_LT(out.size(), previousBytes);
        const double psnr = test::LumaPsnr(picture.data(), enc.Reconstruction(0), kW, 272);
        EXPECT_LT(psnr, previousPsnr);
        previousBytes = out.size();
        previousPsnr = psnr;
    }
}

TEST(VideoEncoder, HeaderModeOnAnUnchangedPictureIsTinyAndLeavesTheBufferAlone) {
    for (int format : {6, 0, 2}) {
        for (int height : {224, 272}) {
            SCOPED_TRACE(std::to_string(format) + " " + std::to_string(height));
            const auto picture = MakeTestPicture(kW, height, TestScene::Natural, 21);
            EncoderSettings s;
            s.videoFormat = format;
            VideoEncoder enc(s);
            VideoDecoder dec;
            dec.Reset(format);
            std::vector<uint8_t> buffer(kPictureBufferSize), out;
            PictureHeaderFields f;
            ASSERT_TRUE(enc.Encode(picture.data(), kW, height, f, &out));
            ASSERT_TRUE(DecodeInto(dec, out, buffer.data()).decoded);
            // A copy of the whole buffer, including what lies beyond the picture, so that a stray
            // write there is noticed as well.
            const std::vector<uint8_t> before = buffer;

            f.full = false;
            ASSERT_TRUE(enc.Encode(picture.data(), kW, height, f, &out));
            EXPECT_FALSE(enc.LastStats().full);
            EXPECT_EQ(enc.LastStats().codedMacroblocks, 0);
            // Header, then per row the slice start, its row and increment 0 in two bytes.
            EXPECT_EQ(out.size(), static_cast<size_t>(HeaderBytes(format) + 5 * height / 16));
            EXPECT_EQ(out[3], 0xF8);
            if (format == 0 || format == 2) {
                // In these two layouts bit 7 of byte 4 repeats whether the picture is full, so it
                // must change together with byte 3.
                EXPECT_EQ(out[4] & 0x80, 0);
            }
            const auto slices = ReadPicture(out, format, false);
            ASSERT_EQ(slices.size(), static_cast<size_t>(height / 16));
            for (const auto& slice : slices) {
                EXPECT_TRUE(slice.columns.empty());
                EXPECT_TRUE(slice.endMarker);
            }
            const Decoded d = DecodeInto(dec, out, buffer.data());
            EXPECT_TRUE(d.accepted && d.decoded);
            EXPECT_EQ(buffer, before);
        }
    }
}

// Changes three macroblocks in different ways, then checks the coded syntax and the decoded
// result: one luma block, a whole macroblock of luma in the last column, and chroma alone.
TEST(VideoEncoder, HeaderModeCodesOnlyWhatChangedWithChromaAlways) {
    const int height = 224;
    auto first = MakeTestPicture(kW, height, TestScene::Natural, 8);
    auto second = first;
    // Luma of block 1 (top right) of macroblock (3, 10), and every block of (5, 39).
    for (int y = 48; y < 56; ++y)
        for (int x = 168; x < 176; ++x) second[static_cast<size_t>(y) * kW + x] ^= 0x40;
    for (int y = 80; y < 96; ++y)
        for (int x = 624; x < 640; ++x) second[static_cast<size_t>(y) * kW + x] = 250;
    // Chroma only of macroblock (7, 38).
    const size_t cb = static_cast<size_t>(kW) * height;
    for (int y = 56; y < 64; ++y)
        for (int x = 304; x < 312; ++x) second[cb + static_cast<size_t>(y) * (kW / 2) + x] = 30;

    VideoEncoder enc;
    VideoDecoder dec;
    dec.Reset(6);
    std::vector<uint8_t> buffer(kPictureBufferSize), out;
    PictureHeaderFields f;
    ASSERT_TRUE(enc.Encode(first.data(), kW, height, f, &out));
    ASSERT_TRUE(DecodeInto(dec, out, buffer.data()).decoded);
    const std::vector<uint8_t> before = buffer;

    f.full = false;
    ASSERT_TRUE(enc.Encode(second.data(), kW, height, f, &out));
    EXPECT_EQ(out[3], 0xF8);
    EXPECT_EQ(enc.LastStats().codedMacroblocks, 3);
    // Luma plus chroma blocks of each macroblock: 3 + 6 + 2 = 11. The two chroma blocks are
    // counted even where only luma changed.
    EXPECT_EQ(enc.LastStats().codedBlocks, (1 + 2) + (4 + 2) + (0 + 2));
    const auto slices = ReadPicture(out, 6, false);
    ASSERT_EQ(slices.size(), 14u);
    for (int row = 0; row < 14; ++row) {
        SCOPED_TRACE(row);
        const ParsedSlice& s = slices[row];
        EXPECT_EQ(s.row, row);
        if (row == 3) {
            EXPECT_EQ(s.columns, std::vector<int>{10});
            // Bit 1 stands for block 1, the top right one.
            EXPECT_EQ(s.codedLuma, std::vector<int>{0x2});
            EXPECT_TRUE(s.endMarker);
        } else if (row == 5) {
            // A macroblock in the last column ends the slice by itself.
            EXPECT_EQ(s.columns, std::vector<int>{39});
            EXPECT_EQ(s.codedLuma, std::vector<int>{0xF});
            EXPECT_FALSE(s.endMarker);
        } else if (row == 7) {
            EXPECT_EQ(s.columns, std::vector<int>{38});
            EXPECT_EQ(s.codedLuma, std::vector<int>{0});
            EXPECT_TRUE(s.endMarker);
        } else {
            EXPECT_TRUE(s.columns.empty());
        }
    }

    ASSERT_TRUE(DecodeInto(dec, out, buffer.data()).decoded);
    EXPECT_EQ(std::memcmp(enc.Reconstruction(0), buffer.data(), PictureSize(height)), 0);
    // Outside the coded blocks nothing moved; inside, the new content arrived.
    int changedOutside = 0;
    // Only luma is compared. The coded macroblocks send their chroma again even when it did not
    // change, so requiring untouched chroma would be wrong there.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool coded =
                (y >= 48 && y < 56 && x >= 168 && x < 176) || (y >= 80 && y < 96 && x >= 624);
            const size_t i = static_cast<size_t>(y) * kW + x;
            if (!coded)
                changedOutside += buffer[i] != before[i];
            else
                EXPECT_NEAR(buffer[i], second[i], 24) << x << "," << y;
        }
    EXPECT_EQ(changedOutside, 0);
}

TEST(VideoEncoder, HeaderModeReproducesTheKnownChromaOnlySlice) {
    // Macroblock (0, 0) changes only in chroma, to flat 128: the slice is row 0,
    // increment 1, coded bits 0000, two blocks of DC 128 and end of block, increment 0.
    auto first = MakeTestPicture(kW, 224, TestScene::Gradient, 3);
    // Cb follows the luma plane at 143360, and Cr follows Cb, which is a quarter as long.
    const size_t cb = static_cast<size_t>(kW) * 224, cr = cb + cb / 4;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Both blocks are flat before and after the change. The new ones therefore need no
            // coefficients besides DC, which keeps the expected slice short enough to write out.
            first[cb + static_cast<size_t>(y) * 320 + x] = 90;
            first[cr + static_cast<size_t>(y) * 320 + x] = 170;
        }
    auto second = first;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            second[cb + static_cast<size_t>(y) * 320 + x] =
                second[cr + static_cast<size_t>(y) * 320 + x] = 128;
    VideoEncoder enc;
    std::vector<uint8_t> out;
    PictureHeaderFields f;
    ASSERT_TRUE(enc.Encode(first.data(), kW, 224, f, &out));
    f.full = false;
    ASSERT_TRUE(enc.Encode(second.data(), kW, 224, f, &out));
    // After the start code the bits are 00000 000001 0000, then 10000000 10 twice, then 000000: 15
    // + 20 + 6 = 41 bits, padded with 7 zeros to 6 bytes. The end of block code 10 straddles
    // bytes, which is why the DC of 128 is not visible as 0x80.
    const std::vector<uint8_t> expected = {0x00, 0x00, 0x01, 0x00, 0x21, 0x01, 0x40, 0x40, 0x00};
    ASSERT_GE(out.size(), 5 + expected.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 5, out.begin() + 5 + expected.size()), expected);
}

TEST(VideoEncoder, FollowsMovingContentAndStaysInStepWithTheDecoder) {
    // A sequence of moving pictures, mostly in header mode: the decoder's buffer must equal
    // the encoder's reconstruction after every picture, and stay close to the source.
    for (int height : {224, 272}) {
        SCOPED_TRACE(height);
        VideoEncoder enc;
        VideoDecoder dec;
        dec.Reset(6);
        std::vector<uint8_t> buffer(kPictureBufferSize), out;
        for (int frame = 0; frame < 12; ++frame) {
            const auto picture = MakeTestPicture(kW, height, TestScene::Natural, 31, frame);
            PictureHeaderFields f;
            // Pictures 0 and 6 are full and the other ten are in header mode, so errors have five
            // pictures in a row to build up before a refresh.
            f.full = frame % 6 == 0;
            ASSERT_TRUE(enc.Encode(picture.data(), kW, height, f, &out));
            EXPECT_EQ(enc.LastStats().full, f.full);
            ASSERT_TRUE(DecodeInto(dec, out, buffer.data()).decoded) << frame;
            ASSERT_EQ(std::memcmp(enc.Reconstruction(0), buffer.data(), PictureSize(height)), 0)
                << frame;
            // The limit is lower than the 35 dB for full pictures, since skipped blocks keep older
            // content.
            EXPECT_GE(test::LumaPsnr(picture.data(), buffer.data(), kW, height), 33.0) << frame;
            if (!f.full) {
                EXPECT_LT(enc.LastStats().codedMacroblocks, 40 * height / 16);
            }
        }
    }
}

TEST(VideoEncoder, KeepsOneReferencePerDecoderChannel) {
    const auto a = MakeTestPicture(kW, 224, TestScene::Natural, 1);
    const auto b = MakeTestPicture(kW, 224, TestScene::Edges, 2);
    struct Case {
        int format;
        bool shared;  // channels 0 and 1 land in one decoder channel
    };
    // Layout 6 has a channel field, so channels 0 and 1 keep separate references. Layout 2 has
    // none, and both requests land in decoder channel 0.
    for (const Case c : {Case{6, false}, Case{2, true}}) {
        SCOPED_TRACE(c.format);
        EncoderSettings s;
        s.videoFormat = c.format;
        VideoEncoder enc(s);
        std::vector<uint8_t> out;
        PictureHeaderFields f;
        f.channel = 0;
        ASSERT_TRUE(enc.Encode(a.data(), kW, 224, f, &out));
        f.channel = 1;
        ASSERT_TRUE(enc.Encode(b.data(), kW, 224, f, &out));
        f.channel = 0;
        f.full = false;
        // Picture a is sent to channel 0 again after b went to channel 1. With separate references
        // nothing has changed and no macroblock is coded. With a shared one the reference is now
        // b, and most of the 560 macroblocks have to be sent.
        ASSERT_TRUE(enc.Encode(a.data(), kW, 224, f, &out));
        EXPECT_FALSE(enc.LastStats().full);
        if (c.shared)
            EXPECT_GT(enc.LastStats().codedMacroblocks, 400);
        else
            EXPECT_EQ(enc.LastStats().codedMacroblocks, 0);
    }
}

TEST(VideoEncoder, FallsBackToAFullPictureWithoutAUsableReference) {
    const auto small = MakeTestPicture(kW, 224, TestScene::Natural, 1);
    const auto large = MakeTestPicture(kW, 272, TestScene::Natural, 1);
    VideoEncoder enc;
    std::vector<uint8_t> out;
    PictureHeaderFields f;
    // Header mode is requested for every picture in this test; where the result is full, the
    // encoder decided so itself.
    f.full = false;
    f.channel = 3;
    // First picture of the channel.
    ASSERT_TRUE(enc.Encode(small.data(), kW, 224, f, &out));
    EXPECT_TRUE(enc.LastStats().full);
    EXPECT_EQ(out[3], 0xF9);
    // The fallback picture itself became the reference, so the same request now gives a header
    // mode picture.
    ASSERT_TRUE(enc.Encode(small.data(), kW, 224, f, &out));
    EXPECT_FALSE(enc.LastStats().full);
    // A change of size.
    ASSERT_TRUE(enc.Encode(large.data(), kW, 272, f, &out));
    EXPECT_TRUE(enc.LastStats().full);
    EXPECT_EQ(ReadPicture(out, 6, true).size(), 17u);
    // Forgotten references.
    enc.ResetReferences();
    EXPECT_EQ(enc.Reconstruction(3), nullptr);
    ASSERT_TRUE(enc.Encode(large.data(), kW, 272, f, &out));
    EXPECT_TRUE(enc.LastStats().full);
}

TEST(VideoEncoder, RaisesTheQuantiserWhenAPictureWouldNotFitAUnit) {
    // Uniform noise costs far more than a unit holds at quantiser 1.
    std::vector<uint8_t> noise(PictureSize(272));
    std::mt19937 rng(3);
    for (uint8_t& v : noise) v = static_cast<uint8_t>(rng() & 0xFF);
    EncoderSettings s;
    s.quantiser = 1;
    VideoEncoder enc(s);
    std::vector<uint8_t> out;
    ASSERT_TRUE(enc.Encode(noise.data(), kW, 272, {}, &out));
    EXPECT_GT(enc.LastStats().quantiser, 1);
    EXPECT_LE(out.size(), kMaxVideoUnit);
    // The header must carry the quantiser actually used and not the one requested, because the
    // decoder scales the coefficients by it.
    EXPECT_EQ(out[4] >> 4, enc.LastStats().quantiser);
    VideoDecoder dec;
    dec.Reset(6);
    std::vector<uint8_t> buffer(kPictureBufferSize);
    ASSERT_TRUE(DecodeInto(dec, out, buffer.data()).decoded);
    EXPECT_EQ(std::memcmp(enc.Reconstruction(0), buffer.data(), PictureSize(272)), 0);
    // One step below the chosen quantiser would not have fitted.
    s.quantiser = enc.LastStats().quantiser - 1;
    VideoEncoder finer(s);
    ASSERT_TRUE(finer.Encode(noise.data(), kW, 272, {}, &out));
    EXPECT_GT(finer.LastStats().quantiser, s.quantiser);
}

TEST(VideoEncoder, RefusesUnsupportedInput) {
    // The largest supported picture serves for every case, so the sizes tried below stay within
    // its memory even if one were not refused.
    const auto picture = MakeTestPicture(kW, 272, TestScene::Gradient, 1);
    struct Case {
        const char* what;
        int width, height, format, quantiser, channel;
    };
    // Each case departs from a valid set in one respect. Quantisers run from 1 to 14, although the
    // field would have room for 15, and channels from 0 to 15, except in layout 0, where three
    // bits end at 7.
    const Case cases[] = {
        {"width", 320, 224, 6, 2, 0},
        {"height", 640, 240, 6, 2, 0},
        {"format", 640, 224, 7, 2, 0},
        {"negative format", 640, 224, -1, 2, 0},
        {"quantiser 0", 640, 224, 6, 0, 0},
        {"quantiser 15", 640, 224, 6, 15, 0},
        {"channel 16", 640, 224, 6, 2, 16},
        {"channel -1", 640, 224, 6, 2, -1},
        {"layout 0 channel 8", 640, 224, 0, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EncoderSettings s;
        s.videoFormat = c.format;
        s.quantiser = c.quantiser;
        VideoEncoder enc(s);
        PictureHeaderFields f;
        f.channel = c.channel;
        // Starts with content so that a refusal which cleared or partly filled the output would
        // show; the caller's vector must stay as it was.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_FALSE(enc.Encode(picture.data(), c.width, c.height, f, &out));
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    }
    VideoEncoder enc;
    std::vector<uint8_t> out;
    EXPECT_FALSE(enc.Encode(nullptr, kW, 224, {}, &out));
    EXPECT_FALSE(enc.Encode(picture.data(), kW, 224, {}, nullptr));
}

// Pictures meant to provoke long zero runs: black and saturated areas with sparse
// bright samples, extreme chroma, noise, and ordinary content, each moved a little between
// frames so header mode skips, partly codes and fully codes macroblocks.
std::vector<uint8_t> HostilePicture(int height, uint32_t seed, int frame) {
    // The seed combines picture family and frame number, so a frame can be reproduced on its own
    // without generating those before it.
    std::mt19937 rng(seed * 7919 + static_cast<uint32_t>(frame));
    std::vector<uint8_t> p;
    switch (seed % 4) {
        case 0:
            p = MakeTestPicture(kW, height, TestScene::Natural, seed, frame);
            break;
        case 1:
            p = MakeTestPicture(kW, height, TestScene::Noise, seed, frame);
            break;
        default:
            p.assign(PictureSize(height), 0);
            break;
    }
    const size_t luma = static_cast<size_t>(kW) * height;
    // Remainder 2 sets chroma to 0 and remainder 3 to 255. The 3000 dots fall anywhere in the
    // three planes, with luma kept below 64 so that it stays dark; two may hit the same sample,
    // and the later one wins.
    if (seed % 4 >= 2) {
        // Chroma at 0 or 255, luma black, with a few bright dots per block row.
        std::fill(p.begin() + static_cast<ptrdiff_t>(luma), p.end(), seed % 4 == 2 ? 0 : 255);
        for (int i = 0; i < 3000; ++i) {
            const size_t at = rng() % p.size();
            p[at] = static_cast<uint8_t>(at < luma ? rng() % 64 : rng() % 256);
        }
    }
    // Whole macroblocks of black and of a single dot, in varying places.
    for (int i = 0; i < 60; ++i) {
        // Places may repeat, so up to 60 macroblocks are affected. Only luma is cleared; chroma
        // keeps what the steps above gave it.
        const int row = static_cast<int>(rng() % (height / 16)), col = static_cast<int>(rng() % 40);
        for (int y = 0; y < 16; ++y)
            std::memset(&p[static_cast<size_t>(16 * row + y) * kW + 16 * col], 0, 16);
        p[static_cast<size_t>(16 * row + rng() % 16) * kW + 16 * col + rng() % 16] =
            static_cast<uint8_t>(rng() % 40);
    }
    return p;
}

TEST(VideoEncoder, CodedDataNeverImitatesAStartCode) {
    int pictures = 0;
    for (uint32_t seed = 0; seed < 12; ++seed)
        for (int height : {224, 272}) {
            // Twelve seeds cover the seven layouts, twelve different quantisers (0, 1 and 2 give
            // 1, 6 and 11) and three skip thresholds, each combined with both heights.
            const int format = static_cast<int>(seed % 7);
            EncoderSettings s;
            s.videoFormat = format;
            s.quantiser = 1 + static_cast<int>(seed * 5 % 14);
            s.skipThreshold = static_cast<int>(seed % 3);
            VideoEncoder enc(s);
            VideoDecoder dec;
            dec.Reset(format);
            std::vector<uint8_t> buffer(kPictureBufferSize), out;
            for (int frame = 0; frame < 6; ++frame) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " height " + std::to_string(height) +
                             " frame " + std::to_string(frame));
                const auto picture = HostilePicture(height, seed, frame);
                PictureHeaderFields f;
                f.full = frame % 3 == 0;
                f.channel = format == 0 ? 2 : 5;
                // In the layout that carries it, this puts a zero byte directly before the first
                // slice's start code, where a search for start codes could most easily go wrong.
                f.sequence = 0x0100;  // a zero byte in the header field
                ASSERT_TRUE(enc.Encode(picture.data(), kW, height, f, &out));
                // Taken from the encoder and not from the request, because the encoder may turn a
                // header mode request into a full picture and the reader needs the syntax that was
                // really written.
                const bool full = enc.LastStats().full;
                const auto slices = ReadPicture(out, format, full);
                ASSERT_EQ(slices.size(), static_cast<size_t>(height / 16));
                // A start code is 23 zeros followed by a one. Keeping runs to 22 at any bit
                // offset, not only on byte boundaries, rules out an imitation wherever the data
                // falls.
                for (const auto& slice : slices) EXPECT_LT(slice.maxZeroRun, 23);
                const Decoded d = DecodeInto(dec, out, buffer.data());
                ASSERT_TRUE(d.accepted);
                EXPECT_EQ(d.scanEnd, out.size());
                ASSERT_TRUE(d.decoded);
                ASSERT_EQ(
                    std::memcmp(enc.Reconstruction(VideoEncoder::DecoderChannel(format, f.channel)),
                                buffer.data(), PictureSize(height)),
                    0);
                ++pictures;
            }
        }
    EXPECT_EQ(pictures, 12 * 2 * 6);
}

TEST(VideoEncoder, DcNextToLongZeroRunsIsMovedOffZero) {
    // Directly at the rule: a DC of 0 between 9 zero bits (an increment of 32 and an empty
    // luma field) and a code with 6 leading zeros would make 23 zero bits.
    EXPECT_EQ(LongestZeroRunAroundDc(9, 0, 6), 23);
    EXPECT_EQ(LongestZeroRunAroundDc(9, 1, 6), 16);     // 9 + 7 leading zeros of 00000001
    EXPECT_EQ(LongestZeroRunAroundDc(0, 128, 11), 18);  // 7 trailing zeros + 11
    EXPECT_EQ(LongestZeroRunAroundDc(5, 0, 0), 13);
    // The value comes first here, whereas LongestZeroRunAroundDc takes the zeros before it first.
    // With 6 zeros following, 0 becomes 1; with 5 the run is 22, which is allowed, and 0 stays.
    EXPECT_EQ(SafeDc(0, 9, 6), 1);
    EXPECT_EQ(SafeDc(0, 9, 5), 0);
    EXPECT_EQ(SafeDc(0, 5, 10), 1);  // slice row 0 before the first block of a full picture
    EXPECT_EQ(SafeDc(37, 9, 11), 37);
    // Tries every combination within the limits: up to 9 zeros before, from an increment of 32 and
    // an empty luma field (5 + 4), and up to 11 after, the most a coefficient code starts with.
    for (int before = 0; before <= 9; ++before)
        for (int after = 0; after <= 11; ++after)
            for (int dc = 0; dc < 256; ++dc) {
                const int safe = SafeDc(dc, before, after);
                // The correction may cost at most one step of brightness. Only 0 can need it:
                // other values give at most 9 + 7 = 16 zeros before their first one, or 7 + 11 =
                // 18 after their last.
                EXPECT_LE(std::abs(safe - dc), 1);
                EXPECT_LT(LongestZeroRunAroundDc(before, safe, after), 23);
            }
}

}  // namespace
}  // namespace quorvan
