// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Экспорт видео" while it runs (or another job writing a file, under its own texts): the
// file, the percent done and an estimate of the time left, and "Отмена". It polls the job's
// thread on a timer and closes when the thread has ended: accepted for a finished file,
// rejected for a failed or cancelled one. Esc and the close button cancel like "Отмена" and
// wait for the thread as well.

#include <QDialog>
#include <QElapsedTimer>

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quorvan {

class BackgroundJob;

// What the dialog says of a job other than the export, already translated.
struct ProgressTexts {
    QString title;
    QString target;  // the line naming the file
    QString cancelling;
};

class CExportProgressDlg : public QDialog {
    Q_OBJECT

  public:
    // The job is the caller's and has been started; it must outlive the dialog.
    CExportProgressDlg(BackgroundJob& job, const QString& fileName, QWidget* parent = nullptr);
    CExportProgressDlg(BackgroundJob& job, const ProgressTexts& texts, QWidget* parent = nullptr);
    // The texts of "Сохранить фрагмент..." copying into fileName.
    static ProgressTexts ClipTexts(const QString& fileName);

    QProgressBar* Bar() const { return m_bar; }
    QLabel* TimeLeft() const { return m_timeLeft; }
    QPushButton* CancelButton() const { return m_cancel; }
    // True once the thread has ended and the dialog has given its result.
    bool Over() const { return m_over; }

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Poll();
    void RequestCancel();

    BackgroundJob& m_job;
    QString m_cancellingText;
    QLabel* m_file;
    QProgressBar* m_bar;
    QLabel* m_timeLeft;
    QPushButton* m_cancel;
    QTimer* m_timer;
    QElapsedTimer m_clock;
    bool m_over = false;
};

}  // namespace quorvan
