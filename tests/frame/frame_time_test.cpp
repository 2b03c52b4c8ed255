// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/frame_time.h"

#include <gtest/gtest.h>

#include "support/time_fixtures.h"

namespace quorvan {
namespace {

// The counts are timegm's (and Python's calendar.timegm) for the same fields.
TEST(FrameSeconds, CountsTheFieldsAsUtcDoesOverATableOfTimes) {
    struct Case {
        FrameTime time;
        int64_t seconds;
        const char* what;
    } const cases[] = {
        {FrameTimeOf(1970, 1, 1, 0, 0, 0), 0, "the epoch"},
        {FrameTimeOf(1969, 12, 31, 23, 59, 59), -1, "the second before it"},
        {FrameTimeOf(1900, 1, 1, 0, 0, 0), -2208988800, "the oldest valid year"},
        {FrameTimeOf(1900, 3, 1, 0, 0, 0), -2203891200, "1900 has no 29 February"},
        {FrameTimeOf(2000, 2, 29, 12, 0, 0), 951825600, "2000 has one"},
        {FrameTimeOf(2024, 2, 29, 23, 59, 59), 1709251199, "a leap day's last second"},
        {FrameTimeOf(2024, 3, 1, 0, 0, 0), 1709251200, "the next day"},
        {FrameTimeOf(2026, 12, 31, 23, 59, 59), 1798761599, "a year's last second"},
        {FrameTimeOf(2027, 1, 1, 0, 0, 0), 1798761600, "the next year"},
        {FrameTimeOf(2038, 1, 19, 3, 14, 8), 2147483648, "past 32-bit seconds"},
        {FrameTimeOf(2106, 2, 7, 6, 28, 16), 4294967296, "past unsigned 32-bit seconds"},
        {FrameTimeOf(2026, 3, 29, 2, 30, 0), 1774751400, "an hour a Central European clock skips"},
        {FrameTimeOf(2026, 10, 25, 2, 30, 0), 1792895400, "an hour it shows twice"},
        {FrameTimeOf(2023, 2, 31, 8, 0, 0), 1677830400, "31 February runs on to 3 March"},
    };
    for (const Case& c : cases) EXPECT_EQ(FrameSeconds(c.time), c.seconds) << c.what;
}

TEST(FrameSeconds, IgnoresTheTimeZoneAcrossItsDaylightSavingChanges) {
    // The fields are the recorder's wall clock: one hour of fields is 3600 seconds even where
    // the local clock jumped, and the count is the same in every zone.
    const FrameTime before = FrameTimeOf(2026, 3, 29, 1, 59, 59);
    const FrameTime after = FrameTimeOf(2026, 3, 29, 3, 0, 0);
    const FrameTime autumn = FrameTimeOf(2026, 10, 25, 2, 30, 0);
    const int64_t inUtc = FrameSeconds(before);
    ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(FrameSeconds(before), inUtc);
    EXPECT_EQ(FrameSeconds(after) - FrameSeconds(before), 3601);
    EXPECT_EQ(FrameSeconds(autumn) - FrameSeconds(FrameTimeOf(2026, 10, 25, 1, 30, 0)), 3600);
}

}  // namespace
}  // namespace quorvan
