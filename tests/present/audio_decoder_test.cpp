// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/audio_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "codec/g711.h"

namespace quorvan {
namespace {

// G.711 as the recommendation tabulates it, on the 16-bit scale: each code's segment has a
// first reconstruction value and a step; A-law values sit mid-interval.
int AlawReference(uint8_t code) {
    const int v = code ^ 0x55;  // even bits are inverted on the line
    const int segment = (v >> 4) & 7, q = v & 15;
    // 12-bit magnitudes: segment 0 and 1 step 2 from 0 and 32, then doubling.
    static const int start[8] = {0, 32, 64, 128, 256, 512, 1024, 2048};
    static const int step[8] = {2, 2, 4, 8, 16, 32, 64, 128};
    const int magnitude = (start[segment] + q * step[segment] + step[segment] / 2) * 8;
    return (v & 0x80) ? magnitude : -magnitude;  // sign bit 1 is positive
}

int UlawReference(uint8_t code) {
    const int v = static_cast<uint8_t>(~code);  // all bits inverted on the line
    const int segment = (v >> 4) & 7, q = v & 15;
    // 14-bit magnitudes: first values 0, 33, 99, ... (33 * (2^s - 1)), steps 2^(s+1).
    static const int start[8] = {0, 33, 99, 231, 495, 1023, 2079, 4191};
    const int magnitude = (start[segment] + q * (2 << segment)) * 4;
    return (v & 0x80) ? -magnitude : magnitude;  // sign bit 1 is negative
}

TEST(AudioDecoder, SetupGivesTheDeviceFormat) {
    const struct {
        int format;
        uint32_t rate;
        uint16_t bits;
    } cases[] = {{ZK_UPCM8, 8000, 8},    {ZK_SPCM8, 8000, 8},  {ZK_UPCM16, 16000, 16},
                 {ZK_SPCM16, 11025, 16}, {ZK_ALAW, 16000, 16}, {ZK_MLAW, 8000, 16},
                 {0, 8000, 8},           {7, 16000, 8}};
    for (const auto& c : cases) {
        CAudioDecoder decoder;
        const PcmFormat f = decoder.Setup(c.format, c.rate);
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.channels, 1);
        EXPECT_EQ(f.samplesPerSec, c.rate);
        EXPECT_EQ(f.bitsPerSample, c.bits) << "format " << c.format;
        EXPECT_EQ(f.blockAlign, c.bits / 8);
        EXPECT_EQ(f.avgBytesPerSec, c.rate * c.bits / 8);
        EXPECT_EQ(f.extraSize, 0);
        EXPECT_EQ(decoder.Format(), c.format);
    }
    // The configured build: 16-bit mono at 32000 bytes a second.
    CAudioDecoder decoder;
    EXPECT_EQ(decoder.Format(), ZK_UPCM8);
    EXPECT_EQ(decoder.Rate(), 8000u);
    EXPECT_EQ(decoder.Setup(ZK_ALAW, 16000).avgBytesPerSec, 32000u);
}

std::vector<uint8_t> AllCodes() {
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[i] = static_cast<uint8_t>(i);
    return codes;
}

std::vector<uint8_t> DecodeAll(int format, const std::vector<uint8_t>& in, uint32_t capacity) {
    CAudioDecoder decoder;
    decoder.Setup(format, 16000);
    std::vector<uint8_t> out(capacity, 0xCD);
    uint32_t length = 0xFFFF;
    decoder.Decode(in.data(), static_cast<uint32_t>(in.size()), out.data(), capacity, length);
    EXPECT_LE(length, capacity);
    out.resize(length);
    return out;
}

int SampleAt(const std::vector<uint8_t>& pcm, int i) {
    return static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
}

TEST(AudioDecoder, AlawExpandsEveryCodeByG711) {
    const auto pcm = DecodeAll(ZK_ALAW, AllCodes(), 512);
    ASSERT_EQ(pcm.size(), 512u);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(SampleAt(pcm, code), AlawReference(static_cast<uint8_t>(code))) << code;
        // Agrees with the codec's own G.711, and re-encodes to the same code.
        EXPECT_EQ(SampleAt(pcm, code), AlawToLinear(static_cast<uint8_t>(code))) << code;
        EXPECT_EQ(LinearToAlaw(static_cast<int16_t>(SampleAt(pcm, code))), code);
    }
    // The zero codes and the extremes.
    EXPECT_EQ(SampleAt(pcm, 0xD5), 8);
    EXPECT_EQ(SampleAt(pcm, 0x55), -8);
    EXPECT_EQ(SampleAt(pcm, 0xAA), 32256);
    EXPECT_EQ(SampleAt(pcm, 0x2A), -32256);
    // Little-endian byte order on the way out.
    EXPECT_EQ(pcm[2 * 0xAA], 0x00);
    EXPECT_EQ(pcm[2 * 0xAA + 1], 0x7E);
}

TEST(AudioDecoder, MulawExpandsEveryCodeByG711) {
    const auto pcm = DecodeAll(ZK_MLAW, AllCodes(), 512);
    ASSERT_EQ(pcm.size(), 512u);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(SampleAt(pcm, code), UlawReference(static_cast<uint8_t>(code))) << code;
        EXPECT_EQ(SampleAt(pcm, code), UlawToLinear(static_cast<uint8_t>(code))) << code;
        // 0x7F is the negative zero; it re-encodes as the positive one.
        if (code != 0x7F) {
            EXPECT_EQ(LinearToUlaw(static_cast<int16_t>(SampleAt(pcm, code))), code);
        }
    }
    EXPECT_EQ(SampleAt(pcm, 0xFF), 0);
    EXPECT_EQ(SampleAt(pcm, 0x7F), 0);
    EXPECT_EQ(SampleAt(pcm, 0x80), 32124);
    EXPECT_EQ(SampleAt(pcm, 0x00), -32124);
}

TEST(AudioDecoder, TablesRiseWithTheCode) {
    // Within each sign, a larger segment or step never decodes to less.
    for (int v = 0x80; v < 0xFF; ++v) {
        EXPECT_LT(CAudioDecoder::AlawTable()[v ^ 0x55], CAudioDecoder::AlawTable()[(v + 1) ^ 0x55]);
        EXPECT_GT(CAudioDecoder::UlawTable()[~v & 0xFF],
                  CAudioDecoder::UlawTable()[~(v + 1) & 0xFF]);
    }
}

TEST(AudioDecoder, PcmFormatsCopyOrFlipTheSign) {
    const auto codes = AllCodes();
    for (int format : {ZK_UPCM8, ZK_UPCM16, ZK_SPCM16}) {
        EXPECT_EQ(DecodeAll(format, codes, 256), codes) << "format " << format;
    }
    const auto flipped = DecodeAll(ZK_SPCM8, codes, 256);
    ASSERT_EQ(flipped.size(), 256u);
    EXPECT_EQ(flipped[0x00], 0x80);
    EXPECT_EQ(flipped[0x80], 0x00);
    EXPECT_EQ(flipped[0x7F], 0xFF);
    EXPECT_EQ(flipped[0xFF], 0x7F);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(flipped[i], (i + 128) & 0xFF);
}

TEST(AudioDecoder, UnknownFormatWritesNothing) {
    for (int format : {0, 7, -1}) {
        CAudioDecoder decoder;
        decoder.Setup(format, 8000);
        const uint8_t in[4] = {1, 2, 3, 4};
        uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
        uint32_t length = 1234;
        decoder.Decode(in, 4, out, sizeof out, length);
        EXPECT_EQ(length, 1234u);
        for (uint8_t b : out) EXPECT_EQ(b, 9);
        EXPECT_EQ(decoder.DecodedSize(4), 0u);
    }
}

// Output that would overrun the caller's buffer is cut at a whole sample.
TEST(AudioDecoder, OutputStopsAtTheBufferEnd) {
    const struct {
        int format;
        uint32_t inLength, capacity, expected;
    } cases[] = {
        {ZK_ALAW, 4088, 8192, 8176}, {ZK_ALAW, 4096, 8192, 8192}, {ZK_ALAW, 4096, 8191, 8190},
        {ZK_MLAW, 10, 5, 4},         {ZK_UPCM8, 10, 7, 7},        {ZK_SPCM16, 10, 7, 6},
        {ZK_UPCM16, 9, 100, 8},  // half a sample is dropped, so the ring stays aligned
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> in(c.inLength, 0xD5);
        EXPECT_EQ(DecodeAll(c.format, in, c.capacity).size(), c.expected)
            << "format " << c.format << " in " << c.inLength << " room " << c.capacity;
    }
    CAudioDecoder decoder;
    decoder.Setup(ZK_ALAW, 16000);
    EXPECT_EQ(decoder.DecodedSize(4088), 8176u);
}

}  // namespace
}  // namespace quorvan
