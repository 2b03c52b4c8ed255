#include "output.h"

#include <cstdio>
#include <ctime>

namespace quorvan::zrf {

std::string FormatTime(const FrameTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

std::string JsonTime(const FrameTime& time, bool valid) {
    return valid ? JsonString(FormatTime(time)) : "null";
}

int64_t SecondsBetween(const FrameTime& from, const FrameTime& to) {
    auto seconds = [](const FrameTime& t) {
        struct tm fields {};
        fields.tm_year = t.year - 1900;
        fields.tm_mon = t.month - 1;
        fields.tm_mday = t.day;
        fields.tm_hour = t.hour;
        fields.tm_min = t.minute;
        fields.tm_sec = t.second;
        return static_cast<int64_t>(timegm(&fields));
    };
    return seconds(to) - seconds(from);
}

}  // namespace quorvan::zrf
