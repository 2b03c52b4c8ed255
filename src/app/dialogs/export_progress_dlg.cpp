// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/export_progress_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/session/background_job.h"

namespace quorvan {
namespace {

constexpr int kPollMs = 100;
// Before this much time and work an estimate says more about start-up than about the rest.
constexpr qint64 kFirstEstimateMs = 700;
constexpr double kFirstEstimateFraction = 0.01;

// "0:42", or "1:02:03" from an hour on.
QString DurationText(int seconds) {
    seconds = std::max(0, seconds);
    // For 3723 seconds: h = 1, m = 62 % 60 = 2 and s = 3, giving "1:02:03". The leading unit isn't
    // padded, the ones after it are.
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return h ? QStringLiteral("%1:%2:%3")
                   .arg(h)
                   .arg(m, 2, 10, QLatin1Char('0'))
                   .arg(s, 2, 10, QLatin1Char('0'))
             : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace

CExportProgressDlg::CExportProgressDlg(BackgroundJob& job, const QString& fileName, QWidget* parent)
    : CExportProgressDlg(job,
                         ProgressTexts{tr("Экспорт видео"), tr("Экспорт в %1").arg(fileName),
                                       tr("Экспорт отменяется...")},
                         parent) {}

// The job is held by reference and must outlive the dialog. It isn't started here, but m_clock is,
// so the time estimate counts from the dialog's construction.
CExportProgressDlg::CExportProgressDlg(BackgroundJob& job, const ProgressTexts& texts,
                                       QWidget* parent)
    : QDialog(parent),
      m_job(job),
      m_cancellingText(texts.cancelling),
      m_file(new QLabel(texts.target, this)),
      m_bar(new QProgressBar(this)),
      m_timeLeft(new QLabel(tr("Оценка оставшегося времени..."), this)),
      m_cancel(new QPushButton(QCoreApplication::translate("Dialogs", "Отмена"), this)),
      m_timer(new QTimer(this)) {
    setWindowTitle(texts.title);
    m_file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(340);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    // The button's own click is connected, not the box's rejected signal, so that cancelling asks
    // the job to stop and leaves the dialog open.
    connect(m_cancel, &QPushButton::clicked, this, &CExportProgressDlg::RequestCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_file);
    layout->addWidget(m_bar);
    layout->addWidget(m_timeLeft);
    layout->addWidget(buttons);
    // Ties the dialog to its size hint: it follows the length of its texts and can't be resized by
    // hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_clock.start();
    connect(m_timer, &QTimer::timeout, this, &CExportProgressDlg::Poll);
    // The first poll comes once the dialog's event loop runs, so that a job over by then
    // still ends a dialog that is shown.
    m_timer->start(kPollMs);
}

ProgressTexts CExportProgressDlg::ClipTexts(const QString& fileName) {
    return {tr("Сохранение фрагмента"), tr("Сохранение в %1").arg(fileName),
            tr("Сохранение отменяется...")};
}

// The one place that closes the dialog. The finished check comes before the cancel check, so a
// cancelled job still closes it once it is over, and one that succeeded in spite of a late cancel
// ends as accepted.
void CExportProgressDlg::Poll() {
    if (m_over) return;
    if (m_job.Finished()) {
        // Set before the dialog closes, so that closeEvent lets a close through from here on and
        // RequestCancel does nothing more.
        m_over = true;
        m_timer->stop();
        m_bar->setValue(m_job.Succeeded() ? 100 : m_bar->value());
        // The calls name QDialog because this class's own reject() just asks for a cancel and
        // would leave the dialog open.
        if (m_job.Succeeded())
            QDialog::accept();
        else
            QDialog::reject();
        return;
    }
    // From here the bar and the cancelling text stay as they are; an estimate would overwrite that
    // text.
    if (m_job.CancelRequested()) return;
    const double fraction = m_job.Fraction();
    // Rounds down, so 0.999 shows as 99 and not as a full bar.
    m_bar->setValue(int(std::floor(fraction * 100)));
    const qint64 elapsed = m_clock.elapsed();
    if (elapsed >= kFirstEstimateMs && fraction >= kFirstEstimateFraction) {
        // Assumes the rest goes at the average speed so far: 6 s for a quarter gives 6 * 0.75 /
        // 0.25 = 18 s left. The least fraction tested above also keeps the divisor from being 0.
        const double left = elapsed / 1000.0 * (1 - fraction) / fraction;
        m_timeLeft->setText(tr("Осталось около %1").arg(DurationText(int(std::lround(left)))));
    }
}

// The button, Esc and the window's close box all end up here, so the guard makes repeated requests
// harmless and keeps a finished job from being cancelled.
void CExportProgressDlg::RequestCancel() {
    if (m_over || m_job.CancelRequested()) return;
    m_job.Cancel();
    m_cancel->setEnabled(false);
    m_timeLeft->setText(m_cancellingText);
}

void CExportProgressDlg::reject() {
    // Esc: the dialog closes once the thread has stopped, through Poll.
    RequestCancel();
}

// Until the job is over the close is refused and turned into a cancel request; Poll then closes
// the dialog when the job has finished.
void CExportProgressDlg::closeEvent(QCloseEvent* event) {
    if (m_over) {
        QDialog::closeEvent(event);
        return;
    }
    RequestCancel();
    event->ignore();
}

}  // namespace quorvan
