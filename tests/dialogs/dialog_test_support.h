// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the dialog tests: answering a modal window from inside its event loop, message
// boxes recorded, and a picture of a dialog with a check that every text fits its control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <string>

#include "support/artifacts.h"

namespace quorvan::dialogtest {

// Runs `answer` on the first modal window other than `under` once it shows; fails the test
// when none shows within ten seconds.
inline void AnswerModal(std::function<void(QWidget*)> answer, QWidget* under = nullptr) {
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(10000);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool shown = modal && modal != under && modal->isVisible();
        if (!shown && !deadline.hasExpired()) return;
        timer->stop();
        timer->deleteLater();
        if (shown)
            answer(modal);
        else
            ADD_FAILURE() << "no modal window showed";
    });
    timer->start(5);
}

// Answers the next message box with `button`, keeping its text and icon.
struct MessageBoxAnswer {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool seen = false;
};
inline void AnswerMessageBox(MessageBoxAnswer* record, QMessageBox::StandardButton button,
                             QWidget* under = nullptr) {
    AnswerModal(
        [=](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr) << modal->metaObject()->className();
            record->seen = true;
            record->text = box->text();
            record->icon = box->icon();
            ASSERT_NE(box->button(button), nullptr);
            box->button(button)->click();
        },
        under);
}

// Width of a window manager's title bar beside the title: openbox gives a 200-pixel dialog
// a 96-pixel title, between its icon and its three buttons.
constexpr int kTitleBarDecoration = 104;
// The title as wide as a title bar's bold face makes it (the application's font; window
// managers use one as large or smaller).
inline int BoldTitleWidth(const QWidget& window) {
    QFont font = window.font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle());
}

// Shows the dialog, checks that no label or button is narrower or lower than its text
// needs and that the window leaves its title room on a title bar, and writes it to
// <build>/test-artifacts/<name>.png.
inline void Screenshot(QWidget& dialog, const std::string& name) {
    dialog.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const auto fits = [&](QWidget* w, const QString& text) {
        if (!w->isVisible()) return;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << ": " << text.toStdString();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << ": " << text.toStdString();
    };
    for (QLabel* label : dialog.findChildren<QLabel*>()) fits(label, label->text());
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        fits(button, button->text());
    EXPECT_GE(dialog.width(), BoldTitleWidth(dialog) + kTitleBarDecoration)
        << name << ": the title " << dialog.windowTitle().toStdString() << " is cut";
    const auto path = fixtures::ArtifactsDir() / (name + ".png");
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path.string()))) << path;
}

}  // namespace quorvan::dialogtest
