// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Перейти ко времени...": a typed or pasted "YYYY-MM-DD HH:MM:SS" (or "HH:MM:SS" on the
// recording's day) for the jump to a time, with the recording's first and last time shown
// and a time outside them said and refused.

#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvan {

// The times of the recording's oldest and newest block; both invalid when not known.
struct RecordingTimes {
    QDateTime first, last;
    bool IsKnown() const { return first.isValid() && last.isValid(); }
};

// The text as a local time: "YYYY-MM-DD HH:MM:SS" (also with '/' between the date's fields,
// as the window shows times), or "HH:MM:SS" on `day`, or else on the recording's day that
// holds it. Blanks around the text are ignored. Invalid for any other text.
QDateTime ParseGoToTime(const QString& text, const QDate& day, const RecordingTimes& times);

class CGoToTimeDlg : public QDialog {
    Q_OBJECT

  public:
    // start: the time offered (the current picture's); its day is the day of "HH:MM:SS".
    CGoToTimeDlg(const QDateTime& start, const RecordingTimes& times, QWidget* parent = nullptr);
    QLineEdit* Field() const { return m_field; }
    QPushButton* OkButton() const { return m_ok; }
    // The recording's span, and what is wrong with the text (empty while it is right).
    QLabel* SpanLine() const { return m_span; }
    QLabel* Problem() const { return m_problem; }
    // The time to jump to; invalid while the text is not a time inside the recording.
    QDateTime Value() const { return m_value; }

  private:
    void Check();

    QDate m_day;
    RecordingTimes m_times;
    QDateTime m_value;
    QLineEdit* m_field;
    QLabel* m_span;
    QLabel* m_problem;
    QPushButton* m_ok = nullptr;
};

}  // namespace quorvan
