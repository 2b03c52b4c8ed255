// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/block_format.h"

#include <array>
#include <cstring>

#include "media/block_check.h"

namespace quorvan {

namespace {

// CRC-8, polynomial x^8 + x^2 + x + 1, most-significant bit first: entry i is the CRC of the
// single byte i with initial value 0.
std::array<uint8_t, 256> MakeCrc8Table() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // This table must stay equal to the one behind ChecksumTables, or headers built with
        // HeaderChecksum would fail the reader's faster check.
        uint8_t c = static_cast<uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
        table[i] = c;
    }
    return table;
}

const std::array<uint8_t, 256>& Crc8Table() {
    static const std::array<uint8_t, 256> table = MakeCrc8Table();
    return table;
}

uint32_t Load32(const uint8_t* p, bool bigEndian) {
    // Each byte is widened to 32 bits before the shift, because a byte shifted by 24 as a signed
    // int could reach the sign bit.
    return bigEndian
               ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
               : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

uint16_t Load16(const uint8_t* p, bool bigEndian) {
    return static_cast<uint16_t>(bigEndian ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
}

void Store32(uint8_t* p, uint32_t v, bool bigEndian) {
    // The most significant byte goes first in big-endian order and last otherwise: 0x11223344 puts
    // 0x11 in p[0] or in p[3].
    for (int i = 0; i < 4; ++i) p[bigEndian ? i : 3 - i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

void Store16(uint8_t* p, uint16_t v, bool bigEndian) {
    p[bigEndian ? 0 : 1] = static_cast<uint8_t>(v >> 8);
    p[bigEndian ? 1 : 0] = static_cast<uint8_t>(v);
}

}  // namespace

uint8_t HeaderChecksum(const uint8_t* bytes7) {
    const auto& table = Crc8Table();
    // Seven 0xFF bytes leave c at 0xFF, since each lookup is table[0] = 0, and give checksum 0. A
    // header of eight 0xFF bytes therefore fails.
    uint8_t c = 0xFF;
    // The stored checksum XORs the table entry into c, unlike the textbook CRC update.
    for (int i = 0; i < 7; ++i) c ^= table[static_cast<uint8_t>(bytes7[i] ^ c)];
    return static_cast<uint8_t>(~c);
}

namespace {

// The same sum from one table per byte, the lookups independent of each other: the reader
// checks every block with it.
uint8_t FastHeaderChecksum(const uint8_t* bytes7) {
    // The constant already contains the start value and the final complement, so nothing is left
    // to do after the XOR.
    const ChecksumTables& t = HeaderChecksumTables();
    return t.constant ^ t.byte[0][bytes7[0]] ^ t.byte[1][bytes7[1]] ^ t.byte[2][bytes7[2]] ^
           t.byte[3][bytes7[3]] ^ t.byte[4][bytes7[4]] ^ t.byte[5][bytes7[5]] ^
           t.byte[6][bytes7[6]];
}

}  // namespace

void SwapWordBytes(uint8_t* data, size_t n) {
    // Working in place is fine here because the copy loads each piece in full before it stores to
    // the same position.
    CopySwappingWordBytes(data, data, n);
}

void CopySwappingWordBytes(uint8_t* to, const uint8_t* from, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, from + i, 8);
        // The masks trade neighbouring bytes within each 16-bit lane, which gives the same bytes
        // in memory on little-endian and big-endian hosts.
        v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
        std::memcpy(to + i, &v, 8);
    }
    // Takes the words left after the 8-byte rounds: for n = 10, one round and then one word. With
    // an odd n the last byte is not written.
    for (; i + 1 < n; i += 2) {
        const uint8_t t = from[i];
        to[i] = from[i + 1];
        to[i + 1] = t;
    }
}

BlockHeaderInfo ParseOldStyleHeader(uint8_t header[kBlockHeaderSize]) {
    BlockHeaderInfo info;
    // The audio bits are read before they are cleared, and cleared before the range check, or the
    // month of an audio block would look like 128 and more.
    info.audio = (header[1] & 0x80) || (header[7] & 0x80);
    header[1] &= 0x7F;
    header[7] &= 0x7F;
    // For an audio block both fields keep their default 0.
    if (!info.audio) {
        info.frameSkip = header[6] & 0x7F;
        info.channelMask = header[7];
    }
    // Hour is checked against 59 only, as the recorders do.
    info.valid = header[1] >= 1 && header[1] <= 12 && header[2] >= 1 && header[2] <= 31 &&
                 header[3] <= 59 && header[4] <= 59 && header[5] <= 59;
    // Only the ranges are checked, so 31 February passes and its fields are reported as stored.
    // The seven year bits cover 2000 to 2127. An invalid header leaves the time at its default.
    if (info.valid) {
        info.time.year = static_cast<uint16_t>(2000 + (header[0] & 0x7F));
        info.time.month = header[1];
        info.time.day = header[2];
        info.time.hour = header[3];
        info.time.minute = header[4];
        info.time.second = header[5];
    }
    return info;
}

BlockHeaderInfo ParseNewStyleHeader(const uint8_t header[kBlockHeaderSize], bool bigEndian,
                                    bool convertTime) {
    BlockHeaderInfo info;
    // The count is signed, so stored values from 0x80000000 up become negative and mean times
    // before 1970. These fields are filled in even when the checksum fails, so callers must look
    // at valid first.
    info.seconds = static_cast<int32_t>(Load32(header, bigEndian));
    info.channelMask = Load16(header + 4, bigEndian);
    info.frameSkip = header[6] & 0x7F;
    info.valid = FastHeaderChecksum(header) == header[7];
    // With convertTime false the time stays at its default, and only seconds tells when the block
    // was recorded.
    if (info.valid && convertTime) info.time = LocalFrameTime(info.seconds);
    return info;
}

void MakeNewStyleHeader(uint8_t header[kBlockHeaderSize], int64_t secondsSinceEpoch,
                        uint16_t channelMask, uint8_t frameSkip, bool bigEndian) {
    // Only the low 32 bits of the count are stored.
    Store32(header, static_cast<uint32_t>(secondsSinceEpoch), bigEndian);
    Store16(header + 4, channelMask, bigEndian);
    header[6] = frameSkip & 0x7F;
    // Must come last, since the checksum covers the seven bytes written above.
    header[7] = HeaderChecksum(header);
}

void MakeOldStyleHeader(uint8_t header[kBlockHeaderSize], const struct tm* localTime,
                        uint8_t frameSkip, bool audio) {
    if (localTime) {
        // tm_year counts from 1900, so 2024 is 124 and is stored as 24. Only the low seven bits
        // are kept, as the parser reads them.
        header[0] = static_cast<uint8_t>((localTime->tm_year + 1900 - 2000) & 0x7F);
        header[1] = static_cast<uint8_t>(localTime->tm_mon + 1);
        header[2] = static_cast<uint8_t>(localTime->tm_mday);
        header[3] = static_cast<uint8_t>(localTime->tm_hour);
        header[4] = static_cast<uint8_t>(localTime->tm_min);
        header[5] = static_cast<uint8_t>(localTime->tm_sec);
    } else {
        // Month 0, day 0 and the 255s each fail the range check, so a block without a time never
        // parses as valid. The audio bit set below does not change that, because the parser masks
        // it off.
        header[0] = 0;
        header[1] = 0;
        header[2] = 0;
        header[3] = header[4] = header[5] = 255;
    }
    if (audio) header[1] |= 0x80;
    header[6] = frameSkip & 0x7F;
    // The top bit stays clear, so audio is marked in the month byte alone; a video block reads
    // back with channel mask 1.
    header[7] = 1;
}

FrameTime LocalFrameTime(int64_t secondsSinceEpoch) {
    FrameTime t;
    time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    struct tm tm {};
    // The round trip catches counts that a narrower time_t cannot hold. On this or a failed
    // conversion the caller gets a default FrameTime.
    if (static_cast<int64_t>(seconds) != secondsSinceEpoch || !localtime_r(&seconds, &tm)) return t;
    int64_t year = int64_t{tm.tm_year} + 1900;
    // The year field is 16 bits wide, and a year outside it would wrap to a wrong one.
    if (year < 0 || year > 65535) return t;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(tm.tm_mon + 1);
    t.dayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    t.day = static_cast<uint16_t>(tm.tm_mday);
    t.hour = static_cast<uint16_t>(tm.tm_hour);
    t.minute = static_cast<uint16_t>(tm.tm_min);
    t.second = static_cast<uint16_t>(tm.tm_sec);
    t.milliseconds = 0;
    return t;
}

}  // namespace quorvan
