// SPDX-License-Identifier: GPL-3.0-or-later
#include "output.h"

#include <cstdio>

#include "frame/frame_time.h"

namespace quorvan::zrf {

// Turns frame times into the text and JSON forms the listings print, and into differences in
// seconds.
std::string FormatTime(const FrameTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string JsonTime(const FrameTime& time, bool valid) {
    return valid ? JsonString(FormatTime(time)) : "null";
}

// Counts from `from` to `to`, so the result is negative when `to` is the earlier time.
int64_t SecondsBetween(const FrameTime& from, const FrameTime& to) {
    return FrameSeconds(to) - FrameSeconds(from);
}

}  // namespace quorvan::zrf
