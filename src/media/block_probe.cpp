// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/block_probe.h"

#include <algorithm>
#include <ctime>

#include "frame/frame_time.h"
#include "media/block_format.h"

namespace quorvan {

namespace {

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be known to be 1 to 12, as it indexes the table.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads `digits` decimal digits at text[*at]; false when one is not a digit.
bool TakeNumber(std::string_view text, size_t* at, int digits, int* value) {
    *value = 0;
    // Signs and spaces are refused, and exactly `digits` characters are used. On failure *at stays
    // at the character that did not fit and *value holds a partial number.
    for (int i = 0; i < digits; ++i, ++*at) {
        if (*at >= text.size() || text[*at] < '0' || text[*at] > '9') return false;
        *value = *value * 10 + (text[*at] - '0');
    }
    return true;
}

bool TakeChar(std::string_view text, size_t* at, char c) {
    if (*at >= text.size() || text[*at] != c) return false;
    ++*at;
    return true;
}

}  // namespace

// A partial block at the end is not counted. The source is held by reference and must outlive the
// probe.
BlockProbe::BlockProbe(RandomAccessSource& source, const BlockLayout& layout)
    : m_source(source), m_layout(layout), m_blocks(source.Size() / kBlockSize) {}

bool BlockProbe::Read(uint64_t block, ProbedBlock* out) {
    // A block past the end is turned away before the count, while a read that fails or a header
    // that does not pass still counts as a read.
    if (block >= m_blocks) return false;
    ++m_reads;
    uint8_t header[kBlockHeaderSize];
    if (m_source.ReadAt(block * kBlockSize, header, sizeof header) != int64_t{sizeof header})
        return false;
    // The swap has to come before parsing, as both parsers expect the header in its unswapped
    // order.
    if (m_layout.byteSwapped) SwapWordBytes(header, sizeof header);
    // Set before the header is checked, so *out may be partly changed when the result is false.
    out->block = block;
    if (UsesOldStyleBlocks(m_layout.videoFormat)) {
        const BlockHeaderInfo info = ParseOldStyleHeader(header);
        if (!info.valid) return false;
        out->time = info.time;
        out->key = FrameSeconds(info.time);
        return true;
    }
    const BlockHeaderInfo info =
        ParseNewStyleHeader(header, UsesBigEndianBlocks(m_layout.videoFormat));
    if (!info.valid) return false;
    out->time = info.time;
    // A count of seconds keeps its order when local clocks are set back, which the converted local
    // time does not.
    out->key = info.seconds;
    return true;
}

int64_t BlockProbe::KeyOf(const FrameTime& localTime) const {
    // Old-style blocks store the recorder's wall clock as it was, with no time zone.
    if (UsesOldStyleBlocks(m_layout.videoFormat)) return FrameSeconds(localTime);
    struct tm fields {};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    fields.tm_year = localTime.year - 1900;
    fields.tm_mon = localTime.month - 1;
    fields.tm_mday = localTime.day;
    fields.tm_hour = localTime.hour;
    fields.tm_min = localTime.minute;
    fields.tm_sec = localTime.second;
    fields.tm_isdst = -1;  // whatever the zone's rules say for that day
    const time_t seconds = std::mktime(&fields);
    // mktime fails only far outside the range a seconds count can hold; the fields as
    // seconds then still order it against every block.
    return seconds == static_cast<time_t>(-1) ? FrameSeconds(localTime)
                                              : static_cast<int64_t>(seconds);
}

bool HoldsRecordingBlock(RandomAccessSource& source, const BlockLayout& layout, uint64_t bytes) {
    // Only whole blocks count: 10000 bytes give two.
    const uint64_t blocks = std::min(source.Size(), bytes) / kBlockSize;
    uint8_t block[kBlockSize];
    for (uint64_t b = 0; b < blocks; ++b) {
        // A failed or short read ends the search with false, without trying later blocks.
        if (source.ReadAt(b * kBlockSize, block, sizeof block) != int64_t{sizeof block})
            return false;
        if (layout.byteSwapped) SwapWordBytes(block, sizeof block);
        BlockHeaderInfo info;
        if (UsesOldStyleBlocks(layout.videoFormat)) {
            info = ParseOldStyleHeader(block);
            if (info.valid && info.audio) return true;
        } else {
            // The time is not needed here, so the conversion to local time is left out.
            info = ParseNewStyleHeader(block, UsesBigEndianBlocks(layout.videoFormat), false);
        }
        if (!info.valid) continue;
        // reg holds the last four bytes seen and starts afresh for each block, so header bytes
        // never take part, and a start code split across two blocks is not found.
        uint32_t reg = 0xFFFFFFFFu;
        for (uint32_t i = kBlockHeaderSize; i < kBlockSize; ++i) {
            reg = (reg << 8) | block[i];
            if (IsUnitStartCode(reg)) return true;
        }
    }
    return false;
}

bool ParseLocalTime(std::string_view text, FrameTime* time) {
    size_t at = 0;
    int year, month, day, hour, minute, second;
    // Every number has a fixed width and nothing may follow the seconds, so only text of exactly
    // 19 characters gets through; "2024-3-01 00:00:00" fails at the second month digit.
    if (!TakeNumber(text, &at, 4, &year) || !TakeChar(text, &at, '-') ||
        !TakeNumber(text, &at, 2, &month) || !TakeChar(text, &at, '-') ||
        !TakeNumber(text, &at, 2, &day) || !TakeChar(text, &at, ' ') ||
        !TakeNumber(text, &at, 2, &hour) || !TakeChar(text, &at, ':') ||
        !TakeNumber(text, &at, 2, &minute) || !TakeChar(text, &at, ':') ||
        !TakeNumber(text, &at, 2, &second) || at != text.size())
        return false;
    // The month is tested before DaysInMonth uses it as an index. 2024-02-29 passes, 2023-02-29
    // does not, and a leap second of 60 is refused.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    *time = FrameTime{};
    // *time is touched only once the whole text has been accepted, so a failed call leaves the
    // caller's value alone.
    time->year = static_cast<uint16_t>(year);
    time->month = static_cast<uint16_t>(month);
    time->day = static_cast<uint16_t>(day);
    time->hour = static_cast<uint16_t>(hour);
    time->minute = static_cast<uint16_t>(minute);
    time->second = static_cast<uint16_t>(second);
    return true;
}

}  // namespace quorvan
