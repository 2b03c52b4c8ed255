// SPDX-License-Identifier: GPL-3.0-or-later
// The coded-macroblock map read without decoding is the one decoding derives, and the
// encoder's own count of what it coded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/video_decoder.h"
#include "codec/video_encoder.h"
#include "frame/frame_model.h"
#include "support/test_pictures.h"

namespace quorvan {
namespace {

using test::MakeTestPicture;
using test::TestScene;

// Picture n of a case is coded full when n % fullEvery is 0: of the twelve pictures, 6 makes
// numbers 0 and 6 full and leaves ten partial, while 1 makes them all full.
struct MapCase {
    const char* name;
    int videoFormat;
    int height;
    TestScene scene;
    int fullEvery;
    int quantiser;
};

class CodedMapTest : public ::testing::TestWithParam<MapCase> {};

// Runs the same coded pictures through two decoders, one asked only for the map and one decoding,
// and compares both results with the encoder's statistics.
TEST_P(CodedMapTest, MapMatchesDecodingAndTheEncoder) {
    const MapCase& c = GetParam();
    EncoderSettings settings;
    settings.videoFormat = c.videoFormat;
    settings.quantiser = c.quantiser;
    VideoEncoder encoder(settings);
    // Two objects, so that the map cannot draw on anything left behind by decoding the same
    // picture.
    VideoDecoder decoder, mapper;
    decoder.Reset(c.videoFormat);
    mapper.Reset(c.videoFormat);
    // One buffer serves the whole run, so a partial picture is decoded over the picture before it.
    std::vector<uint8_t> picture(kPictureBufferSize, 0), unit;
    int partial = 0, someCoded = 0;
    for (int n = 0; n < 12; ++n) {
        const std::vector<uint8_t> source = MakeTestPicture(640, c.height, c.scene, 3, n);
        PictureHeaderFields fields;
        fields.full = n % c.fullEvery == 0;
        ASSERT_TRUE(encoder.Encode(source.data(), 640, c.height, fields, &unit));
        const EncodeStats stats = encoder.LastStats();
        // ParseHeader returns 0 for a header it refuses. Each object parses the unit itself before
        // MapCoded or Decode is called on it.
        ASSERT_NE(mapper.ParseHeader(unit.data(), uint32_t(unit.size())), 0u);
        CodedMap map;
        ASSERT_EQ(mapper.MapCoded(unit.data(), uint32_t(unit.size()), &map), 1) << n;
        ASSERT_NE(decoder.ParseHeader(unit.data(), uint32_t(unit.size())), 0u);
        ASSERT_EQ(decoder.Decode(unit.data(), uint32_t(unit.size()), picture.data()), 1) << n;
        EXPECT_TRUE(map == decoder.LastCoded()) << "picture " << n;
        EXPECT_EQ(map.full, stats.full);
        EXPECT_EQ(map.columns, 40u);
        EXPECT_EQ(map.rows, unsigned(c.height / 16));
        // Macroblocks are 16x16, so 640 wide gives 40 columns. A full picture has to count every
        // one, 40 * 224 / 16 = 560 or 680 at height 272; a partial one has to match the encoder's
        // count.
        EXPECT_EQ(map.Count(), stats.full ? 40 * c.height / 16 : stats.codedMacroblocks)
            << "picture " << n;
        if (!stats.full) {
            ++partial;
            someCoded += map.Count() > 0;
        }
    }
    // Without these two checks a case could pass with no partial picture, or with partial ones
    // that coded nothing. A case with fullEvery 1 has no partial pictures to count.
    if (c.fullEvery > 1) {
        EXPECT_GT(partial, 0);
        EXPECT_GT(someCoded, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, CodedMapTest,
    ::testing::Values(MapCase{"Natural224", ZK_ZKC, 224, TestScene::Natural, 6, 2},
                      MapCase{"Edges272", ZK_ZKC, 272, TestScene::Edges, 4, 8},
                      MapCase{"NoiseCoarse", ZK_ZKC, 224, TestScene::Noise, 5, 14},
                      MapCase{"AllFull", ZK_ZKC, 272, TestScene::Texture, 1, 2},
                      MapCase{"LayoutZero", ZK_ZK4, 224, TestScene::Natural, 6, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Cut short or spoilt, a picture fails the map exactly when it fails decoding, and the
// map it leaves is what decoding had walked.
TEST(CodedMap, DamagedPicturesFailAsDecodingFails) {
    EncoderSettings settings;
    VideoEncoder encoder(settings);
    std::vector<uint8_t> unit, picture(kPictureBufferSize, 0);
    std::vector<std::vector<uint8_t>> units;
    for (int n = 0; n < 3; ++n) {
        const std::vector<uint8_t> source = MakeTestPicture(640, 224, TestScene::Natural, 5, n);
        PictureHeaderFields fields;
        fields.full = n == 0;
        ASSERT_TRUE(encoder.Encode(source.data(), 640, 224, fields, &unit));
        units.push_back(unit);
    }
    int failures = 0;
    for (const std::vector<uint8_t>& whole : units) {
        // The step scales with the unit, giving at most 37 lengths: a unit of 3700 bytes is cut at
        // 8, 109, 210 and so on up to 3644.
        for (size_t cut = 8; cut < whole.size(); cut += whole.size() / 37 + 1) {
            std::vector<uint8_t> damaged(whole.begin(), whole.begin() + cut);
            // An odd length also gets four bits of its middle byte flipped, so the units are not
            // merely shortened.
            if (cut % 2) damaged[cut / 2] ^= 0x5A;
            // Fresh objects for each cut keep one damaged unit from affecting the next. The
            // partial units are therefore read without the pictures that came before them.
            VideoDecoder decoder, mapper;
            decoder.Reset(ZK_ZKC);
            mapper.Reset(ZK_ZKC);
            const uint32_t n = uint32_t(damaged.size());
            const bool parsed = decoder.ParseHeader(damaged.data(), n) != 0;
            ASSERT_EQ(parsed, mapper.ParseHeader(damaged.data(), n) != 0);
            // With the header refused by both there is no map to compare.
            if (!parsed) continue;
            CodedMap map;
            const int mapped = mapper.MapCoded(damaged.data(), n, &map);
            const int decoded = decoder.Decode(damaged.data(), n, picture.data());
            EXPECT_EQ(mapped, decoded) << "cut at " << cut;
            // Compared after a failure too: the two walks have to stop at the same macroblock, not
            // just return the same result.
            EXPECT_TRUE(map == decoder.LastCoded()) << "cut at " << cut;
            failures += decoded == 0;
        }
    }
    // Shows that the damage did break some pictures; otherwise the comparisons would have covered
    // only successful decoding.
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace quorvan
