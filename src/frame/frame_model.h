// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every media source delivers: units of one compressed picture or one block of
// audio samples, the codes that pick the compressed formats, start codes and time stamps.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace quorvan {

// Channels are 0-15 inside the program and 1-16 on screen. Audio channels are 0-3.
constexpr int kMaxChannels = 16;
constexpr int kMaxAudioChannels = 4;

// Largest units a source delivers.
constexpr uint32_t kMaxVideoUnit = 0x20000;    // 131072; longer units are cut to this
constexpr uint32_t kOldStyleAudioUnit = 4088;  // one old-style audio block's payload
constexpr uint32_t kNetworkAudioUnit = 4096;

// Start codes: 00 00 01 followed by a type byte.
constexpr uint8_t kTypeVideoPredicted = 0xF8;  // in layouts 1, 3-6 a predicted picture
constexpr uint8_t kTypeVideoFull = 0xF9;       // in layouts 1, 3-6 a full picture
constexpr uint8_t kTypeAudio0 = 0xFA;          // FA..FD: audio of audio channel 0..3
constexpr uint8_t kTypeAudio3 = 0xFD;
constexpr uint8_t kTypeControl = 0xFE;  // network control message, never stored

constexpr uint32_t kStartCodePrefix = 0x000001;
constexpr uint32_t StartCode(uint8_t type) {
    return 0x00000100u | type;
}
// A 32-bit shift register holding the last four bytes ends a unit on these values.
constexpr bool IsUnitStartCode(uint32_t reg) {
    return reg >= 0x000001F8u && reg <= 0x000001FDu;
}
// The same test for a register filled from the other side (backward scans).
constexpr bool IsUnitStartCodeReversed(uint32_t reg) {
    return (reg & 0x00FFFFFFu) == 0x00010000u && (reg >> 24) >= 0xF8 && (reg >> 24) <= 0xFD;
}
constexpr bool IsVideoType(uint8_t type) {
    return type == kTypeVideoPredicted || type == kTypeVideoFull;
}
constexpr bool IsAudioType(uint8_t type) {
    return type >= kTypeAudio0 && type <= kTypeAudio3;
}

// VideoFormat: build-time code selecting frame-header layout and block-header style.
enum VideoFormat : int {
    ZK_ZK4 = 0,  // old-style block headers, 3 channel bits
    ZK_ZK9 = 1,
    ZK_ZKN = 2,  // the layout of every live network stream
    ZK_ZKT = 3,
    ZK_ZKT2 = 4,
    ZK_ZKT3 = 5,  // dual pictures
    ZK_ZKC = 6,   // new style with big-endian header fields; the configured build
};
constexpr int kVideoFormatCount = 7;
constexpr int kConfiguredVideoFormat = ZK_ZKC;
constexpr int kNetworkVideoFormat = ZK_ZKN;

// AudioFormat: build-time code selecting how audio bytes become PCM.
enum AudioFormat : int {
    ZK_UPCM8 = 1,
    ZK_SPCM8 = 2,
    ZK_UPCM16 = 3,
    ZK_SPCM16 = 4,
    ZK_ALAW = 5,
    ZK_MLAW = 6,
};
constexpr int kConfiguredAudioFormat = ZK_ALAW;
constexpr int kConfiguredSampleRate = 16000;
constexpr int kConfiguredChannelCount = 4;

constexpr std::string_view kVideoFormatNames[kVideoFormatCount] = {
    "ZK_ZK4", "ZK_ZK9", "ZK_ZKN", "ZK_ZKT", "ZK_ZKT2", "ZK_ZKT3", "ZK_ZKC"};
constexpr std::string_view kAudioFormatNames[6] = {"ZK_UPCM8",  "ZK_SPCM8", "ZK_UPCM16",
                                                   "ZK_SPCM16", "ZK_ALAW",  "ZK_MLAW"};
constexpr std::string_view kUnknownVideoFormatMessage = "Unkown Video Format";
constexpr std::string_view kUnknownAudioFormatMessage = "Unkown Audio Format";

// Names are compared in table order; -1 when unknown.
constexpr int VideoFormatFromName(std::string_view name) {
    for (int i = 0; i < kVideoFormatCount; ++i)
        if (kVideoFormatNames[i] == name) return i;
    return -1;
}
constexpr int AudioFormatFromName(std::string_view name) {
    for (int i = 0; i < 6; ++i)
        if (kAudioFormatNames[i] == name) return i + 1;
    return -1;
}
constexpr std::string_view VideoFormatName(int code) {
    return code >= 0 && code < kVideoFormatCount ? kVideoFormatNames[code] : std::string_view{};
}
constexpr std::string_view AudioFormatName(int code) {
    return code >= 1 && code <= 6 ? kAudioFormatNames[code - 1] : std::string_view{};
}

// Old-style recordings (ZK_ZK4) use date-byte block headers; all others the checksummed style.
constexpr bool UsesOldStyleBlocks(int videoFormat) {
    return videoFormat == ZK_ZK4;
}
constexpr bool UsesBigEndianBlocks(int videoFormat) {
    return videoFormat == ZK_ZKC;
}
// Channel of a video unit as recordings report it: byte 4, 3 bits in ZK_ZK4, else 4 bits.
constexpr int ReaderChannel(int videoFormat, uint8_t byte4) {
    return videoFormat == ZK_ZK4 ? (byte4 & 7) : (byte4 & 15);
}
// Whether a video unit (bytes 0..4 present) is a full picture in the given header layout.
constexpr bool IsFullPicture(int layout, uint8_t typeByte, uint8_t byte4) {
    return (layout == ZK_ZK4 || layout == ZK_ZKN) ? (byte4 & 0x80) != 0
                                                  : typeByte == kTypeVideoFull;
}

// Local wall-clock time stamp: eight unsigned 16-bit fields in the calendar-record layout.
struct FrameTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;  // 0 until a block has been read: fails IsValid
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;

    // Day of week and milliseconds are never checked.
    constexpr bool IsValid() const {
        return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 &&
               minute <= 59 && second <= 59;
    }
    friend constexpr bool operator==(const FrameTime&, const FrameTime&) = default;
};
static_assert(sizeof(FrameTime) == 16);

// Attributes that travel with a frame through a frame queue. Only the network client sets
// the four words; the live loop reads the time.
struct FrameInfo {
    FrameTime time;
    uint32_t words[4] = {0, 0, 0, 0};
};
static_assert(sizeof(FrameInfo) == 32);

}  // namespace quorvan
