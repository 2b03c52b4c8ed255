// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/block_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/recording_fixtures.h"
#include "support/time_fixtures.h"

namespace quorvan {
namespace {

// The checksum restated from its definition: CRC-8 (x^8 + x^2 + x + 1) of one byte, bit by
// bit, and the stored update c = c XOR crc(b XOR c).
uint8_t Crc8OfByte(uint8_t b) {
    uint8_t c = b;
    // The top bit decides whether 0x07 is folded in after the shift, and the cast drops the ninth
    // bit. From 1, seven shifts reach 0x80 and the eighth leaves 0x07.
    for (int i = 0; i < 8; ++i) c = static_cast<uint8_t>(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
    return c;
}
uint8_t ChecksumByDefinition(const uint8_t* h) {
    uint8_t c = 0xFF;
    // Byte 7 is left out because it holds the result. For seven zero bytes c runs 0xFF, 0x0C,
    // 0x28, 0xF0, 0x2E, 0xE4, 0x56, 0xF3, and the complement of the last is 0x0C.
    for (int i = 0; i < 7; ++i) c ^= Crc8OfByte(static_cast<uint8_t>(h[i] ^ c));
    return static_cast<uint8_t>(~c);
}

TEST(HeaderChecksum, KnownHeadersAndDefinition) {
    // The restated checksum is pinned first, since the random comparison below proves nothing if
    // it is wrong.
    ASSERT_EQ(Crc8OfByte(1), 0x07);
    ASSERT_EQ(Crc8OfByte(2), 0x0E);
    const uint8_t zeros[7] = {};
    // The result is not zero, so a header of eight zero bytes does not pass as valid.
    EXPECT_EQ(HeaderChecksum(zeros), 0x0C);
    const uint8_t example[7] = {0x4B, 0x9E, 0x5F, 0x00, 0x00, 0x01, 0x01};
    EXPECT_EQ(HeaderChecksum(example), 0xB3);

    fixtures::Random random(7);
    for (int i = 0; i < 2000; ++i) {
        uint8_t h[7];
        for (uint8_t& b : h) b = random.Byte();
        ASSERT_EQ(HeaderChecksum(h), ChecksumByDefinition(h)) << i;
    }
}

TEST(NewStyleHeader, ExampleHeaderAndMismatch) {
    // The parsed time is local time, so the zone has to be fixed before the fields can be
    // compared.
    ScopedTimeZone utc("UTC");
    // Bytes 0-3 are the seconds, 0x4B9E5F00 = 1268670208, bytes 4-5 the channel mask, byte 6 the
    // frame skip and byte 7 the checksum.
    uint8_t h[8] = {0x4B, 0x9E, 0x5F, 0x00, 0x00, 0x01, 0x01, 0xB3};
    BlockHeaderInfo info = ParseNewStyleHeader(h, true);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.seconds, 1268670208);
    EXPECT_EQ(info.channelMask, 1);
    EXPECT_EQ(info.frameSkip, 1);
    EXPECT_EQ(info.time, (FrameTime{2010, 3, 1, 15, 16, 23, 28, 0}));  // a Monday

    uint8_t made[8];
    MakeNewStyleHeader(made, 1268670208, 1, 1, true);
    EXPECT_EQ(std::vector<uint8_t>(made, made + 8), std::vector<uint8_t>(h, h + 8));

    h[7] ^= 0x01;
    EXPECT_FALSE(ParseNewStyleHeader(h, true).valid);
    // The checksum covers byte 6 whole, bit 7 included, though frameSkip ignores it.
    h[7] ^= 0x01;
    h[6] |= 0x80;
    EXPECT_FALSE(ParseNewStyleHeader(h, true).valid);
    // With the checksum made anew the header passes again, and 0x81 without bit 7 still reads as a
    // frame skip of 1.
    h[7] = HeaderChecksum(h);
    info = ParseNewStyleHeader(h, true);
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.frameSkip, 1);
}

TEST(NewStyleHeader, ByteOrderFollowsFormat) {
    ScopedTimeZone utc("UTC");
    uint8_t h[8] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    h[7] = HeaderChecksum(h);
    struct Case {
        int format;
        int32_t seconds;
        uint16_t mask;
        FrameTime time;
    };
    // The same bytes read both ways: 00 00 00 01 is 1 or 0x01000000 = 16777216, and 00 01 is 1 or
    // 256. The larger count is 194 days, 4:20:16 after the epoch, hence 14 July.
    const Case cases[] = {
        {ZK_ZKC, 1, 1, {1970, 1, 4, 1, 0, 0, 1, 0}},
        {ZK_ZK9, 16777216, 256, {1970, 7, 2, 14, 4, 20, 16, 0}},
        {ZK_ZKT3, 16777216, 256, {1970, 7, 2, 14, 4, 20, 16, 0}},
    };
    for (const Case& c : cases) {
        const BlockHeaderInfo info = ParseNewStyleHeader(h, UsesBigEndianBlocks(c.format));
        ASSERT_TRUE(info.valid);
        EXPECT_EQ(info.seconds, c.seconds) << c.format;
        EXPECT_EQ(info.channelMask, c.mask) << c.format;
        EXPECT_EQ(info.time, c.time) << c.format;
    }
}

TEST(NewStyleHeader, MadeHeadersParseBackAndFollowTimeZone) {
    for (bool bigEndian : {false, true}) {
        // The ends of the non-negative signed 32-bit range and one value between them. Only the
        // seconds are compared, so this part holds in any time zone.
        for (int64_t seconds : {int64_t{0}, int64_t{1268670208}, int64_t{2147483647}}) {
            uint8_t h[8];
            // The two mask bytes differ, so a wrong byte order would give 0x0FA5. 0x7F is the
            // largest frame skip that fits below bit 7.
            MakeNewStyleHeader(h, seconds, 0xA50F, 0x7F, bigEndian);
            const BlockHeaderInfo info = ParseNewStyleHeader(h, bigEndian);
            EXPECT_TRUE(info.valid);
            EXPECT_EQ(info.seconds, seconds);
            EXPECT_EQ(info.channelMask, 0xA50F);
            EXPECT_EQ(info.frameSkip, 0x7F);
        }
    }
    // Local time: three hours east of UTC moves the hour, the day of week comes along.
    ScopedTimeZone east("XYZ-3");
    // A POSIX zone string counts hours west of UTC as positive, so -3 lies east and 16:23 becomes
    // 19:23.
    EXPECT_EQ(LocalFrameTime(1268670208), (FrameTime{2010, 3, 1, 15, 19, 23, 28, 0}));
    EXPECT_EQ(LocalFrameTime(1268600000).dayOfWeek, 0);  // 2010-03-14 23:53 there: Sunday
}

TEST(SwapWordBytes, ExchangesTheBytesOfEveryWord) {
    std::vector<uint8_t> b = {0xAB, 0xCD, 0xEF, 0x12};
    SwapWordBytes(b.data(), b.size());
    EXPECT_EQ(b, (std::vector<uint8_t>{0xCD, 0xAB, 0x12, 0xEF}));

    fixtures::Random random(3);
    std::vector<uint8_t> block(4096 + 6);
    for (uint8_t& x : block) x = random.Byte();
    std::vector<uint8_t> swapped = block;
    SwapWordBytes(swapped.data() + 2, 4096);  // not 8-byte aligned
    for (size_t i = 0; i < block.size(); ++i) {
        const bool inside = i >= 2 && i < 4098;
        // The range starts at an even index, so each word is an even byte and the odd one after
        // it: 2 and 3 trade places. The two bytes before the range and the four after it must stay
        // as they were.
        const size_t from = inside ? (i % 2 == 0 ? i + 1 : i - 1) : i;
        ASSERT_EQ(swapped[i], block[from]) << i;
    }
}

TEST(OldStyleHeader, AcceptanceAndAttributes) {
    struct Case {
        uint8_t h[8];
        bool valid, audio;
        uint8_t frameSkip;
        uint16_t mask;
        FrameTime time;
    };
    // Bit 7 is ignored in the year and frame skip bytes: 0x8A still means 2010 and 0x82 means 2.
    // In bytes 1 and 7 it marks audio. A month of 0x80 is 0 once that bit is cleared, so the
    // header is refused but still reported as audio. The header has no day of week, so that field
    // stays 0.
    const Case cases[] = {
        {{0x0A, 3, 15, 16, 23, 28, 0x02, 0x05}, true, false, 2, 5, {2010, 3, 0, 15, 16, 23, 28, 0}},
        {{0x8A, 3, 15, 16, 23, 28, 0x82, 0x05}, true, false, 2, 5, {2010, 3, 0, 15, 16, 23, 28, 0}},
        {{0x0A, 0x83, 15, 16, 23, 28, 2, 5}, true, true, 0, 0, {2010, 3, 0, 15, 16, 23, 28, 0}},
        {{0x0A, 3, 15, 16, 23, 28, 2, 0x81}, true, true, 0, 0, {2010, 3, 0, 15, 16, 23, 28, 0}},
        // Hour is only checked against 59: accepted, but the time is not a valid one.
        {{0x0A, 3, 15, 59, 23, 28, 2, 1}, true, false, 2, 1, {2010, 3, 0, 15, 59, 23, 28, 0}},
        {{0x0A, 3, 15, 60, 23, 28, 2, 1}, false, false, 2, 1, {}},
        {{0x0A, 3, 15, 16, 60, 28, 2, 1}, false, false, 2, 1, {}},
        {{0x0A, 3, 15, 16, 23, 60, 2, 1}, false, false, 2, 1, {}},
        {{0x0A, 0, 15, 16, 23, 28, 2, 1}, false, false, 2, 1, {}},
        {{0x0A, 13, 15, 16, 23, 28, 2, 1}, false, false, 2, 1, {}},
        {{0x0A, 3, 0, 16, 23, 28, 2, 1}, false, false, 2, 1, {}},
        {{0x0A, 3, 32, 16, 23, 28, 2, 1}, false, false, 2, 1, {}},
        {{0x0A, 0x80, 15, 16, 23, 28, 2, 1}, false, true, 0, 0, {}},
    };
    for (const Case& c : cases) {
        uint8_t h[8];
        // The parser changes the header it is given, so it gets a copy and the table stays
        // constant.
        std::copy(c.h, c.h + 8, h);
        const BlockHeaderInfo info = ParseOldStyleHeader(h);
        SCOPED_TRACE(testing::Message() << "case with bytes 1,3,7 = " << int(c.h[1]) << ","
                                        << int(c.h[3]) << "," << int(c.h[7]));
        EXPECT_EQ(info.valid, c.valid);
        EXPECT_EQ(info.audio, c.audio);
        // For audio headers the skip and mask in the table are only fillers and are not compared.
        if (!c.audio) {
            EXPECT_EQ(info.frameSkip, c.frameSkip);
            EXPECT_EQ(info.channelMask, c.mask);
        }
        if (c.valid) {
            EXPECT_EQ(info.time, c.time);
        }
        // Both audio bits are cleared in place.
        EXPECT_EQ(h[1] & 0x80, 0);
        EXPECT_EQ(h[7] & 0x80, 0);
    }
}

TEST(OldStyleHeader, MadeFromLocalTime) {
    struct tm t {};
    // tm_year counts from 1900 and tm_mon from 0, while the header stores years from 2000 and
    // months from 1: 110 becomes 0x0A and 2 becomes 0x03.
    t.tm_year = 110;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 16;
    t.tm_min = 23;
    t.tm_sec = 28;
    struct Case {
        const struct tm* time;
        bool audio;
        std::vector<uint8_t> bytes;
    };
    // The frame skip 0x85 loses bit 7 and is stored as 0x05. Audio is marked in byte 1 only,
    // turning 0x03 into 0x83. Without a time the month is 0 and the clock bytes are 0xFF, values
    // that ParseOldStyleHeader refuses.
    const Case cases[] = {
        {&t, false, {0x0A, 0x03, 0x0F, 0x10, 0x17, 0x1C, 0x05, 0x01}},
        {&t, true, {0x0A, 0x83, 0x0F, 0x10, 0x17, 0x1C, 0x05, 0x01}},
        {nullptr, false, {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x05, 0x01}},
    };
    for (const Case& c : cases) {
        uint8_t h[8];
        MakeOldStyleHeader(h, c.time, 0x85, c.audio);
        EXPECT_EQ(std::vector<uint8_t>(h, h + 8), c.bytes);
    }
}

}  // namespace
}  // namespace quorvan
