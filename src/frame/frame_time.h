// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Time in the frame model: the interval a decoded picture stands for, and a block time's
// fields as a count of seconds.

#include <cstdint>

#include "frame/frame_model.h"

namespace quorvan {

// Microseconds per frame interval for a decoded picture of this height under the
// decoder's header layout: NTSC-size (224 lines) pictures play at 30 or 60 per second,
// others at 40 or 80, the slower rates for layouts 0 and 2.
constexpr uint32_t FrameIntervalFor(unsigned height, int formatCode) {
    const bool slow = formatCode == 0 || formatCode == 2;
    if (height == 224) return slow ? 33333 : 16666;
    return slow ? 25000 : 12500;
}

// The fields of a block time counted as seconds from 1970-01-01 00:00:00 of the same
// clock, with no time zone: the recorder's wall clock as it was, so that the difference
// of two times is the time between them on that clock and a time typed in the same fields
// compares with them. Proleptic Gregorian; a day past its month's end runs on into the next
// month, as timegm counts it. The month must be 1 to 12, as FrameTime::IsValid requires.
constexpr int64_t FrameSeconds(const FrameTime& t) {
    const int64_t y = static_cast<int64_t>(t.year) - (t.month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t m = t.month;
    const int64_t dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
}

}  // namespace quorvan
