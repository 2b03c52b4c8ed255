// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recording block: 4096 bytes, an 8-byte header and 4088 bytes of elementary stream.
// Old-style headers (ZK_ZK4) carry date bytes; new-style ones a seconds count and a
// CRC-8 based checksum, big-endian with ZK_ZKC. Drive blocks have every 16-bit word swapped.

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "frame/frame_model.h"

namespace quorvan {

constexpr uint32_t kBlockSize = 4096;
constexpr uint32_t kBlockHeaderSize = 8;
constexpr uint32_t kBlockPayloadSize = kBlockSize - kBlockHeaderSize;  // 4088

// Checksum of a new-style header's bytes 0-6 (compared with byte 7).
uint8_t HeaderChecksum(const uint8_t* bytes7);

// Exchanges the two bytes of every 16-bit word (n even).
void SwapWordBytes(uint8_t* data, size_t n);
// The same into another buffer, in one pass.
void CopySwappingWordBytes(uint8_t* to, const uint8_t* from, size_t n);

// What a block header says, as the reader interprets it.
struct BlockHeaderInfo {
    bool valid = false;  // passed its check (date ranges, or checksum)
    bool audio = false;  // old style only: an audio block
    uint8_t frameSkip = 0;
    uint16_t channelMask = 0;
    FrameTime time;
    int32_t seconds = 0;  // new style: the stored seconds count
};

// Interprets an old-style header. Clears the two audio bits in the header as it reads.
// frameSkip and channelMask are only meaningful for video blocks.
BlockHeaderInfo ParseOldStyleHeader(uint8_t header[kBlockHeaderSize]);
// Interprets a new-style header; the time is converted to local time (day of week set,
// milliseconds 0) unless convertTime is false (the reader converts through its own cache).
BlockHeaderInfo ParseNewStyleHeader(const uint8_t header[kBlockHeaderSize], bool bigEndian,
                                    bool convertTime = true);

// Builds headers the way the writer stores them.
void MakeNewStyleHeader(uint8_t header[kBlockHeaderSize], int64_t secondsSinceEpoch,
                        uint16_t channelMask, uint8_t frameSkip, bool bigEndian);
// Old style from a local time; a null time stores day 0 and 255 for hour, minute, second.
void MakeOldStyleHeader(uint8_t header[kBlockHeaderSize], const struct tm* localTime,
                        uint8_t frameSkip, bool audio);

// Seconds since the epoch to local time with the current time-zone rules.
FrameTime LocalFrameTime(int64_t secondsSinceEpoch);

}  // namespace quorvan
