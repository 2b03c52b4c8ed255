// SPDX-License-Identifier: GPL-3.0-or-later
// "Перейти ко времени": what a typed or pasted text means, and a time outside the recording
// said in the dialog with OK refused.

#include "app/dialogs/go_to_time_dlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dialog_test_support.h"

namespace quorvan {
namespace {

QDateTime At(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// A recording from 23:59:30 on 15 January to 00:01:00 the next day.
const RecordingTimes kAcrossMidnight{At(2026, 1, 15, 23, 59, 30), At(2026, 1, 16, 0, 1, 0)};

TEST(GoToTime, TheTextIsReadAsTheTimeItSays) {
    const QDate day(2026, 1, 15);
    const struct {
        const char* text;
        QDateTime want;  // invalid: not a time
    } cases[] = {
        {"2026-01-15 10:00:50", At(2026, 1, 15, 10, 0, 50)},
        {"  2026-01-16 00:00:10\n", At(2026, 1, 16, 0, 0, 10)},  // pasted with blanks
        {"2026/01/16 00:00:10", At(2026, 1, 16, 0, 0, 10)},      // as the window shows it
        {"2026-01-16T00:00:10", At(2026, 1, 16, 0, 0, 10)},
        {"23:59:45", At(2026, 1, 15, 23, 59, 45)},  // on the day offered
        {"00:00:40", At(2026, 1, 16, 0, 0, 40)},    // the recording's other day holds it
        {"9:00:00", At(2026, 1, 15, 9, 0, 0)},      // on no day of it: the day offered
        {"2026-02-31 10:00:00", {}},
        {"2026-01-15 24:00:00", {}},
        {"2026-01-15 10:00", {}},
        {"2026-01-15", {}},
        {"2026-1-15 10:00:00", {}},
        {"2026-01/15 10:00:00", {}},
        {"10:00:60", {}},
        {"", {}},
        {"yesterday", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseGoToTime(QString::fromUtf8(c.text), day, kAcrossMidnight), c.want);
    }
    // Without the recording's times the clock time is on the day offered.
    EXPECT_EQ(ParseGoToTime("00:00:40", day, {}), At(2026, 1, 15, 0, 0, 40));
}

TEST(GoToTime, TypingReplacesTheOfferedTimeAndOutsideTimesAreRefused) {
    CGoToTimeDlg dialog(At(2026, 1, 15, 23, 59, 40), kAcrossMidnight);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), u"Перейти ко времени"_qs);
    EXPECT_EQ(dialog.SpanLine()->text(),
              u"Запись: с 2026-01-15 23:59:30 по 2026-01-16 00:01:00"_qs);
    EXPECT_EQ(dialog.Field()->text(), u"2026-01-15 23:59:40"_qs);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.Value(), At(2026, 1, 15, 23, 59, 40));

    const struct {
        const char* typed;
        bool ok;
        const char* problem;
    } cases[] = {
        {"2026-01-16 00:00:50", true, ""},
        {"2026-01-15 23:59:30", true, ""},  // the first time and the last are inside
        {"2026-01-16 00:01:00", true, ""},
        {"2026-01-15 23:59:29", false, "2026-01-15 23:59:29 раньше начала записи."},
        {"2026-01-16 00:01:01", false, "2026-01-16 00:01:01 позже конца записи."},
        {"2026-01-15 10:00", false, "Введите время в виде ГГГГ-ММ-ДД ЧЧ:ММ:СС или ЧЧ:ММ:СС."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Typed key by key over the offered time, which is selected.
        dialog.Field()->setFocus();
        dialog.Field()->selectAll();
        QTest::keyClicks(dialog.Field(), QString::fromUtf8(c.typed));
        EXPECT_EQ(dialog.Field()->text(), QString::fromUtf8(c.typed));
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.ok);
        EXPECT_EQ(dialog.Value().isValid(), c.ok);
        EXPECT_EQ(dialog.Problem()->text(), QString::fromUtf8(c.problem));
    }
    // Enter with a refused time leaves the dialog open.
    QTest::keyClick(dialog.Field(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    dialog.Field()->setText(u"2026-01-16 00:00:05"_qs);
    QTest::keyClick(dialog.Field(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Value(), At(2026, 1, 16, 0, 0, 5));
}

}  // namespace
}  // namespace quorvan
