// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/frame_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

namespace quorvan {
namespace {

FrameTime Fields(int y, int mo, int d, int h, int mi, int s) {
    FrameTime t;
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    t.second = static_cast<uint16_t>(s);
    return t;
}

// What the export and zrf counted these fields as before they shared one count.
int64_t ByTimegm(const FrameTime& t) {
    struct tm fields {};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    return static_cast<int64_t>(timegm(&fields));
}

// Sets TZ for the scope, and back to what it was.
class ZoneForScope {
  public:
    explicit ZoneForScope(const char* zone) {
        if (const char* was = getenv("TZ")) m_was = was, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneForScope() {
        if (m_had)
            setenv("TZ", m_was.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::string m_was;
    bool m_had = false;
};

TEST(FrameSeconds, CountsTheFieldsAsTimegmDoesOverATableOfTimes) {
    struct Case {
        FrameTime time;
        int64_t seconds;
        const char* what;
    } const cases[] = {
        {Fields(1970, 1, 1, 0, 0, 0), 0, "the epoch"},
        {Fields(1969, 12, 31, 23, 59, 59), -1, "the second before it"},
        {Fields(1900, 1, 1, 0, 0, 0), -2208988800, "the oldest valid year"},
        {Fields(1900, 3, 1, 0, 0, 0), -2203891200, "1900 has no 29 February"},
        {Fields(2000, 2, 29, 12, 0, 0), 951825600, "2000 has one"},
        {Fields(2024, 2, 29, 23, 59, 59), 1709251199, "a leap day's last second"},
        {Fields(2024, 3, 1, 0, 0, 0), 1709251200, "the next day"},
        {Fields(2026, 12, 31, 23, 59, 59), 1798761599, "a year's last second"},
        {Fields(2027, 1, 1, 0, 0, 0), 1798761600, "the next year"},
        {Fields(2038, 1, 19, 3, 14, 8), 2147483648, "past 32-bit seconds"},
        {Fields(2106, 2, 7, 6, 28, 16), 4294967296, "past unsigned 32-bit seconds"},
        {Fields(2026, 3, 29, 2, 30, 0), 1774751400, "an hour a Central European clock skips"},
        {Fields(2026, 10, 25, 2, 30, 0), 1792895400, "an hour it shows twice"},
        {Fields(2023, 2, 31, 8, 0, 0), 1677830400, "31 February runs on to 3 March"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameSeconds(c.time), c.seconds) << c.what;
        EXPECT_EQ(FrameSeconds(c.time), ByTimegm(c.time)) << c.what;
    }
}

TEST(FrameSeconds, IgnoresTheTimeZoneAcrossItsDaylightSavingChanges) {
    // The fields are the recorder's wall clock: one hour of fields is 3600 seconds even where
    // the local clock jumped, and the count is the same in every zone.
    const FrameTime before = Fields(2026, 3, 29, 1, 59, 59);
    const FrameTime after = Fields(2026, 3, 29, 3, 0, 0);
    const FrameTime autumn = Fields(2026, 10, 25, 2, 30, 0);
    const int64_t inUtc = FrameSeconds(before);
    ZoneForScope berlin("Europe/Berlin");
    EXPECT_EQ(FrameSeconds(before), inUtc);
    EXPECT_EQ(FrameSeconds(after) - FrameSeconds(before), 3601);
    EXPECT_EQ(FrameSeconds(autumn) - FrameSeconds(Fields(2026, 10, 25, 1, 30, 0)), 3600);
}

}  // namespace
}  // namespace quorvan
