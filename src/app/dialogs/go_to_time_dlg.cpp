// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/go_to_time_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "app/dialogs/dialog_buttons.h"

namespace quorvan {

namespace {

// Turns typed text into a local time and lets OK through only for a time the recording holds. Each
// change of the field runs Check, which parses the text, words the problem if there is one and
// sets both the stored value and the button, so Value() is valid exactly while OK is enabled. A
// time without a date is tried on the offered day first and then on the recording's days in turn.
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

bool Inside(const QDateTime& when, const RecordingTimes& times) {
    // With an unknown span every time is accepted; otherwise both ends count as inside.
    return !times.IsKnown() || (when >= times.first && when <= times.last);
}

// A recording as long as a disk's may span years; the days beyond are not tried.
constexpr int kMaxDaysTried = 4000;

}  // namespace

QDateTime ParseGoToTime(const QString& text, const QDate& day, const RecordingTimes& times) {
    // \2 asks for the separator already used, so a date mixing '-' and '/' does not match. The
    // hour needs two digits here, while the clock-only form below also takes one.
    static const QRegularExpression full(
        QStringLiteral(R"(^(\d{4})([-/])(\d{2})\2(\d{2})(?:\s+|T)(\d{2}):(\d{2}):(\d{2})$)"));
    static const QRegularExpression clock(QStringLiteral(R"(^(\d{1,2}):(\d{2}):(\d{2})$)"));
    const QString trimmed = text.trimmed();
    if (const QRegularExpressionMatch m = full.match(trimmed); m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        const QTime time(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
        // The patterns check digits only; a month 13 or an hour 25 gets through them and is
        // stopped here.
        if (!date.isValid() || !time.isValid()) return {};
        return QDateTime(date, time);
    }
    const QRegularExpressionMatch m = clock.match(trimmed);
    if (!m.hasMatch()) return {};
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!time.isValid() || !day.isValid()) return {};
    // The day offered first; a recording across midnight has the time on one of its days.
    const QDateTime onDay(day, time);
    // Take a recording from 22:00 to 02:00 with its first day offered: "01:30:00" on that day lies
    // before the start, so the loop goes on to the next day and finds it there.
    if (Inside(onDay, times)) return onDay;
    QDate d = times.first.date();
    // Reached only with a known span, since Inside accepts everything without one.
    for (int i = 0; i < kMaxDaysTried && d <= times.last.date(); ++i, d = d.addDays(1))
        if (const QDateTime candidate(d, time); Inside(candidate, times)) return candidate;
    // No day holds the time. The offered day's is returned all the same, so that Check can say it
    // is too early or too late instead of calling the text malformed.
    return onDay;
}

CGoToTimeDlg::CGoToTimeDlg(const QDateTime& start, const RecordingTimes& times, QWidget* parent)
    : QDialog(parent),
      m_day(start.date()),
      m_times(times),
      m_field(new QLineEdit(start.toString(kFormat), this)),
      m_span(new QLabel(this)),
      m_problem(new QLabel(this)) {
    setWindowTitle(tr("Перейти ко времени"));
    if (times.IsKnown())
        m_span->setText(tr("Запись: с %1 по %2")
                            .arg(times.first.toString(kFormat), times.last.toString(kFormat)));
    else
        m_span->hide();
    m_field->setPlaceholderText(tr("ГГГГ-ММ-ДД ЧЧ:ММ:СС"));
    m_field->selectAll();  // typed or pasted text replaces the offered time
    // Room for the problem kept from the start, so the dialog does not jump as one is typed.
    m_problem->setWordWrap(true);
    m_problem->setMinimumHeight(2 * m_problem->fontMetrics().lineSpacing());
    m_problem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, QColor(176, 0, 0));
    m_problem->setPalette(warning);
    // Sets m_ok, which Check uses, so this must come before the call at the end.
    QDialogButtonBox* buttons = OkCancelButtons(this, &m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_span);
    layout->addWidget(new QLabel(tr("Дата и время (ГГГГ-ММ-ДД ЧЧ:ММ:СС или ЧЧ:ММ:СС):"), this));
    layout->addWidget(m_field);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    connect(m_field, &QLineEdit::textChanged, this, &CGoToTimeDlg::Check);
    // The field got its text before the connection was made, so the offered time has to be checked
    // once by hand.
    Check();
}

void CGoToTimeDlg::Check() {
    const QDateTime when = ParseGoToTime(m_field->text(), m_day, m_times);
    QString problem;
    if (!when.isValid())
        problem = tr("Введите время в виде ГГГГ-ММ-ДД ЧЧ:ММ:СС или ЧЧ:ММ:СС.");
    else if (m_times.IsKnown() && when < m_times.first)
        problem = tr("%1 раньше начала записи.").arg(when.toString(kFormat));
    else if (m_times.IsKnown() && when > m_times.last)
        problem = tr("%1 позже конца записи.").arg(when.toString(kFormat));
    // A time that parses but lies outside the recording is dropped too, leaving Value() invalid.
    m_value = problem.isEmpty() ? when : QDateTime();
    m_problem->setText(problem);
    m_ok->setEnabled(m_value.isValid());
}

}  // namespace quorvan
