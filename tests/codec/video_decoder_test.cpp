// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/video_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/video_encoder.h"
#include "support/bitstream_writer.h"

namespace quorvan {
namespace {

using bitstream::BitWriter;
using bitstream::Block;
using bitstream::HeaderFields;
using bitstream::PictureWriter;

// Typed from the MPEG-1 video standard, independently of the decoder's copies.
constexpr int kScanOrder[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,   //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,  //
};
// Weights are in natural row order, not scan order, so they are looked up through kScanOrder: scan
// position 2 is natural index 8 and takes weight 16.
constexpr int kIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,  //
};

// Luma stride in bytes. The chroma planes use half of it, and both picture sizes, 224 and 272
// lines, share it.
constexpr int kWidth = 640;

// Picture buffer of kPictureBufferSize bytes between two canary zones.
class GuardedPicture {
  public:
    // A stray write is noticed up to 256 bytes before or after the picture; anything further out
    // is left to a sanitizer.
    static constexpr size_t kGuard = 256;
    // Differs from the fills the tests pass (0x5A, 1, 7), so picture bytes that spill into a guard
    // zone change it.
    static constexpr uint8_t kCanary = 0xC3;

    // The whole storage starts as canary and then just the middle is overwritten with fill, which
    // leaves the two guard zones set.
    explicit GuardedPicture(uint8_t fill = 0x5A)
        : m_storage(kPictureBufferSize + 2 * kGuard, kCanary) {
        std::fill(data(), data() + kPictureBufferSize, fill);
    }
    uint8_t* data() { return m_storage.data() + kGuard; }
    const uint8_t* data() const { return m_storage.data() + kGuard; }
    // Copies the picture without the guard zones, so comparing two results says nothing about
    // overruns; CanariesIntact has to be asked separately.
    std::vector<uint8_t> Contents() const { return {data(), data() + kPictureBufferSize}; }
    // The same seed gives the same bytes, so a test can rebuild the content from before decoding
    // in a second object instead of saving it.
    void Randomise(uint32_t seed) {
        std::mt19937 rng(seed);
        for (size_t i = 0; i < kPictureBufferSize; ++i) data()[i] = uint8_t(rng());
    }
    // Bytes are checked by value, so a stray write of 0xC3 itself would go unnoticed.
    bool CanariesIntact() const {
        const auto ok = [](uint8_t b) { return b == kCanary; };
        return std::all_of(m_storage.begin(), m_storage.begin() + kGuard, ok) &&
               std::all_of(m_storage.end() - kGuard, m_storage.end(), ok);
    }

  private:
    std::vector<uint8_t> m_storage;
};

// Block j of macroblock (row, column) in a picture of the given height.
uint8_t* BlockAt(uint8_t* picture, int height, int row, int column, int j) {
    // j / 2 picks the lower pair and j % 2 the right one: block 3 starts 8 lines down and 8
    // samples to the right.
    if (j < 4) return picture + (16 * row + 8 * (j / 2)) * kWidth + 16 * column + 8 * (j % 2);
    uint8_t* plane = picture + kWidth * height + (j == 5 ? kWidth * height / 4 : 0);
    return plane + 8 * row * (kWidth / 2) + 8 * column;
}
// Must be used together with BlockAt: a chroma block walked with the luma stride would skip every
// second line.
ptrdiff_t BlockStride(int j) {
    return j < 4 ? kWidth : kWidth / 2;
}

// Dequantised coefficients of a block, computed the plain way.
void ReferenceCoefficients(int quantiser, const Block& b, int16_t* c) {
    std::fill(c, c + 64, int16_t(0));
    c[0] = int16_t(b.dc * 8);
    // Position 0 belongs to the DC value, so a first coefficient with run 0 lands on position 1.
    int p = 0;
    for (const bitstream::Coefficient& a : b.ac) {
        p += a.run + 1;
        const int k = kScanOrder[p];
        // The magnitude is shifted before the sign goes back on, which rounds towards zero. Level
        // -1 with quantiser 1 and weight 19 gives 19 >> 2 = 4 and then -4, while shifting -19
        // directly would give -5.
        const int v = (std::abs(a.level) * quantiser * kIntraMatrix[k]) >> 2;
        // The limits differ by sign, 2047 and -2048, and apply before the narrowing to int16_t;
        // larger products would otherwise wrap.
        c[k] = int16_t(a.level > 0 ? std::min(v, 2047) : -std::min(v, 2048));
    }
}

// Runs the reference coefficients through the given routine's own transform. A comparison with the
// decoder therefore tests parsing, dequantising and placement, not the accuracy of the transform,
// and it is exact only if both sides use the same routine.
void ReferenceBlock(const IdctRoutine& r, int quantiser, const Block& b, uint8_t* dst,
                    ptrdiff_t stride) {
    // 64 bytes is enough alignment for aligned SSE and AVX loads of the coefficients.
    alignas(64) int16_t c[64];
    ReferenceCoefficients(quantiser, b, c);
    r.transformPut(c, dst, stride);
}

// One macroblock of a plan, at an absolute column. Both chroma blocks are written whatever coded
// says, since its four bits cover luma alone.
struct Macroblock {
    int column = 0;
    unsigned coded = 15;  // luma blocks present (bit j: block j); header mode only
    // Holds six blocks even when some are not coded; WritePicture and ApplyReference both pass
    // over the uncoded ones.
    std::array<Block, 6> blocks;
};
// Macroblocks must be listed by rising column, because WritePicture codes the difference from the
// previous one. In a full picture they must be columns 0 to 39 without gaps.
struct SlicePlan {
    int row = 0;
    std::vector<Macroblock> macroblocks;
};
// The shared input of WritePicture, which turns it into bytes, and ApplyReference, which turns it
// into expected samples. A test decodes the first and compares with the second.
struct PicturePlan {
    HeaderFields header;
    // Not written to the payload. The decoder finds the height by counting slices, so the plan
    // needs exactly this many, empty ones included, for ApplyReference to agree with it.
    int rows = 14;
    std::vector<SlicePlan> slices;
};

// Serialises the slices in plan order. Full pictures get blocks alone; header mode puts a column
// increment and the coded bits before each macroblock.
std::vector<uint8_t> WritePicture(const PicturePlan& plan) {
    PictureWriter pw(plan.header);
    for (const SlicePlan& s : plan.slices) {
        BitWriter& w = pw.BeginSlice(s.row);
        // Starting one before the first column makes column 0 an increment of 1, which keeps
        // increment 0 free to mean the end of the slice.
        int column = -1;
        for (const Macroblock& mb : s.macroblocks) {
            if (!plan.header.full) pw.PutMacroblockHeader(mb.column - column, mb.coded);
            column = mb.column;
            for (int j = 0; j < 6; ++j) {
                // ApplyReference skips blocks by the same condition. If the two drift apart, the
                // expected picture no longer describes the bytes.
                if (j >= 4 || plan.header.full || (mb.coded >> j & 1)) {
                    bitstream::PutBlock(w, mb.blocks[size_t(j)]);
                }
            }
        }
        // A slice that reaches column 39 is complete and takes no closing increment; an extra one
        // would be unexpected bits. Stopping earlier, or having no macroblocks, requires it.
        if (!plan.header.full && column != 39) pw.EndSliceHeaderMode();
    }
    return pw.Finish();
}

// What the picture buffer should hold after decoding plan over its previous content.
void ApplyReference(const PicturePlan& plan, const IdctRoutine& r, uint8_t* picture) {
    const int height = plan.rows * 16;
    for (const SlicePlan& s : plan.slices) {
        for (const Macroblock& mb : s.macroblocks) {
            for (int j = 0; j < 6; ++j) {
                if (j < 4 && !plan.header.full && !(mb.coded >> j & 1)) continue;
                ReferenceBlock(r, plan.header.quantiser, mb.blocks[size_t(j)],
                               BlockAt(picture, height, s.row, mb.column, j), BlockStride(j));
            }
        }
    }
}

// Draws a block that is valid by construction: the scan position stays at 63 or below and levels
// lie between 1 and 255 in magnitude.
Block RandomBlock(std::mt19937& rng) {
    const auto uniform = [&](int lo, int hi) {
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    // DC 0 next to a coded-block field of 0000 and a long code could mimic a start code;
    // the writer leaves that to encoders, so random blocks keep DC above 0.
    Block b{uniform(1, 255), {}};
    // About one block in four may have up to 40 coefficients, the others up to 8, so long blocks
    // turn up without dominating the picture.
    const int count = std::min(uniform(0, 3) == 0 ? uniform(0, 40) : uniform(0, 8), 63);
    int p = 0;
    for (int i = 0; i < count && p < 63; ++i) {
        const int room = 62 - p;  // largest run that keeps p + run + 1 <= 63
        // One run in six is drawn from 0 to 40, the rest from 0 to 2. The cap matters near the
        // end: at p = 60 the room is 2, and a run of 2 lands on 63.
        const int run = std::min(room, uniform(0, 5) == 0 ? uniform(0, 40) : uniform(0, 2));
        const int kind = uniform(0, 9);
        // Six in ten levels are small, three in ten reach 40 and one in ten reaches 255. Levels
        // beyond 127 in magnitude do not fit the one-byte escape and exercise the two-byte form.
        int magnitude = kind < 6 ? uniform(1, 3) : kind < 9 ? uniform(4, 40) : uniform(41, 255);
        const int level = uniform(0, 1) ? magnitude : -magnitude;
        // One coefficient in ten has the third field set. ReferenceCoefficients reads just run and
        // level, so the expected samples do not depend on it.
        b.ac.push_back({run, level, uniform(0, 9) == 0});
        p += run + 1;
    }
    return b;
}

// Builds a picture that must decode: each row occurs once and columns stay below 40. A seed fixes
// the picture for one standard library only, as shuffle and the distributions may differ between
// libraries; the tests compare against the same plan, so that does no harm.
PicturePlan RandomPicture(std::mt19937& rng, int rows, bool full, int quantiser) {
    PicturePlan plan;
    plan.header.full = full;
    plan.header.quantiser = quantiser;
    plan.rows = rows;
    std::vector<int> order(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) order[size_t(r)] = r;
    // Shuffled rows make sure the decoder places a slice by its row field and not by its order in
    // the payload.
    std::shuffle(order.begin(), order.end(), rng);
    for (int row : order) {
        SlicePlan s;
        s.row = row;
        int column = -1;
        while (true) {
            // Full pictures stay at step 1, which yields all forty columns.
            int step = 1;
            if (!full) {
                // In header mode six steps in ten are 1, three are 2 to 8 and one is 2 to 63. A
                // first step of 63 gives column 62, so the slice stays empty, which is a valid
                // case too.
                const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
                step =
                    kind < 6 ? 1 : std::uniform_int_distribution<int>(2, kind == 9 ? 63 : 8)(rng);
            }
            column += step;
            // The step that leaves the picture is dropped, so a slice may end at any column,
            // including 39 where no closing increment follows.
            if (column > 39) break;
            Macroblock mb;
            mb.column = column;
            // A value of 0 is allowed and gives a macroblock that carries just its two chroma
            // blocks.
            mb.coded = full ? 15 : unsigned(rng() & 15);
            for (Block& b : mb.blocks) b = RandomBlock(rng);
            s.macroblocks.push_back(mb);
        }
        plan.slices.push_back(s);
    }
    return plan;
}

// The routines this processor can run.
std::vector<const IdctRoutine*> AllRoutines() {
    std::vector<const IdctRoutine*> routines;
    for (const char* name : {"plain", "ap922", "sse2", "avx2"}) {
        // A null result means the name cannot be used here, so the tests loop over fewer routines
        // instead of failing.
        if (const IdctRoutine* r = IdctByName(name)) routines.push_back(r);
    }
    return routines;
}

// Makes the decoder (re)select the named routine; restores automatic choice on exit.
class RoutineOverride {
  public:
    // The override must be in place before Reset, since that is when the decoder picks its
    // routine. Reset also drops any accepted header and leaves the decoder in layout 6, so
    // construct this before parsing.
    RoutineOverride(VideoDecoder& d, const IdctRoutine& r) {
        EXPECT_TRUE(SetIdctOverride(r.name));
        d.Reset(6);
        // Without this check a decoder that ignored the override would let every loop pass over
        // the routines test the same one.
        EXPECT_STREQ(d.Routine().name, r.name);
    }
    // The override is not held by the decoder, so it has to be cleared for later tests. Keep the
    // object as a named local; a temporary would clear it at once.
    ~RoutineOverride() { SetIdctOverride(nullptr); }
};

// Slices that decode to nothing in header mode: prefix, row, increment 0.
std::vector<uint8_t> EmptySlices(const HeaderFields& h, int count) {
    PictureWriter pw(h);
    for (int i = 0; i < count; ++i) {
        // Rows repeat after 13, so 17 slices hold rows 0 to 2 twice. That suits the ParseHeader
        // tests, where the number of slices counts and not their rows.
        pw.BeginSlice(i % 14);
        pw.EndSliceHeaderMode();
    }
    return pw.Finish();
}

// The default quantiser 4 is an ordinary one; 0 and 15 are the special values, parsed but not
// decoded and not accepted at all.
HeaderFields HeaderMode(int quantiser = 4) {
    HeaderFields h;
    h.full = false;
    h.quantiser = quantiser;
    return h;
}

// ParseHeader and Decode on an exact-size heap copy, so a sanitizer sees any overrun.
struct DecodeResult {
    // What ParseHeader returned: 0 for a rejected unit, otherwise the length it took.
    uint32_t parsed;
    // Is 0 both when Decode fails and when the header was rejected, so a test for a decoding
    // failure should look at parsed as well.
    int decoded;
};
DecodeResult ParseAndDecode(VideoDecoder& d, const std::vector<uint8_t>& bytes,
                            GuardedPicture& picture) {
    // A vector may own more memory than its size, which would hide a short overrun; this array
    // ends exactly at the last byte.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    const uint32_t length = uint32_t(bytes.size());
    const uint32_t parsed = d.ParseHeader(copy.get(), length);
    // Decode works with what the last accepted header left behind, so it is not run after a
    // rejection, where it would pair these bytes with an older picture.
    const int decoded = parsed ? d.Decode(copy.get(), length, picture.data()) : 0;
    return {parsed, decoded};
}

bool AllEqual(const uint8_t* p, size_t n, uint8_t v) {
    return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

// ---------------------------------------------------------------------------------------
// ParseHeader

TEST(ParseHeader, SliceCountGivesSizeAndAcceptance) {
    struct Case {
        int slices;
        bool accepted;
        // The size can change although the unit is refused: 8 slices report 320x128 and return 0.
        // From 18 slices on the prior 640x224 stays. For 10 to 13 the result equals the prior
        // size, so those rows cannot tell set from kept.
        unsigned width, height;  // expected after a prior 640x224 picture
    };
    const Case cases[] = {
        {0, false, 320, 112},  {7, false, 320, 112},  {8, false, 320, 128},  {9, false, 320, 128},
        {10, false, 640, 224}, {13, false, 640, 224}, {14, true, 640, 224},  {15, false, 640, 272},
        {16, false, 640, 272}, {17, true, 640, 272},  {18, false, 640, 224}, {20, false, 640, 224},
        {21, false, 640, 224}, {40, false, 640, 224},
    };
    const std::vector<uint8_t> prior = EmptySlices(HeaderMode(), 14);
    for (const Case& c : cases) {
        // A fresh decoder for each case keeps the prior size at 640x224 whatever the previous case
        // reported.
        VideoDecoder d;
        d.Reset(6);
        ASSERT_EQ(d.ParseHeader(prior.data(), uint32_t(prior.size())), prior.size());
        std::vector<uint8_t> bytes = EmptySlices(HeaderMode(), c.slices);
        bytes.push_back(0xFF);  // a unit of 0 slices still needs more than 5 bytes
        const uint32_t result = d.ParseHeader(bytes.data(), uint32_t(bytes.size()));
        // The accepted length includes the extra 0xFF, because the scan runs to the end of the
        // input when no other unit follows.
        EXPECT_EQ(result, c.accepted ? bytes.size() : 0u) << c.slices << " slices";
        EXPECT_EQ(d.Width(), c.width) << c.slices << " slices";
        EXPECT_EQ(d.Height(), c.height) << c.slices << " slices";
    }
}

TEST(ParseHeader, RejectsShortUnitsAndOtherStartCodes) {
    const std::vector<uint8_t> good = EmptySlices(HeaderMode(), 14);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"five bytes", {0x00, 0x00, 0x01, 0xF8, 0x20}},
        {"empty", {}},
    };
    // Each entry spoils one byte of a good unit. Byte 3 may be F8 or F9, so F7 and FA test both
    // sides of that range; the others break the 00 00 01 prefix.
    for (auto [index, value] :
         {std::pair{3, 0xF7}, {3, 0xFA}, {3, 0x00}, {2, 0x02}, {0, 0x01}, std::pair{1, 0x01}}) {
        std::vector<uint8_t> b = good;
        b[size_t(index)] = uint8_t(value);
        cases.push_back({"start code byte changed", b});
    }
    VideoDecoder d;
    for (const Case& c : cases) {
        EXPECT_EQ(d.ParseHeader(c.bytes.data(), uint32_t(c.bytes.size())), 0u) << c.what;
        // All ones shows that the refusal came before the scan shifted in any byte.
        EXPECT_EQ(d.scanRegister, 0xFFFFFFFFu) << c.what;
    }
    EXPECT_EQ(d.ParseHeader(nullptr, 100), 0u);
    // The same decoder then takes the good unit, so the refusals above were due to the bytes and
    // left no lasting state.
    EXPECT_EQ(d.ParseHeader(good.data(), uint32_t(good.size())), good.size());
}

TEST(ParseHeader, QuantiserFifteenIsNoPictureInEveryLayout) {
    for (int layout = 0; layout <= 6; ++layout) {
        VideoDecoder d;
        d.Reset(layout);
        HeaderFields h = HeaderMode(15);
        // The writer's layout has to match the one given to Reset, or the quantiser bits would be
        // read from the wrong place.
        h.layout = layout;
        std::vector<uint8_t> bytes = EmptySlices(h, 14);
        EXPECT_EQ(d.ParseHeader(bytes.data(), uint32_t(bytes.size())), 0u) << layout;
        // Changing nothing but the quantiser to 14 makes the unit acceptable, which pins the
        // refusal on the value 15.
        h.quantiser = 14;
        bytes = EmptySlices(h, 14);
        EXPECT_EQ(d.ParseHeader(bytes.data(), uint32_t(bytes.size())), bytes.size()) << layout;
    }
}

// Writes header bytes by hand and checks each field against them, so the writer's own idea of the
// layouts is not involved.
TEST(ParseHeader, LayoutFields) {
    struct Case {
        int layout;
        uint8_t b4, b5, b6;
        // Layouts 1 and 3 to 6 use the low four bits of byte 4, so 0x2B gives 11. Layout 0 uses
        // the low three, where 4, 5 and 7 are reported as 0.
        int channel;
        // Bytes 5 and 6 with the high byte first, in layout 2 alone: 0x12 0x34 gives 0x1234, while
        // FF FF in layout 6 leaves it 0.
        int headerWord;
        // Layout 5 takes these from byte 5, top bit first: 0xCC is 1 1001 1 0 0, hence dual 1,
        // second channel 9, first hidden 1, second hidden 0.
        int dual, second, firstHidden, secondHidden;
    };
    const Case cases[] = {
        {0, 0x13, 0x00, 0x00, 3, 0, 0, 0, 0, 0},
        {0, 0x15, 0x00, 0x00, 0, 0, 0, 0, 0, 0},  // channel bits 5
        {0, 0x97, 0x00, 0x00, 0, 0, 0, 0, 0, 0},  // 7 -> 0
        {0, 0x94, 0x00, 0x00, 0, 0, 0, 0, 0, 0},  // 4 -> 0
        {2, 0x17, 0x12, 0x34, 0, 0x1234, 0, 0, 0, 0},
        {2, 0x9F, 0xFE, 0xDC, 0, 0xFEDC, 0, 0, 0, 0},
        {1, 0x2B, 0x00, 0x00, 11, 0, 0, 0, 0, 0},
        {3, 0x2F, 0x00, 0x00, 15, 0, 0, 0, 0, 0},
        {4, 0x20, 0x00, 0x00, 0, 0, 0, 0, 0, 0},
        {6, 0xE9, 0xFF, 0xFF, 9, 0, 0, 0, 0, 0},
        {5, 0x27, 0x00, 0x00, 7, 0, 0, 0, 0, 0},
        {5, 0x27, 0xCC, 0x00, 7, 0, 1, 9, 1, 0},   // 1 1001 1 0 0
        {5, 0x21, 0x7A, 0x00, 1, 0, 0, 15, 0, 1},  // 0 1111 0 1 0
        {5, 0x20, 0x87, 0x00, 0, 0, 1, 0, 1, 1},   // 1 0000 1 1 1
    };
    for (const Case& c : cases) {
        VideoDecoder d;
        d.Reset(c.layout);
        // Slices start at offset 7 so that bytes 5 and 6 are free in every layout.
        std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0xF8, c.b4, c.b5, c.b6};
        const std::vector<uint8_t> body = EmptySlices(HeaderMode(), 14);
        // Leaves out the five header bytes of the generated picture and keeps its fourteen slices.
        bytes.insert(bytes.end(), body.begin() + 5, body.end());
        const std::string what = "layout " + std::to_string(c.layout) + " byte 4 " +
                                 std::to_string(c.b4) + " byte 5 " + std::to_string(c.b5);
        ASSERT_EQ(d.ParseHeader(bytes.data(), uint32_t(bytes.size())), bytes.size()) << what;
        EXPECT_EQ(d.Channel(), c.channel) << what;
        // The method and the public field must agree; both are part of what callers can read.
        EXPECT_EQ(d.channel, c.channel) << what;
        EXPECT_EQ(d.headerWord, c.headerWord) << what;
        EXPECT_EQ(d.dualPicture, c.dual) << what;
        // Only dual is checked for the other layouts, so the last three columns of their rows have
        // no effect.
        if (c.layout == 5) {
            EXPECT_EQ(d.firstChannel, c.channel) << what;
            EXPECT_EQ(d.secondChannel, c.second) << what;
            EXPECT_EQ(d.firstHidden, c.firstHidden) << what;
            EXPECT_EQ(d.secondHidden, c.secondHidden) << what;
        }
    }
}

// Channel, sequence number and the dual-picture fields describe the last accepted picture;
// a rejected unit leaves them.
TEST(ParseHeader, RejectedUnitsLeaveThePictureFields) {
    for (int layout : {0, 2, 5, 6}) {
        VideoDecoder d;
        d.Reset(layout);
        HeaderFields h = HeaderMode();
        h.layout = layout;
        h.channel = 3;
        h.sequence = 0x1234;
        h.dual = true;
        h.secondChannel = 6;
        h.firstHidden = true;
        const std::vector<uint8_t> accepted = EmptySlices(h, 14);
        ASSERT_NE(d.ParseHeader(accepted.data(), uint32_t(accepted.size())), 0u) << layout;
        // Taken from the decoder because the reported channel depends on the layout; the loop
        // below just needs it not to change.
        const int channel = d.Channel();
        // Every field gets a value different from the accepted one, so a rejected header that
        // leaks into the decoder shows up whichever field it touches.
        h.channel = 1;
        h.sequence = 0x4321;
        h.dual = false;
        h.secondChannel = 2;
        h.firstHidden = false;
        h.secondHidden = true;
        HeaderFields noPicture = h;
        noPicture.quantiser = 15;
        // Three ways to be refused: 15 slices, which still update the size, 21 slices, which do
        // not, and a quantiser of 15 with a correct slice count.
        for (const std::vector<uint8_t>& rejected :
             {EmptySlices(h, 15), EmptySlices(h, 21), EmptySlices(noPicture, 14)}) {
            ASSERT_EQ(d.ParseHeader(rejected.data(), uint32_t(rejected.size())), 0u) << layout;
            EXPECT_EQ(d.Channel(), channel) << layout;
            EXPECT_EQ(d.headerWord, layout == 2 ? 0x1234 : 0) << layout;
            EXPECT_EQ(d.dualPicture, layout == 5 ? 1 : 0) << layout;
            if (layout == 5) {
                EXPECT_EQ(d.firstChannel, 3);
                EXPECT_EQ(d.secondChannel, 6);
                EXPECT_EQ(d.firstHidden, 1);
                EXPECT_EQ(d.secondHidden, 0);
            }
        }
    }
}

TEST(ParseHeader, ResetClearsHeaderWordAndPictureParameters) {
    VideoDecoder d;
    d.Reset(2);
    HeaderFields h = HeaderMode();
    h.layout = 2;
    h.sequence = 0xBEEF;
    const std::vector<uint8_t> bytes = EmptySlices(h, 14);
    ASSERT_NE(d.ParseHeader(bytes.data(), uint32_t(bytes.size())), 0u);
    EXPECT_EQ(d.headerWord, 0xBEEF);
    EXPECT_EQ(d.Width(), 640u);
    // Reset reports success as 1 and drops the size, so Width and Height read 0 until the next
    // header.
    EXPECT_EQ(d.Reset(6), 1);
    EXPECT_EQ(d.videoFormat, 6);
    EXPECT_EQ(d.headerWord, 0);
    EXPECT_EQ(d.Width(), 0u);
    EXPECT_EQ(d.Height(), 0u);
    GuardedPicture picture;
    // The bytes were accepted before the Reset, yet they need a new ParseHeader before they can be
    // decoded.
    EXPECT_EQ(d.Decode(bytes.data(), uint32_t(bytes.size()), picture.data()), 0);
}

// Byte 3 (layouts 1, 3-6) or byte 4 bit 7 (layouts 0, 2) picks full pictures. A full
// picture body of flat blocks decodes to its DC only when read in full-picture mode.
TEST(ParseHeader, FullPictureFlagByLayout) {
    struct Case {
        int layout;
        uint8_t type, b4;
        bool full;
    };
    // The two candidate flags contradict each other in every row, so reading the wrong one gives
    // the wrong answer. Layout 0 with F8 and 0x90 is full through bit 7, while layout 1 with F8
    // and 0xA0 is not, although bit 7 is set.
    const Case cases[] = {
        {0, 0xF8, 0x90, true},  {0, 0xF9, 0x10, false}, {2, 0xF8, 0x90, true},
        {2, 0xF9, 0x10, false}, {1, 0xF9, 0x20, true},  {1, 0xF8, 0xA0, false},
        {3, 0xF9, 0x20, true},  {3, 0xF8, 0xA0, false}, {4, 0xF9, 0x20, true},
        {4, 0xF8, 0xA0, false}, {5, 0xF9, 0x20, true},  {5, 0xF8, 0xA0, false},
        {6, 0xF9, 0x20, true},  {6, 0xF8, 0xA0, false},
    };
    HeaderFields full;
    full.layout = 6;
    const std::vector<uint8_t> flat = bitstream::FlatPicture(full, 14, 100);
    for (const Case& c : cases) {
        VideoDecoder d;
        d.Reset(c.layout);
        // Layouts 2 and 5 read byte 5 (and 6) as header fields; slices begin at 7 here.
        std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, c.type, c.b4, 0x00, 0x00};
        bytes.insert(bytes.end(), flat.begin() + 5, flat.end());
        // The fill 7 differs from the flat value 100, so samples that were not written cannot pass
        // for decoded ones.
        GuardedPicture picture(7);
        const DecodeResult r = ParseAndDecode(d, bytes, picture);
        ASSERT_NE(r.parsed, 0u) << c.layout;
        // Looks at the luma plane alone; the body read in the wrong mode would already differ
        // there or fail to decode.
        const bool flatResult = r.decoded == 1 && AllEqual(picture.data(), 640 * 224, 100);
        EXPECT_EQ(flatResult, c.full) << "layout " << c.layout << " type " << int(c.type);
        EXPECT_TRUE(picture.CanariesIntact());
    }
}

TEST(ParseHeader, ScanStopsAtTheNextUnit) {
    const std::vector<uint8_t> picture = EmptySlices(HeaderMode(), 14);
    for (int type = 0xF8; type <= 0xFE; ++type) {
        std::vector<uint8_t> bytes = picture;
        // The scan reports the offset of the next unit's type byte, three past the start of its
        // prefix, not the end of the picture.
        const uint32_t stop = uint32_t(bytes.size()) + 3;
        // The next unit, followed by bytes that would count as three more slices.
        for (int b : {0x00, 0x00, 0x01, type, 0x11, 0x22, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x01,
                      0x10, 0x00, 0x00, 0x01, 0x18}) {
            bytes.push_back(uint8_t(b));
        }
        VideoDecoder d;
        const uint32_t result = d.ParseHeader(bytes.data(), uint32_t(bytes.size()));
        // Had the scan run on, 14 + 3 = 17 slices would still be an accepted count, so the exact
        // offset is checked and not just a nonzero result. FE counts as a slice itself and makes
        // 14 + 1 + 3 = 18, which is refused.
        if (type <= 0xFD) {
            EXPECT_EQ(result, stop) << type;
            // The four bytes last shifted in are 00 00 01 and the type, so the register tells the
            // caller which unit stopped the scan.
            EXPECT_EQ(d.scanRegister, 0x00000100u | uint32_t(type)) << type;
        } else {
            EXPECT_EQ(result, 0u) << "FE begins a slice, not a unit";
        }
    }
}

TEST(ParseHeader, ScanRegisterHoldsTheLastBytesAfterAFullScan) {
    std::vector<uint8_t> bytes = EmptySlices(HeaderMode(), 14);
    for (uint8_t b : {0xAB, 0xCD, 0xEF, 0x12}) bytes.push_back(b);
    VideoDecoder d;
    EXPECT_EQ(d.ParseHeader(bytes.data(), uint32_t(bytes.size())), bytes.size());
    // The oldest byte sits at the top, so the last four bytes read in payload order.
    EXPECT_EQ(d.scanRegister, 0xABCDEF12u);
    // Only bytes from offset 5 on are shifted in; the others read as ones.
    const std::vector<uint8_t> six = {0x00, 0x00, 0x01, 0xF8, 0x20, 0x42};
    // Six bytes are enough to start the scan, but it finds no slice and the unit is refused.
    EXPECT_EQ(d.ParseHeader(six.data(), 6), 0u);
    EXPECT_EQ(d.scanRegister, 0xFFFFFF42u);
}

TEST(ParseHeader, SlicePrefixesCountFromOffsetFive) {
    // Bytes 4-6 are 00 00 01: a prefix at offset 4 is header, not a slice.
    std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0xF8, 0x00, 0x00, 0x01, 0x40};
    // Its header is cut off in the first part and used in the last, where quantiser 0 is still
    // accepted by ParseHeader.
    const std::vector<uint8_t> body = EmptySlices(HeaderMode(0), 14);
    bytes.insert(bytes.end(), body.begin() + 5, body.end());
    VideoDecoder d;
    d.Reset(6);
    EXPECT_EQ(d.ParseHeader(bytes.data(), uint32_t(bytes.size())), bytes.size());
    // The same prefix at offset 5 is a fifteenth slice.
    bytes.insert(bytes.begin() + 5, 0x00);
    // Bytes 5 to 8 are now 00 00 01 40, which the scan sees in full, and 15 slices make no
    // picture.
    EXPECT_EQ(d.ParseHeader(bytes.data(), uint32_t(bytes.size())), 0u);
    // A trailing 00 00 01 without its row byte is not a slice start.
    bytes = body;
    for (uint8_t b : {0x00, 0x00, 0x01}) bytes.push_back(b);
    // The count stays at 14 and the returned length covers the three trailing bytes.
    EXPECT_EQ(d.ParseHeader(bytes.data(), uint32_t(bytes.size())), bytes.size());
}

TEST(ParseHeader, ManySliceStartsAreRejectedWithoutHarm) {
    auto d = std::make_unique<VideoDecoder>();  // on the heap, where a sanitizer watches
    d->Reset(6);
    // The decoder remembers slice offsets for Decode. Four hundred starts are far more than the 17
    // of the largest picture, and they must not damage the object.
    const std::vector<uint8_t> many = EmptySlices(HeaderMode(), 400);
    EXPECT_EQ(d->ParseHeader(many.data(), uint32_t(many.size())), 0u);
    // The decoder still decodes a good picture exactly.
    HeaderFields h;
    h.quantiser = 5;
    const std::vector<uint8_t> flat = bitstream::FlatPicture(h, 14, 77);
    GuardedPicture picture;
    const DecodeResult r = ParseAndDecode(*d, flat, picture);
    EXPECT_EQ(r.decoded, 1);
    // Luma plus two quarter-size chroma planes: 640 * 224 * 3 / 2 = 215040 samples.
    EXPECT_TRUE(AllEqual(picture.data(), 640 * 224 * 3 / 2, 77));
}

// ---------------------------------------------------------------------------------------
// Decode

TEST(Decode, NeedsAnAcceptedHeaderSinceReset) {
    const std::vector<uint8_t> flat = bitstream::FlatPicture(HeaderFields{}, 14, 90);
    VideoDecoder d;
    GuardedPicture picture;
    EXPECT_EQ(d.Decode(flat.data(), uint32_t(flat.size()), picture.data()), 0);
    d.Reset(6);
    EXPECT_EQ(d.Decode(flat.data(), uint32_t(flat.size()), picture.data()), 0);
    ASSERT_NE(d.ParseHeader(flat.data(), uint32_t(flat.size())), 0u);
    // Null data and a length of 4 are refused even though a header has been accepted.
    EXPECT_EQ(d.Decode(nullptr, uint32_t(flat.size()), picture.data()), 0);
    EXPECT_EQ(d.Decode(flat.data(), 4, picture.data()), 0);
    // None of the refused calls may have touched the buffer.
    EXPECT_EQ(picture.Contents(), GuardedPicture().Contents());
    // The failed calls did not use up the accepted header, so the same bytes still decode without
    // another ParseHeader.
    EXPECT_EQ(d.Decode(flat.data(), uint32_t(flat.size()), picture.data()), 1);
    EXPECT_EQ(picture.data()[0], 90);
}

TEST(Decode, QuantiserZeroIsParsedButNotDecoded) {
    HeaderFields h;
    h.quantiser = 0;
    const std::vector<uint8_t> flat = bitstream::FlatPicture(h, 17, 90);
    VideoDecoder d;
    d.Reset(6);
    GuardedPicture picture;
    const DecodeResult r = ParseAndDecode(d, flat, picture);
    EXPECT_EQ(r.parsed, flat.size());
    // ParseAndDecode has already tried once; the second call must fail as well, and the comparison
    // below covers both.
    EXPECT_EQ(d.Decode(flat.data(), uint32_t(flat.size()), picture.data()), 0);
    EXPECT_EQ(picture.Contents(), GuardedPicture().Contents());
}

TEST(Decode, DcOnlyBlocksGiveTheirValueInEveryRoutine) {
    for (const IdctRoutine* routine : AllRoutines()) {
        VideoDecoder d;
        RoutineOverride use(d, *routine);
        // Includes both ends of the sample range, where a transform that rounds or clamps wrongly
        // would wrap around.
        for (int dc : {128, 0, 1, 37, 254, 255}) {
            // One decoder alternates between the two sizes, so state left over from the other
            // height would show.
            for (int rows : {14, 17}) {
                HeaderFields h;
                h.quantiser = 3;
                const std::vector<uint8_t> flat = bitstream::FlatPicture(h, rows, dc);
                GuardedPicture picture;
                const DecodeResult r = ParseAndDecode(d, flat, picture);
                ASSERT_EQ(r.decoded, 1) << routine->name << " dc " << dc;
                EXPECT_EQ(d.Width(), 640u);
                EXPECT_EQ(d.Height(), unsigned(rows * 16));
                // 215040 bytes for 14 rows and 261120 for 17; what lies beyond in the buffer must
                // keep its fill.
                const size_t size = size_t(640 * rows * 16 * 3 / 2);
                EXPECT_TRUE(AllEqual(picture.data(), size, uint8_t(dc)))
                    << routine->name << " dc " << dc;
                EXPECT_TRUE(AllEqual(picture.data() + size, kPictureBufferSize - size, 0x5A));
                EXPECT_TRUE(picture.CanariesIntact());
            }
        }
    }
}

// Random blocks (table codes, every escape form, long runs) in both modes and several
// quantisers, decoded one after another by one decoder, against the plain computation.
TEST(Decode, RandomPicturesMatchTheReferenceInEveryRoutine) {
    for (const IdctRoutine* routine : AllRoutines()) {
        VideoDecoder d;
        RoutineOverride use(d, *routine);
        // The seed is set again for each routine, so all of them decode the same twelve pictures.
        std::mt19937 rng(20240601);
        GuardedPicture picture;
        picture.Randomise(1);
        // Both buffers start with the same noise, which lets the comparison cover skipped blocks
        // as well as decoded ones.
        std::vector<uint8_t> expected = picture.Contents();
        for (int i = 0; i < 12; ++i) {
            // 17 rows for i = 0, 3, 6 and 9, full pictures for i = 1, 5 and 9, so picture 9 is
            // both and the size changes between neighbours.
            const int rows = i % 3 == 0 ? 17 : 14;
            const bool full = i % 4 == 1;
            // Stays within 1 to 14: i = 3 gives 1 + 15 % 14 = 2. As 5 and 14 share no factor, the
            // twelve pictures use twelve different values.
            const int quantiser = 1 + (i * 5) % 14;
            const PicturePlan plan = RandomPicture(rng, rows, full, quantiser);
            const std::vector<uint8_t> bytes = WritePicture(plan);
            // Expected content builds up from picture to picture. After a change of height the
            // same bytes belong to other planes, and both sides must carry them over unchanged.
            ApplyReference(plan, *routine, expected.data());
            const DecodeResult r = ParseAndDecode(d, bytes, picture);
            ASSERT_EQ(r.parsed, bytes.size()) << i;
            ASSERT_EQ(r.decoded, 1) << routine->name << " picture " << i;
            // ASSERT_TRUE on the comparison keeps a failure from printing two whole buffers.
            ASSERT_TRUE(picture.Contents() == expected) << routine->name << " picture " << i;
            ASSERT_TRUE(picture.CanariesIntact());
        }
    }
}

// A picture with one coded macroblock at (0, 0) in header mode; the rest is 13 empty
// slices.
std::vector<uint8_t> OneMacroblock(int quantiser, unsigned coded,
                                   const std::function<void(BitWriter&)>& blocks) {
    PictureWriter pw(HeaderMode(quantiser));
    BitWriter& w = pw.BeginSlice(0);
    // Increment 1 from before the first column is column 0.
    pw.PutMacroblockHeader(1, coded);
    // The callback has to write the luma blocks named in coded and then both chroma blocks;
    // otherwise the closing increment is read as part of a block.
    blocks(w);
    pw.EndSliceHeaderMode();
    for (int r = 1; r < 14; ++r) {
        pw.BeginSlice(r);
        pw.EndSliceHeaderMode();
    }
    return pw.Finish();
}

// The Cb block of macroblock (0, 0) as decoded from a picture whose only block is it.
std::vector<uint8_t> DecodeCb(const std::function<void(BitWriter&)>& cb, int quantiser,
                              int* result) {
    // With coded 0 the macroblock has no luma, so the bits under test come directly after its
    // header.
    const std::vector<uint8_t> bytes = OneMacroblock(quantiser, 0, [&](BitWriter& w) {
        cb(w);
        // A plain Cr block completes the macroblock, so a failure comes from the Cb bits.
        bitstream::PutBlock(w, {128, {}});
    });
    VideoDecoder d;
    d.Reset(6);
    GuardedPicture picture;
    // The result is -1 if the header was refused, which keeps that apart from a failed Decode.
    // After a failure the samples are simply what the buffer holds.
    const DecodeResult r = ParseAndDecode(d, bytes, picture);
    *result = r.parsed ? r.decoded : -1;
    std::vector<uint8_t> samples;
    for (int y = 0; y < 8; ++y) {
        // Packs the block from the chroma stride of 320 into 64 consecutive samples, the form
        // ReferenceCb returns.
        const uint8_t* row = BlockAt(picture.data(), 224, 0, 0, 4) + y * 320;
        samples.insert(samples.end(), row, row + 8);
    }
    return samples;
}

std::vector<uint8_t> ReferenceCb(const Block& b, int quantiser) {
    std::vector<uint8_t> samples(64);
    // No override is active in these tests, so the decoder and this call are expected to settle on
    // the same routine.
    ReferenceBlock(SelectIdct(), quantiser, b, samples.data(), 8);
    return samples;
}

TEST(Decode, EscapeOfLevelZeroStillAdvancesTheScan) {
    int ok = 0;
    // 0x80 then 0x00: magnitude (256 - 0) mod 256 = 0; then run 0 lands on position 7.
    const std::vector<uint8_t> viaZero = DecodeCb(
        [](BitWriter& w) {
            bitstream::PutDc(w, 100);
            bitstream::PutEscape(w, 5, 0x80, 0x00);
            bitstream::PutCoefficient(w, 0, 3);
            bitstream::PutEob(w);
        },
        6, &ok);
    EXPECT_EQ(ok, 1);
    // The expected block has a single coefficient at position 7, natural index 10 with weight 22:
    // 3 * 6 * 22 >> 2 = 99.
    const std::vector<uint8_t> direct = ReferenceCb({100, {{6, 3}}}, 6);
    EXPECT_EQ(viaZero, direct);
    // Shows that the test can fail: had the zero escape not moved the scan, the level would sit at
    // position 1 and give other samples.
    EXPECT_NE(direct, ReferenceCb({100, {{0, 3}}}, 6));
    // 0x00 then 0x00 is a positive zero, the same.
    const std::vector<uint8_t> viaPositiveZero = DecodeCb(
        [](BitWriter& w) {
            bitstream::PutDc(w, 100);
            bitstream::PutEscape(w, 5, 0x00, 0x00);
            bitstream::PutCoefficient(w, 0, 3);
            bitstream::PutEob(w);
        },
        6, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(viaPositiveZero, direct);
}

// A level byte other than 0x00 and 0x80 is a signed byte, so 0x81 is -127. After 0x00 the extra
// byte is the level itself; after 0x80 it is the extra byte minus 256, so 0xFB gives 251 - 256 =
// -5.
TEST(Decode, EscapeLevelForms) {
    struct Case {
        uint8_t levelByte;
        // -1 stands for no extra byte. Small levels may use the long form too, as 0x00 0x05 for 5
        // shows.
        int extra;
        int level;
    };
    const Case cases[] = {
        {0x01, -1, 1},      {0x7F, -1, 127},   {0x81, -1, -127}, {0xFF, -1, -1},
        {0x00, 0x80, 128},  {0x00, 0xFF, 255}, {0x00, 0x05, 5},  {0x80, 0x80, -128},
        {0x80, 0x01, -255}, {0x80, 0xFB, -5},
    };
    for (const Case& c : cases) {
        int ok = 0;
        const std::vector<uint8_t> decoded = DecodeCb(
            [&](BitWriter& w) {
                bitstream::PutDc(w, 128);
                // Run 2 leads to weight 19. Even level 255 gives 255 * 19 >> 2 = 1211 with
                // quantiser 1, below the clamp, so a wrong level is not hidden by saturation.
                bitstream::PutEscape(w, 2, c.levelByte, c.extra);
                bitstream::PutEob(w);
            },
            1, &ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(decoded, ReferenceCb({128, {{2, c.level}}}, 1)) << int(c.levelByte);
    }
}

TEST(Decode, LargestLevelSaturates) {
    // Position 63 is natural index 63, weight 83: 255 * 14 * 83 >> 2 = 74077.
    for (int sign : {1, -1}) {
        // The short form reaches 127, which also saturates: 127 * 14 * 83 >> 2 = 36893. That is
        // beyond int16_t too, so clamping after narrowing would give a wrong value.
        for (bool longForm : {true, false}) {
            int ok = 0;
            const std::vector<uint8_t> decoded = DecodeCb(
                [&](BitWriter& w) {
                    bitstream::PutDc(w, 128);
                    if (longForm) {
                        bitstream::PutEscape(w, 62, sign > 0 ? 0x00 : 0x80, sign > 0 ? 255 : 1);
                    } else {
                        bitstream::PutEscape(w, 62, sign > 0 ? 0x7F : 0x81);
                    }
                    bitstream::PutEob(w);
                },
                14, &ok);
            EXPECT_EQ(ok, 1);
            // Built by hand and not through ReferenceCoefficients, so the clamp limits are checked
            // independently of the reference.
            alignas(64) int16_t c[64] = {};
            c[0] = 128 * 8;
            c[63] = int16_t(sign > 0 ? 2047 : -2048);
            std::vector<uint8_t> expected(64);
            SelectIdct().transformPut(c, expected.data(), 8);
            EXPECT_EQ(decoded, expected) << "sign " << sign << " long " << longForm;
        }
    }
}

TEST(Decode, ScanPositionMustStayBelowSixtyFour) {
    struct Case {
        const char* what;
        std::function<void(BitWriter&)> ac;
        int result;
    };
    // Each code moves the scan by run + 1 from position 0, and 63 is the last allowed. Runs 31 and
    // 30 give 32 + 31 = 63 and pass; 31 twice gives 64 and fails. An escape of level zero counts
    // like any other.
    const Case cases[] = {
        {"63 codes",
         [](BitWriter& w) {
             for (int i = 0; i < 63; ++i) bitstream::PutCoefficient(w, 0, 1);
         },
         1},
        {"64 codes",
         [](BitWriter& w) {
             for (int i = 0; i < 64; ++i) bitstream::PutCoefficient(w, 0, 1);
         },
         0},
        {"escape run 62", [](BitWriter& w) { bitstream::PutEscape(w, 62, 0x03); }, 1},
        {"escape run 63", [](BitWriter& w) { bitstream::PutEscape(w, 63, 0x03); }, 0},
        {"zero escape to 63, then one more",
         [](BitWriter& w) {
             bitstream::PutEscape(w, 62, 0x80, 0x00);
             bitstream::PutCoefficient(w, 0, 1);
         },
         0},
        {"table runs 31 and 30",
         [](BitWriter& w) {
             bitstream::PutCoefficient(w, 31, 1);
             bitstream::PutCoefficient(w, 30, 1);
         },
         1},
        {"table run 31 twice",
         [](BitWriter& w) {
             bitstream::PutCoefficient(w, 31, 1);
             bitstream::PutCoefficient(w, 31, 1);
         },
         0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a result that was not written cannot pass.
        int ok = -1;
        DecodeCb(
            [&](BitWriter& w) {
                bitstream::PutDc(w, 128);
                c.ac(w);
                bitstream::PutEob(w);
            },
            2, &ok);
        EXPECT_EQ(ok, c.result) << c.what;
    }
}

TEST(Decode, TwelveZeroBitsWhereACodeBelongsFail) {
    struct Case {
        const char* bits;
        int result;
    };
    // The boundary lies between eleven and twelve leading zeros: the last row is a real code
    // followed by its sign bit, the others match none.
    const Case cases[] = {
        {"0000 0000 0000 1000 0", 0},  // twelve zeros
        {"0000 0000 0000 0111", 0},
        {"0000 0000 0001 1011 0", 1},  // eleven zeros: run 31 level 1
    };
    for (const Case& c : cases) {
        int ok = -1;
        DecodeCb(
            [&](BitWriter& w) {
                bitstream::PutDc(w, 128);
                w.Put(c.bits);
                bitstream::PutEob(w);
            },
            2, &ok);
        EXPECT_EQ(ok, c.result) << c.bits;
    }
}

TEST(Decode, ExampleSliceSetsChromaOfTheFirstMacroblock) {
    std::vector<uint8_t> bytes = HeaderBytes(HeaderMode());
    for (uint8_t b : {0x00, 0x00, 0x01, 0x00, 0x21, 0x01, 0x40, 0x40, 0x00}) bytes.push_back(b);
    const std::vector<uint8_t> rest = EmptySlices(HeaderMode(), 14);
    // Rows 1-13 from the empty picture (its first slice is row 0).
    bytes.insert(bytes.end(), rest.begin() + 5 + 5, rest.end());
    VideoDecoder d;
    d.Reset(6);
    GuardedPicture picture;
    picture.Randomise(3);
    std::vector<uint8_t> expected = picture.Contents();
    // Only the two chroma blocks change, to a flat 128. The comparison with random content then
    // proves that luma was left alone.
    for (int j : {4, 5}) {
        uint8_t* b = BlockAt(expected.data(), 224, 0, 0, j);
        for (int y = 0; y < 8; ++y) std::memset(b + y * 320, 128, 8);
    }
    const DecodeResult r = ParseAndDecode(d, bytes, picture);
    ASSERT_EQ(r.parsed, bytes.size());
    EXPECT_EQ(r.decoded, 1);
    EXPECT_TRUE(picture.Contents() == expected);
}

TEST(Decode, HeaderModeSlicesThatCodeNothingWriteNothing) {
    const std::vector<uint8_t> bytes = EmptySlices(HeaderMode(), 14);
    VideoDecoder d;
    d.Reset(6);
    GuardedPicture picture;
    picture.Randomise(4);
    const std::vector<uint8_t> before = picture.Contents();
    const DecodeResult r = ParseAndDecode(d, bytes, picture);
    // A picture that codes nothing is a success, not a failure; the previous content simply
    // stands.
    EXPECT_EQ(r.decoded, 1);
    EXPECT_TRUE(picture.Contents() == before);
}

TEST(Decode, SkippedAndUncodedBlocksKeepThePreviousPicture) {
    // Coded: (0,0) all, (0,5) luma 1 and 2 only, (0,39) none, (13,7) luma 3; nothing else.
    PicturePlan plan;
    plan.header = HeaderMode(7);
    const auto mb = [](int column, unsigned coded, int dc) {
        Macroblock m;
        m.column = column;
        m.coded = coded;
        // DC values ten apart make each of the six blocks different, so swapped or misplaced
        // blocks show.
        for (int j = 0; j < 6; ++j) m.blocks[size_t(j)] = {dc + 10 * j, {{1, -2}, {3, 1}}};
        return m;
    };
    // Coded 6 is binary 0110, luma blocks 1 and 2. The macroblock at column 39 has coded 0 but
    // still writes chroma, and it ends the slice without a closing increment.
    plan.slices.push_back({0, {mb(0, 15, 20), mb(5, 6, 30), mb(39, 0, 40)}});
    // Empty rows are still written, because with fewer than 14 slices the header would be refused.
    for (int r = 1; r < 13; ++r) plan.slices.push_back({r, {}});
    plan.slices.push_back({13, {mb(7, 8, 50)}});
    GuardedPicture picture;
    picture.Randomise(5);
    std::vector<uint8_t> expected = picture.Contents();
    ApplyReference(plan, SelectIdct(), expected.data());
    VideoDecoder d;
    d.Reset(6);
    const DecodeResult r = ParseAndDecode(d, WritePicture(plan), picture);
    ASSERT_EQ(r.decoded, 1);
    EXPECT_TRUE(picture.Contents() == expected);
    // The reference did change something, and left the skipped macroblock (0, 1) alone.
    GuardedPicture untouched;
    untouched.Randomise(5);
    // Guards against a reference that painted nothing, which would make the comparison above pass
    // trivially.
    EXPECT_FALSE(untouched.Contents() == expected);
    EXPECT_EQ(0, std::memcmp(BlockAt(picture.data(), 224, 0, 1, 0),
                             BlockAt(untouched.data(), 224, 0, 1, 0), 16));
}

TEST(Decode, FullPictureSlicesHoldFortyMacroblocksOfSixBlocks) {
    HeaderFields h;
    h.quantiser = 9;
    PictureWriter pw(h);
    const auto dcOf = [](int row, int column, int j) {
        // 240 is 40 * 6, so the blocks are numbered in coding order and neighbours get different
        // values. The result runs from 1 to 254, which avoids a DC of 0.
        return 1 + (row * 240 + column * 6 + j) % 254;
    };
    for (int r = 0; r < 17; ++r) {
        BitWriter& w = pw.BeginSlice(r);
        for (int c = 0; c < 40; ++c) {
            for (int j = 0; j < 6; ++j) bitstream::PutBlock(w, {dcOf(r, c, j), {}});
        }
    }
    const std::vector<uint8_t> bytes = pw.Finish();
    VideoDecoder d;
    d.Reset(6);
    GuardedPicture picture;
    const DecodeResult r = ParseAndDecode(d, bytes, picture);
    ASSERT_EQ(r.decoded, 1);
    for (int row = 0; row < 17; ++row) {
        for (int c = 0; c < 40; ++c) {
            for (int j = 0; j < 6; ++j) {
                // 17 rows make 272 lines, and the chroma planes are found from that height.
                const uint8_t* b = BlockAt(picture.data(), 272, row, c, j);
                for (int y = 0; y < 8; ++y) {
                    ASSERT_TRUE(AllEqual(b + y * BlockStride(j), 8, uint8_t(dcOf(row, c, j))))
                        << row << " " << c << " " << j;
                }
            }
        }
    }
    EXPECT_TRUE(picture.CanariesIntact());
}

// ParseHeader counts slices without judging their rows, so a row outside the picture has to be
// caught by Decode. A luma block written for row 14 of 14 would land in the chroma planes.
TEST(Decode, SliceRowMustBeBelowTheRowCount) {
    struct Case {
        int rows;
        int badRow;
        int result;
    };
    // Row 31 would make the row byte F8-FD, which ends the unit instead.
    const Case cases[] = {{14, 13, 1}, {14, 14, 0}, {14, 16, 0}, {14, 30, 0},
                          {17, 16, 1}, {17, 17, 0}, {17, 30, 0}};
    for (const Case& c : cases) {
        // Slice 0 is good; slice 1 has the row under test.
        PicturePlan plan;
        plan.header = HeaderMode(3);
        plan.rows = c.rows;
        Macroblock m;
        m.column = 2;
        for (Block& b : m.blocks) b = {60, {{0, 4}}};
        plan.slices.push_back({0, {m}});
        // Takes the place of row 1, so the number of slices stays right. In the two good cases the
        // last row is simply coded twice.
        plan.slices.push_back({c.badRow, {m}});
        for (int r = 2; r < c.rows; ++r) plan.slices.push_back({r, {}});
        VideoDecoder d;
        d.Reset(6);
        GuardedPicture picture;
        const DecodeResult r = ParseAndDecode(d, WritePicture(plan), picture);
        ASSERT_NE(r.parsed, 0u);
        EXPECT_EQ(r.decoded, c.result) << c.rows << " rows, row " << c.badRow;
        // The slice before the failure stays decoded.
        std::vector<uint8_t> first(64);
        ReferenceBlock(SelectIdct(), 3, m.blocks[0], first.data(), 8);
        // Compares the first line of luma block 0, which is enough to show that slice 0 was
        // decoded and not undone.
        EXPECT_EQ(0, std::memcmp(BlockAt(picture.data(), c.rows * 16, 0, 2, 0), first.data(), 8));
        EXPECT_TRUE(picture.CanariesIntact());
    }
}

TEST(Decode, IncrementPastTheLastColumnFailsWithoutWritingOutside) {
    struct Case {
        std::vector<int> increments;
        int result;
    };
    // The column is the sum of the increments minus one, and it must stay at 39 or below.
    const Case cases[] = {
        {{40}, 1},           // column 39 ends the slice; no increment 0 follows
        {{63}, 0},           // column 62
        {{39, 2}, 0},        // column 38, then 40
        {{20, 20}, 1},       // 19, 39
        {{20, 21}, 0},       // 19, 40
        {{1, 1, 1, 60}, 0},  // 0, 1, 2, 62
    };
    for (const Case& c : cases) {
        PictureWriter pw(HeaderMode(2));
        for (int r = 0; r < 14; ++r) {
            BitWriter& w = pw.BeginSlice(r);
            // Every slice the same, so the last row meets the end of the payload too.
            int column = -1;
            for (int inc : c.increments) {
                pw.PutMacroblockHeader(inc, 15);
                // Complete blocks follow even a bad column, so the failure is due to the column
                // and not to missing bits.
                for (int j = 0; j < 6; ++j) bitstream::PutBlock(w, {200, {}});
                column += inc;
            }
            if (column != 39) pw.EndSliceHeaderMode();
        }
        VideoDecoder d;
        d.Reset(6);
        GuardedPicture picture(1);
        const DecodeResult r = ParseAndDecode(d, pw.Finish(), picture);
        ASSERT_NE(r.parsed, 0u);
        EXPECT_EQ(r.decoded, c.result) << c.increments.size() << " " << c.increments.back();
        EXPECT_TRUE(picture.CanariesIntact());
        // Whatever was written is a decoded macroblock or the old content.
        for (size_t i = 0; i < kPictureBufferSize; ++i) {
            // A block written at a wrong place inside the buffer is not caught here; this finds
            // values that are neither 1 nor 200.
            ASSERT_TRUE(picture.data()[i] == 1 || picture.data()[i] == 200) << i;
        }
    }
}

TEST(Decode, SliceMustBeginWithItsPrefix) {
    const std::vector<uint8_t> good = bitstream::FlatPicture(HeaderFields{}, 14, 30);
    VideoDecoder d;
    d.Reset(6);
    ASSERT_EQ(d.ParseHeader(good.data(), uint32_t(good.size())), good.size());
    // Decode relies on the offsets ParseHeader found; a payload that lacks the prefix there
    // fails.
    std::vector<uint8_t> other = good;
    // Offset 5 is the start of the first slice, so this turns its 00 00 01 into 00 00 02.
    other[5 + 2] = 0x02;
    GuardedPicture picture;
    EXPECT_EQ(d.Decode(other.data(), uint32_t(other.size()), picture.data()), 0);
    EXPECT_EQ(picture.Contents(), GuardedPicture().Contents());
    // A shorter payload than the slice offsets: fails without reading past it.
    std::unique_ptr<uint8_t[]> shorter(new uint8_t[40]);
    std::memcpy(shorter.get(), good.data(), 40);
    // The offsets from the full picture are still in force, while 40 bytes cannot even hold the
    // forty macroblocks of the first slice.
    EXPECT_EQ(d.Decode(shorter.get(), 40, picture.data()), 0);
}

TEST(Decode, TruncatedPicturesFailWithoutReadingPastTheEnd) {
    std::mt19937 rng(77);
    for (bool full : {false, true}) {
        const PicturePlan plan = RandomPicture(rng, 14, full, 5);
        const std::vector<uint8_t> bytes = WritePicture(plan);
        // Counts the cuts that still show 14 slice starts. Earlier cuts are refused by ParseHeader
        // and say nothing about Decode.
        int accepted = 0;
        VideoDecoder d;
        d.Reset(6);
        GuardedPicture picture;
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            // Every cut near the end, where the last slice runs out, and a sample before.
            if (cut + 700 < bytes.size() && cut % 61 != 0) continue;
            // ParseAndDecode copies the prefix to an array of its exact length, which is what
            // makes a read past the cut detectable.
            const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + ptrdiff_t(cut));
            const DecodeResult r = ParseAndDecode(d, prefix, picture);
            if (r.parsed != 0) ++accepted;
            // Every byte of the picture carries bits the last slice needs.
            ASSERT_EQ(r.decoded, 0) << "cut at " << cut << " of " << bytes.size();
            ASSERT_TRUE(picture.CanariesIntact());
        }
        EXPECT_GT(accepted, 10) << "cuts inside the last slice reach Decode";
        // After all those failures the same decoder and buffer still take the complete picture.
        EXPECT_EQ(ParseAndDecode(d, bytes, picture).decoded, 1);
    }
}

// The last bits a picture needs are zeros that a cut removes: reading zeros in their place
// would decode the same, but they are not in the payload, so the picture fails, and the
// block that needed them is not written.
TEST(Decode, ZeroBitsPastTheEndStillFail) {
    for (bool full : {true, false}) {
        PictureWriter pw(full ? HeaderFields{} : HeaderMode(2));
        for (int r = 0; r < 14; ++r) {
            BitWriter& w = pw.BeginSlice(r);
            // Three macroblocks stop short of column 39, so header mode needs its closing
            // increment, the part that the cut will remove.
            const int macroblocks = full ? 40 : 3;
            for (int c = 0; c < macroblocks; ++c) {
                if (!full) pw.PutMacroblockHeader(1, 15);
                for (int j = 0; j < 6; ++j) {
                    bitstream::PutDc(w, 99);
                    // Just the very last block gets extra coefficients, to move the end of the
                    // payload to the wanted bit position.
                    if (r == 13 && c == macroblocks - 1 && j == 5) {
                        // Full: the end of block's final 0 starts the last byte.
                        while (full && (w.BitCount() + 1) % 8 != 0) {
                            bitstream::PutCoefficient(w, 0, 1);
                        }
                        // Header mode: the closing increment 0 fills the last byte.
                        while (!full && (w.BitCount() + 2) % 8 != 0) {
                            bitstream::PutCoefficient(w, 0, 1);
                        }
                    }
                    bitstream::PutEob(w);
                }
            }
            if (!full) pw.EndSliceHeaderMode();
        }
        std::vector<uint8_t> bytes = pw.Finish();
        // Confirms the alignment worked: the byte about to be dropped holds nothing but zero bits.
        ASSERT_EQ(bytes.back(), 0x00);
        VideoDecoder d;
        d.Reset(6);
        GuardedPicture whole(1);
        ASSERT_EQ(ParseAndDecode(d, bytes, whole).decoded, 1);
        bytes.pop_back();
        GuardedPicture cut(1);
        EXPECT_EQ(ParseAndDecode(d, bytes, cut).decoded, 0) << "full " << full;
        // In header mode the cut takes bits of the closing increment, after the last block is
        // complete, so there is no unwritten block to look for.
        if (full) {
            // The Cr block of the last macroblock had its end of block cut.
            EXPECT_EQ(*BlockAt(cut.data(), 224, 13, 39, 5), 1);
            // The uncut picture did write this block, so the fill value seen in the cut one means
            // that it was left out.
            EXPECT_NE(*BlockAt(whole.data(), 224, 13, 39, 5), 1);
        }
    }
}

TEST(Decode, GarbageAfterGoodSlicesNeverWritesOutside) {
    std::mt19937 rng(99);
    VideoDecoder d;
    for (int i = 0; i < 300; ++i) {
        // Goes through all seven layouts, and the header below is written for the same one.
        d.Reset(i % 7);
        HeaderFields h = HeaderMode(1 + i % 14);
        h.layout = i % 7;
        h.full = i % 2 == 0;
        // Slice prefixes with random rows and random bits between them.
        std::vector<uint8_t> bytes = HeaderBytes(h);
        while (bytes.size() < 7) bytes.push_back(0x11);
        const int slices = i % 3 == 0 ? 17 : 14;
        for (int s = 0; s < slices; ++s) {
            for (uint8_t b : {0x00, 0x00, 0x01}) bytes.push_back(b);
            // Stays below F8, so no slice start is taken for the next unit, yet rows reach 30 and
            // often lie outside the picture.
            bytes.push_back(uint8_t(rng() % 0xF8));
            const int n = int(rng() % 400);
            // Setting the lowest bit rules out zero bytes, which a prefix needs, so the slice
            // count stays exactly 14 or 17 and the header is accepted.
            for (int k = 0; k < n; ++k) bytes.push_back(uint8_t(rng() | 1));  // no 00 00 01
        }
        GuardedPicture picture;
        const DecodeResult r = ParseAndDecode(d, bytes, picture);
        EXPECT_NE(r.parsed, 0u) << i;
        // Whether random bits decode is left open; what counts is that writes stay inside the
        // picture buffer.
        ASSERT_TRUE(picture.CanariesIntact()) << i;
    }
}

// Against the project's encoder: its pictures, full and header mode, decode to exactly
// what it expects a decoder to hold.
TEST(Decode, EncoderPicturesDecodeToItsReconstruction) {
    for (int height : {224, 272}) {
        EncoderSettings settings;
        settings.quantiser = 3;
        VideoEncoder encoder(settings);
        VideoDecoder d;
        d.Reset(6);
        // Lives across the six pictures, because those in header mode update what the earlier ones
        // left.
        GuardedPicture picture;
        std::mt19937 rng(static_cast<uint32_t>(height));
        std::vector<uint8_t> source(size_t(640 * height * 3 / 2));
        for (int i = 0; i < 6; ++i) {
            // A gradient with texture and a bright square that moves.
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < 640; ++x) {
                    // An 80 by 80 square that moves 40 samples per picture, from x = 100 to x =
                    // 300, so some macroblocks change strongly while others carry just noise.
                    const bool square = x >= 100 + 40 * i && x < 180 + 40 * i && y >= 60 && y < 140;
                    source[size_t(y * 640 + x)] =
                        uint8_t(square ? 230 : 40 + (x + 2 * y) / 8 + int(rng() % 9));
                }
            }
            // Chroma repeats values from 120 to 136 and is the same in each picture.
            for (size_t k = size_t(640 * height); k < source.size(); ++k) {
                source[k] = uint8_t(120 + k % 17);
            }
            PictureHeaderFields fields;
            // The first picture is full and gives the decoder a complete base; the following ones
            // may skip macroblocks.
            fields.full = i == 0;
            std::vector<uint8_t> unit;
            ASSERT_TRUE(encoder.Encode(source.data(), 640, height, fields, &unit));
            const DecodeResult r = ParseAndDecode(d, unit, picture);
            ASSERT_EQ(r.decoded, 1) << height << " picture " << i;
            ASSERT_EQ(d.Height(), unsigned(height));
            const uint8_t* expected = encoder.Reconstruction(0);
            ASSERT_NE(expected, nullptr);
            // The match has to be exact: with header-mode pictures, a small difference would stay
            // in skipped blocks and carry into later pictures.
            ASSERT_EQ(0, std::memcmp(picture.data(), expected, size_t(640 * height * 3 / 2)))
                << height << " picture " << i;
        }
    }
}

}  // namespace
}  // namespace quorvan
