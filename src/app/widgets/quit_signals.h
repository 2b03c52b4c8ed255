// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ways the program is ended from outside the window: SIGTERM, SIGHUP and SIGINT, and the
// end of the desktop session. The signal handler only writes the signal's number into a pipe;
// a socket notifier reads it on the GUI thread, where the window can stop its work, remove
// its temporary files and save the settings. A signal the program was started to ignore
// (nohup, a shell's background job) stays ignored.

#include <QObject>

class QSocketNotifier;

namespace quorvan {

class CMainDlg;

class QuitSignals : public QObject {
    Q_OBJECT
  public:
    // One at a time: the handler writes into this object's pipe.
    explicit QuitSignals(QObject* parent = nullptr);
    // Puts the previous actions back.
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe could not be made; the signals then keep their actions.
    bool Installed() const { return m_notifier != nullptr; }

  signals:
    // On the GUI thread, once per signal received.
    void Received(int signal);

  private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};

// Shows the window and runs it until it closes. A quit signal or the end of the session
// closes it without a question (QuitWithoutAsking); the session's request to save first
// commits the window's work (CommitSessionData). Returns the signal that ended the window,
// or 0.
int RunMainWindow(CMainDlg& window);

// Ends the process as the signal would have, after everything is saved, so that a shell
// reports 130, 143 or 129; returns 128 + signal where the signal does not end it.
int EndAsSignalled(int signal);

}  // namespace quorvan
