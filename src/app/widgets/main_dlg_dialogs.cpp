// SPDX-License-Identifier: GPL-3.0-or-later
// The modal dialogs the window opens and the questions it asks: the options of each mode,
// the disk list, the disk image to open, yes or no. Tests replace the virtual ones.
#include <QFileDialog>
#include <QMessageBox>

#include "app/dialogs/drive_list_dlg.h"
#include "app/dialogs/net_options_dlg.h"
#include "app/dialogs/player_options_dlg.h"
#include "app/widgets/save_dialog.h"
#include "engine/player_engine.h"
#include "main_dlg.h"
#include "net/net_client.h"

namespace quorvan {

// Both options commands work on a copy: the stored settings are overlaid with what the engine and
// the window hold now, the dialog edits that copy, and only after it is accepted do the values go
// back. Those with a live owner go through its setter, the others into m_settings. RunDialog is
// the shared gate here and for the disk list: it answers false once the window is leaving, so a
// caller returns before it changes anything.
void CMainDlg::ReadRunningValues(Settings& s) const {
    const CPlayerEngine& e = *m_engine;
    s.showTime = e.ShowTime();
    s.repeat = e.Repeat();
    s.timeFormat = e.TimeFormat();
    s.volume = int(e.Volume());
    s.mute = e.Mute();
    s.useDDraw = e.UseDirectDraw();
    s.autoReconnection = e.AutoReconnect();
    s.timeoutMs = e.GetTimeout();
    s.mouseMode = GetMouseMode();
}

void CMainDlg::PlayerOptions() {
    Settings running = m_settings;
    ReadRunningValues(running);
    CPlayerOptionsDlg dialog(running, this);
    if (!RunDialog(dialog)) return;
    const Settings& v = dialog.Values();
    // Stored first, since ApplyTopmost is handed no value.
    m_settings.alwaysOnTop = v.alwaysOnTop;
    ApplyTopmost();
    m_engine->SetShowTime(v.showTime);
    m_settings.capturePath = v.capturePath;
    m_settings.snapshotFormat = v.snapshotFormat;
    m_engine->SetRepeat(v.repeat);
    m_engine->SetTimeFormat(v.timeFormat);
    m_engine->SetUseDirectDraw(v.useDDraw);
    // Compared before it is overwritten, so accepting the dialog with the same language shows no
    // message.
    if (v.language != m_settings.language) {
        m_settings.language = v.language;
        // The windows take their texts when they are made.
        ShowMessage(tr("Язык сменится при следующем запуске программы."));
    }
}

void CMainDlg::NetOptions() {
    Settings running = m_settings;
    ReadRunningValues(running);
    CNetOptionsDlg dialog(running, this);
    if (!RunDialog(dialog)) return;
    const Settings& v = dialog.Values();
    m_settings.alwaysOnTop = v.alwaysOnTop;
    ApplyTopmost();
    m_engine->SetAutoReconnect(v.autoReconnection);
    // DirectDraw and repeat are the same engine values the player options set, so a change made in
    // one dialog shows up in the other.
    m_engine->SetUseDirectDraw(v.useDDraw);
    m_engine->SetRepeat(v.repeat);
    m_settings.ddnsIp = v.ddnsIp;
    m_settings.ddnsPort = v.ddnsPort;
    m_settings.localRecordingPath = v.localRecordingPath;
    m_engine->SetTimeout(v.timeoutMs);
    SetMouseMode(v.mouseMode);
}

// The model carries the answer: the dialog is built over it, and the chosen path is read back from
// it afterwards.
void CMainDlg::OpenDisk() {
    DriveListModel model;
    LoadDriveList(model);
    CDriveListDlg dialog(model, this);
    // With no drive listed nothing is opened, and the open recording stays.
    if (!RunDialog(dialog) || model.ChosenPath().empty()) return;
    OpenRecording(QString::fromStdString(model.ChosenPath()), true);
}

// Anything but Yes counts as no, and so does a window that is leaving, so callers must make "no"
// the choice that changes nothing.
bool CMainDlg::AskYesNo(const QString& question) {
    if (m_exiting) return false;
    return QMessageBox::question(this, QString::fromLatin1(kWindowText), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// The flag is tested only before exec; a dialog already open when QuitWithoutAsking runs is
// rejected there, which also comes back as false.
bool CMainDlg::RunDialog(QDialog& dialog) {
    if (m_exiting) return false;
    return dialog.exec() == QDialog::Accepted;
}

void CMainDlg::LoadDriveList(DriveListModel& model) {
    model.Load();
}

// An empty string means the user cancelled.
QString CMainDlg::AskDiskImageToOpen() {
    return QFileDialog::getOpenFileName(this, tr("Открыть образ диска"),
                                        ExistingFolder({m_settings.lastOpenFolder}),
                                        tr("All Files (*.*)"));
}

}  // namespace quorvan
