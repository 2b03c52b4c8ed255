// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/partial_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codec/video_decoder.h"
#include "codec/video_encoder.h"
#include "support/test_pictures.h"

namespace quorvan::fixtures {

PartialPicture MakePartialPicture(int videoFormat, int channel, int height) {
    PartialPicture out;
    out.width = 640;
    out.height = static_cast<unsigned>(height);
    const size_t luma = size_t(out.width) * out.height;
    const size_t bytes = luma * 3 / 2;

    // The encoder codes the second picture against the first, which differs from it in
    // the top-left corner alone.
    EncoderSettings settings;
    settings.videoFormat = videoFormat;
    settings.quantiser = 8;
    VideoEncoder encoder(settings);
    std::vector<uint8_t> picture =
        test::MakeTestPicture(640, height, test::TestScene::Edges, uint32_t(channel) + 7);
    PictureHeaderFields fields;
    fields.channel = channel;
    std::vector<uint8_t> reference;
    EXPECT_TRUE(encoder.Encode(picture.data(), 640, height, fields, &reference));
    // Flipping the top bit moves each luma sample by 128, such as 16 to 144. The 64 x 64 pixels
    // cover 16 macroblocks.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) picture[size_t(y) * 640 + x] ^= 0x80;
    fields.full = false;
    EXPECT_TRUE(encoder.Encode(picture.data(), 640, height, fields, &out.unit));
    EXPECT_FALSE(encoder.LastStats().full);
    EXPECT_GT(encoder.LastStats().codedMacroblocks, 0);
    // The limit is a quarter of all macroblocks: at height 224 that is 40 x 14 / 4 = 140, well
    // above the 16 altered ones.
    EXPECT_LT(encoder.LastStats().codedMacroblocks, 40 * height / 16 / 4);

    // What it shows over black of its own size, decoded here.
    std::vector<uint8_t> black(kPictureBufferSize, 0);
    std::memset(black.data() + luma, 128, bytes - luma);
    VideoDecoder decoder;
    decoder.Reset(videoFormat);
    EXPECT_NE(decoder.ParseHeader(out.unit.data(), uint32_t(out.unit.size())), 0u);
    EXPECT_EQ(decoder.Width(), out.width);
    EXPECT_EQ(decoder.Height(), out.height);
    EXPECT_EQ(decoder.Decode(out.unit.data(), uint32_t(out.unit.size()), black.data()), 1);
    out.shown.assign(black.begin(), black.begin() + ptrdiff_t(bytes));
    // The bottom-right corner of each plane is not coded.
    const size_t chroma = luma / 4;
    EXPECT_EQ(out.shown[luma - 1], 0);
    EXPECT_EQ(out.shown[luma + chroma - 1], 128);
    EXPECT_EQ(out.shown[bytes - 1], 128);
    return out;
}

}  // namespace quorvan::fixtures
