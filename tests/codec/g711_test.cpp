// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/g711.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace quorvan {
namespace {

TEST(G711, ExpandsKnownCodes) {
    struct Case {
        uint8_t code;
        int16_t sample;
    };
    // A-law: even bits inverted on the line; 0xD5/0x55 are the smallest levels (+-8),
    // 0xD4 the next one up (16 + 8), 0xAA/0x2A the largest (+-32256).
    const Case alaw[] = {{0xD5, 8}, {0x55, -8}, {0xD4, 24}, {0xAA, 32256}, {0x2A, -32256}};
    for (const Case& c : alaw) EXPECT_EQ(AlawToLinear(c.code), c.sample) << int(c.code);
    // mu-law: all bits inverted; 0xFF and 0x7F are the two zeros, 0x80/0x00 the largest
    // levels (+-32124), 0xFE/0x7E the first step (+-8), 0xEF the second segment's first
    // level (2 * 132 - 132) and 0xD5 segment 2, step 10 ((10 * 8 + 132) * 4 - 132).
    const Case ulaw[] = {{0xFF, 0}, {0x7F, 0},  {0x80, 32124}, {0x00, -32124},
                         {0xFE, 8}, {0x7E, -8}, {0xEF, 132},   {0xD5, 716}};
    for (const Case& c : ulaw) EXPECT_EQ(UlawToLinear(c.code), c.sample) << int(c.code);
}

TEST(G711, EncodingADecodedValueGivesTheCodeBack) {
    for (int code = 0; code < 256; ++code) {
        const uint8_t c = static_cast<uint8_t>(code);
        EXPECT_EQ(LinearToAlaw(AlawToLinear(c)), c) << code;
        if (c != 0x7F) {  // 0x7F is -0 and comes back as 0xFF
            EXPECT_EQ(LinearToUlaw(UlawToLinear(c)), c) << code;
        }
    }
    EXPECT_EQ(LinearToUlaw(0), 0xFF);
    EXPECT_EQ(LinearToAlaw(0), 0xD5);
    EXPECT_EQ(LinearToAlaw(-1), 0x55);
}

TEST(G711, EncodingQuantisesEverySampleToItsNearestLevel) {
    int previousA = -40000, previousU = -40000;
    for (int x = -32768; x <= 32767; ++x) {
        const int16_t s = static_cast<int16_t>(x);
        const int a = AlawToLinear(LinearToAlaw(s));
        const int u = UlawToLinear(LinearToUlaw(s));
        // Decoded levels follow the input without going back.
        ASSERT_GE(a, previousA) << x;
        ASSERT_GE(u, previousU) << x;
        previousA = a;
        previousU = u;
        // Error within half a step: A-law steps are 16 << (segment - 1) (16 in segments
        // 0 and 1), mu-law steps 8 << segment on the biased magnitude.
        const int magnitude = x < 0 ? -x - 1 : x;
        int segmentA = 0;
        while (segmentA < 7 && magnitude >= (256 << segmentA)) ++segmentA;
        const int stepA = 16 << (segmentA > 0 ? segmentA - 1 : 0);
        ASSERT_LE(std::abs(a - x), stepA / 2) << x;
        if (magnitude + 132 <= 32767) {  // beyond that the code clips at its top level
            int segmentU = 0;
            while (segmentU < 7 && magnitude + 132 >= (256 << segmentU)) ++segmentU;
            ASSERT_LE(std::abs(u - x), (8 << segmentU) / 2) << x;
        } else {
            ASSERT_EQ(std::abs(u), 32124) << x;
        }
    }
}

TEST(G711, HalvesAreMirrorImagesInTheSignBit) {
    for (int x = 0; x <= 32767; ++x) {
        const int16_t s = static_cast<int16_t>(x), mirror = static_cast<int16_t>(-x - 1);
        ASSERT_EQ(LinearToAlaw(mirror), LinearToAlaw(s) ^ 0x80) << x;
        ASSERT_EQ(LinearToUlaw(mirror), LinearToUlaw(s) ^ 0x80) << x;
    }
    for (int code = 0; code < 128; ++code) {
        const uint8_t c = static_cast<uint8_t>(code);
        EXPECT_EQ(AlawToLinear(c), -AlawToLinear(c | 0x80));
        EXPECT_EQ(UlawToLinear(c), -UlawToLinear(c | 0x80));
    }
}

}  // namespace
}  // namespace quorvan
