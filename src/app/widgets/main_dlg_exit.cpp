// SPDX-License-Identifier: GPL-3.0-or-later
// The ways out: exit paths A, B and C with their question while something is being
// recorded, the end from outside (a quit signal, the session), Esc's steps back and the
// close event.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

#include "app/session/open_recording.h"
#include "app/widgets/commands.h"
#include "app/widgets/quit_signals.h"
#include "engine/player_engine.h"
#include "main_dlg.h"

namespace quorvan {

bool CMainDlg::ConfirmExit() {
    const bool local = m_engine->IsLocalRecording() != 0;
    const bool avi = m_engine->AviActive() != 0;
    if (!local && !avi) return true;
    const QString running = local && avi ? tr("Идут локальная запись и запись в AVI.")
                            : local ? tr("Идёт локальная запись.")
                                    : tr("Идёт запись в AVI.");
    return AskYesNo(running + "\n" + tr("Завершить запись и выйти из программы?"));
}

void CMainDlg::ExitA() {
    if (m_exiting || !ConfirmExit()) return;
    m_exiting = true;
    SaveSettings();
    StopWritingWork();
    RememberPosition();
    m_engine->CloseRecording();
    m_engine->Disconnect();
    Finish();
}

void CMainDlg::ExitB() {
    if (m_exiting || !ConfirmExit()) return;
    m_exiting = true;
    StopWritingWork();
    RememberPosition();
    m_engine->CloseRecording();
    m_engine->Disconnect();
    SaveSettings();
    Finish();
}

void CMainDlg::ExitC() {
    ExitB();  // the window icon's way out takes the close button's steps
}

void CMainDlg::StopWritingWork() {
    StopExport();
    if (m_engine->AviActive()) {
        m_engine->AviFinish();
        m_videoWnd.SetCompositeCapture(false);
    }
    if (m_engine->IsLocalRecording()) m_engine->StopLocalRecording();
}

void CMainDlg::CommitSessionData() {
    if (m_exiting) return;
    StopWritingWork();
    SaveSettings();
    RememberPosition();
}

void CMainDlg::QuitWithoutAsking() {
    if (m_exiting) return;
    m_exiting = true;
    // A second signal while this runs ends the program at once, still removing the
    // temporary files of unfinished writes.
    RemoveTemporaryFilesOnSignals();
    StopWritingWork();
    StopTimeline();
    RememberPosition();
    m_engine->CloseRecording();
    m_engine->Disconnect();
    SaveSettings();
    // Nobody is there to answer the dialogs still open: each one's command goes on as if
    // it had been cancelled, and finds the window leaving.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog != this && dialog->isVisible()) dialog->reject();
    }
    Finish();
}

void CMainDlg::Finish() {
    StopExport();
    StopActivity();
    for (QTimer* timer : m_timers)
        if (timer) timer->stop();
    done(0);
}

void CMainDlg::reject() {
    // Esc steps back one thing at a time: what is awaited or waits for the jump's size, the
    // zoom, then full screen, then the program.
    if (m_awaiting) {
        m_recording->Cancel(m_awaiting);
        return;
    }
    if (m_pendingJumps) {
        m_pendingJumps = 0;
        return;
    }
    if (m_videoWnd.IsZoomed()) {
        ResetZoom();
        return;
    }
    if (m_fullScreen) {
        ToggleFullScreen();
        return;
    }
    ExitA();
}

void CMainDlg::closeEvent(QCloseEvent* event) {
    if (!m_exiting) ExitA();
    // Answered No while recording: the window stays.
    if (!m_exiting) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainDlg::keyPressEvent(QKeyEvent* event) {
    // Enter does not close the window; Esc leaves through reject(). In Client mode Esc is
    // the DVR's menu key (the key hook has it), and the window is left by its close button
    // or Alt+F4.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    if (event->key() == Qt::Key_Escape && Mode() == kModeClient) {
        event->accept();
        return;
    }
    CSkinDialog::keyPressEvent(event);
}

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Button(control::kWindowIcon) && event->type() == QEvent::MouseButtonDblClick) {
        ExitC();
        return true;
    }
    return CSkinDialog::eventFilter(watched, event);
}

}  // namespace quorvan
