// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Times for tests: block-time fields from numbers, and a time zone for one scope.

#include <stdlib.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "frame/frame_model.h"

namespace quorvan {

inline FrameTime FrameTimeOf(int year, int month, int day, int hour, int minute, int second) {
    FrameTime t;
    t.year = static_cast<uint16_t>(year);
    t.month = static_cast<uint16_t>(month);
    t.day = static_cast<uint16_t>(day);
    t.hour = static_cast<uint16_t>(hour);
    t.minute = static_cast<uint16_t>(minute);
    t.second = static_cast<uint16_t>(second);
    return t;
}

// TZ for the scope, and back to what it was after it.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::string m_old;
    bool m_had = false;
};

}  // namespace quorvan
