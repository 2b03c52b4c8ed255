// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A block's FrameTime as Qt's date and time and back, to the second, and the one way the
// windows write such a time in full.

#include <QDateTime>
#include <QString>

#include "frame/frame_model.h"

namespace quorvan {

inline QDateTime DateTimeOf(const FrameTime& t, Qt::TimeSpec spec = Qt::LocalTime) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), spec);
}

inline FrameTime FrameTimeOf(const QDateTime& when) {
    const QDate d = when.date();
    const QTime t = when.time();
    FrameTime time;
    time.year = uint16_t(d.year());
    time.month = uint16_t(d.month());
    time.dayOfWeek = uint16_t(d.dayOfWeek() % 7);  // Sunday 0
    time.day = uint16_t(d.day());
    time.hour = uint16_t(t.hour());
    time.minute = uint16_t(t.minute());
    time.second = uint16_t(t.second());
    return time;
}

// "2010-03-15 16:23:05".
inline QString FullTimeText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}  // namespace quorvan
