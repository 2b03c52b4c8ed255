// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/dual_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/video_decoder.h"
#include "frame/frame_model.h"
#include "support/bitstream_writer.h"

namespace quorvan {
namespace {

// No two neighbouring rows, planes or halves alike: 251 is prime and no row length's divisor.
std::vector<uint8_t> PatternedPicture(unsigned w, unsigned h) {
    std::vector<uint8_t> picture(PictureBytes(w, h));
    // At width 640 the left half of row 0 starts with 0, its right half with 320 % 251 = 69 and
    // row 1 with 640 % 251 = 138, so a copy from the wrong place shows at once.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i % 251);
    return picture;
}

// Where `yuv` differs from the half (0 left, 1 right) of the w x h picture, row by row of
// each plane; empty when it is that half.
std::string HalfMismatch(const uint8_t* yuv, const uint8_t* picture, unsigned w, unsigned h,
                         int half) {
    // The planes follow one another without padding, the last two at half the width and height.
    // For 640x272 the offsets are 0, 174080 and 217600.
    struct Plane {
        size_t offset;  // in the whole picture
        unsigned width, rows;
    } const planes[] = {{0, w, h},
                        {size_t(w) * h, w / 2, h / 2},
                        {size_t(w) * h + size_t(w / 2) * (h / 2), w / 2, h / 2}};
    for (int p = 0; p < 3; ++p) {
        // A chroma row is already half as wide as the picture, so its half is a quarter: 160
        // samples at width 640, one sample at width 4.
        const unsigned rowHalf = planes[p].width / 2;
        for (unsigned y = 0; y < planes[p].rows; ++y) {
            const uint8_t* whole = picture + planes[p].offset + size_t(y) * planes[p].width;
            if (std::memcmp(yuv, whole + half * rowHalf, rowHalf) != 0)
                return "plane " + std::to_string(p) + " row " + std::to_string(y);
            // Moves by the half's own row length, also from plane to plane, so a half must be
            // tightly packed as a w / 2 x h picture.
            yuv += rowHalf;
        }
    }
    return "";
}

// The picture's own channel equals that of its left half, as the parsed header gives it in the
// last test.
PictureChannels Dual(int first, int second, bool firstHidden, bool secondHidden) {
    return {.channel = first,
            .dual = true,
            .firstChannel = first,
            .secondChannel = second,
            .firstHidden = firstHidden,
            .secondHidden = secondHidden};
}

TEST(ChannelPictures, ADualPictureGivesItsShownHalvesAtEveryWidth) {
    struct Case {
        PictureChannels channels;
        int halves[2];  // which half each picture is, -1 past the count
        // Bit n stands for shown channel n: 3 and 9 give 0x0008 | 0x0200 = 0x0208. A hidden half
        // leaves its bit out.
        uint16_t bits;
        const char* what;
    } const cases[] = {
        {Dual(3, 9, false, false), {0, 1}, 0x0208, "both halves"},
        {Dual(3, 9, true, false), {1, -1}, 0x0200, "the left hidden"},
        {Dual(3, 9, false, true), {0, -1}, 0x0008, "the right hidden"},
        {Dual(3, 9, true, true), {-1, -1}, 0, "both hidden"},
        {Dual(15, 0, false, false), {0, 1}, 0x8001, "the last channel left of the first"},
    };
    // Width 4 is the smallest that splits: at 4x2 each chroma plane is 2x1, one sample for each
    // half.
    for (unsigned w : {640u, 352u, 320u, 176u, 4u}) {
        const unsigned h = w == 4 ? 2 : 272;
        const std::vector<uint8_t> picture = PatternedPicture(w, h);
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + " at " + std::to_string(w);
            // New buffers for each case, so samples left by an earlier one cannot pass for this
            // one's.
            std::vector<uint8_t> left(PictureBytes(w / 2, h)), right(left.size());
            const ChannelPictures parts =
                SplitChannelPictures(c.channels, picture.data(), w, h, left.data(), right.data());
            // Holds with both halves hidden too: having nothing to show is not a failure to split.
            EXPECT_FALSE(parts.unsplit) << what;
            EXPECT_EQ(ChannelBits(c.channels), c.bits) << what;
            int n = 0;
            for (const auto& part : parts) {
                // Must stop the test before `halves` is indexed past its two entries.
                ASSERT_LT(n, 2) << what;
                const int half = c.halves[n++];
                ASSERT_GE(half, 0) << what << ": a hidden half was given";
                EXPECT_EQ(part.channel, half ? c.channels.secondChannel : c.channels.firstChannel)
                    << what;
                // Each half keeps its own buffer: with the left hidden, the only picture given
                // still lies in `right`.
                EXPECT_EQ(part.yuv, half ? right.data() : left.data()) << what;
                EXPECT_EQ(part.width, w / 2) << what;
                EXPECT_EQ(part.height, h) << what;
                EXPECT_EQ(HalfMismatch(part.yuv, picture.data(), w, h, half), "")
                    << what << " half " << half;
            }
            // The loop checks only the pictures it is given; this catches one that is missing.
            EXPECT_EQ(n, (c.halves[0] >= 0) + (c.halves[1] >= 0)) << what;
        }
    }
}

TEST(ChannelPictures, ASinglePictureIsItselfAndAnUnsplittableDualNothing) {
    const std::vector<uint8_t> picture = PatternedPicture(640, 272);
    // A filler to recognise untouched buffers by; a copied left half would start with the
    // pattern's 0.
    std::vector<uint8_t> left(PictureBytes(320, 272), 0xEE), right(left.size(), 0xEE);
    PictureChannels single;
    single.channel = 7;
    single.firstChannel = 2;  // what a single picture's header leaves does not count
    const ChannelPictures one =
        SplitChannelPictures(single, picture.data(), 640, 272, left.data(), right.data());
    ASSERT_EQ(one.count, 1);
    EXPECT_EQ(one.pictures[0].channel, 7);
    // The result points into the caller's picture, which must outlive it.
    EXPECT_EQ(one.pictures[0].yuv, picture.data());
    EXPECT_EQ(one.pictures[0].width, 640u);
    EXPECT_EQ(one.pictures[0].height, 272u);
    // Channel 7 gives 1 << 7; counting firstChannel would have set 0x0004.
    EXPECT_EQ(ChannelBits(single), 0x0080);
    EXPECT_EQ(left, std::vector<uint8_t>(left.size(), 0xEE)) << "a single picture is not split";

    // No whole chroma halves: nothing is shown, and the caller is told why.
    for (const auto& [w, h] : {std::pair{642u, 272u}, {640u, 271u}, {0u, 272u}}) {
        // 642 / 2 = 321 chroma samples and 271 rows are odd. The refusal must come before any
        // copying, as the buffer holds only 640x272.
        const ChannelPictures none = SplitChannelPictures(Dual(1, 2, false, false), picture.data(),
                                                          w, h, left.data(), right.data());
        EXPECT_EQ(none.count, 0) << w << "x" << h;
        EXPECT_TRUE(none.unsplit) << w << "x" << h;
    }
}

TEST(ChannelPictures, TheParsedChannelsAreTheDecodersHeader) {
    // A dual picture of channels 4 and 11, its right half hidden, as a recorder writes it.
    bitstream::HeaderFields header;
    header.layout = ZK_ZKT3;
    header.channel = 4;
    header.dual = true;
    header.secondChannel = 11;
    header.secondHidden = true;
    const std::vector<uint8_t> unit = bitstream::FlatPicture(header, 17, 128);
    VideoDecoder decoder;
    decoder.Reset(ZK_ZKT3);
    // The channels are read from what parsing leaves in the decoder, so a failed parse ends the
    // test here.
    ASSERT_NE(decoder.ParseHeader(unit.data(), uint32_t(unit.size())), 0u);
    const PictureChannels c = ParsedPictureChannels(decoder);
    EXPECT_TRUE(c.dual);
    EXPECT_EQ(c.channel, 4);
    EXPECT_EQ(c.firstChannel, 4);
    EXPECT_EQ(c.secondChannel, 11);
    EXPECT_FALSE(c.firstHidden);
    EXPECT_TRUE(c.secondHidden);
    // Only 1 << 4: the hidden channel 11 would have added 0x0800.
    EXPECT_EQ(ChannelBits(c), 0x0010);
}

}  // namespace
}  // namespace quorvan
