// SPDX-License-Identifier: GPL-3.0-or-later
// What is captured from the picture: the snapshot into the capture folder, and the AVI
// button's questions and its look while a capture runs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <ctime>

#include "app/language/engine_text.h"
#include "app/session/capture_path.h"
#include "app/session/log_categories.h"
#include "app/skin/skin_button.h"
#include "app/skin/skin_resources.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app/widgets/save_dialog.h"
#include "engine/player_engine.h"
#include "main_dlg.h"

namespace quorvan {

// Qt keeps override cursors on a stack, so each one set needs its restore, and a return added in
// between would leave the wait cursor on.
void CMainDlg::OnSnapshot() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string& folder = m_settings.capturePath;
    // One level only; a failure shows as no file, and nothing is said either way.
    if (folder.size() >= 2) QDir().mkdir(QFile::decodeName(folder.c_str()));
    m_engine->Snapshot(FreeSnapshotPath(folder, std::time(nullptr), m_settings.snapshotFormat));
    QApplication::restoreOverrideCursor();
}

// The answer is also kept in the window as the low speed flag, which ShowAviButton clears once no
// capture runs.
bool CMainDlg::WindowAviUi::AskYesNo(const std::string& question) {
    const bool yes = m_owner.AskYesNo(EngineText(question));
    m_owner.m_aviLowSpeed = yes;
    return yes;
}

// False means no file was chosen, and the caller's path is then left untouched.
bool CMainDlg::WindowAviUi::ChooseSavePath(const AviSaveDialog& dialog, std::string* path) {
    QString chosen;
    if (!m_owner.ChooseAviPath(dialog, &chosen) || chosen.isEmpty()) return false;
    *path = QFile::encodeName(chosen.left(int(dialog.capacity))).toStdString();
    return true;
}

void CMainDlg::WindowAviUi::ShowAviButton(const std::string& text) {
    // The button's text is the only sign of the state here: the finish text means a capture runs,
    // anything else that none does. It is compared before EngineText translates it.
    const bool finishing = text == kAviFinishText;
    qCInfo(lcExport) << (finishing ? "AVI capture running" : "AVI capture not running");
    if (!finishing) m_owner.m_aviLowSpeed = false;
    CSkinButton* button = m_owner.Button(control::kAvi);
    button->SetBitmap(finishing ? skin::kAviStop : skin::kAviStart, {.masked = true});
    button->SetTooltipText(EngineText(text));
    button->update();
}

namespace {

// The steady clock, so that setting the computer's clock can't make an elapsed time jump. The
// value is good only for differences.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// "12:05" under an hour, "1:12:05" after.
QString ElapsedText(int64_t ms) {
    // Part seconds are dropped: 59999 ms still shows 00:59.
    const int64_t s = ms / 1000;
    if (s < 3600) return QString::asprintf("%02d:%02d", int(s / 60), int(s % 60));
    return QString::asprintf("%d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
}

// The unit changes at 1024 * 1024 bytes and at 1024 times that, with more decimals the larger it
// is: 1.5 times the first limit shows as 1.5 МБ, while 300 bytes round to 0 КБ.
QString SizeText(uint64_t bytes) {
    if (bytes < 1024 * 1024)
        return CMainDlg::tr("%1 КБ").arg(QString::number(double(bytes) / 1024, 'f', 0));
    if (bytes < uint64_t(1024) * 1024 * 1024)
        return CMainDlg::tr("%1 МБ").arg(QString::number(double(bytes) / (1024 * 1024), 'f', 1));
    return CMainDlg::tr("%1 ГБ").arg(
        QString::number(double(bytes) / (1024.0 * 1024 * 1024), 'f', 2));
}

}  // namespace

// Refreshes the sign from the engine's state at the moment of the call. Only the two start times
// are remembered between calls; with neither capture running, text and tooltip are cleared.
void CMainDlg::UpdateRecordingIndicator() {
    const bool local = m_engine->IsLocalRecording() != 0;
    const bool avi = m_engine->AviActive() != 0;
    const int64_t now = NowMs();
    // A start time of -1 means not running. The first call that finds a capture running sets the
    // time and later ones keep it, so the elapsed time counts from that call. Stopping resets it
    // for the next capture.
    auto track = [now](bool running, int64_t& since) {
        if (!running)
            since = -1;
        else if (since < 0)
            since = now;
    };
    track(local, m_localSinceMs);
    track(avi, m_aviSinceMs);
    if (!local && !avi) {
        m_status->SetRecordingText(QString());
        m_status->setToolTip(QString());
        return;
    }
    // One sign for both: the time since the first began and the bytes of both.
    int64_t since = now;
    uint64_t bytes = 0;
    QStringList lines;
    if (local) {
        // The start time can't be -1 here, as the tracking above has just set it. If the local
        // recording began at second 10 and the AVI at 40, second 100 shows 01:30.
        since = std::min(since, m_localSinceMs);
        bytes += m_engine->LocalRecordingBytes();
        lines << tr("Локальная запись: %1 (%2)")
                     .arg(QFile::decodeName(m_engine->LocalRecordingPath().c_str()),
                          SizeText(m_engine->LocalRecordingBytes()));
    }
    if (avi) {
        since = std::min(since, m_aviSinceMs);
        bytes += m_engine->AviWriter().BytesWritten();
        lines << tr("Запись в AVI: %1 (%2)")
                     .arg(QFile::decodeName(m_engine->AviPath().c_str()),
                          SizeText(m_engine->AviWriter().BytesWritten()));
    }
    m_status->SetRecordingText(ElapsedText(now - since) + "  " + SizeText(bytes));
    m_status->setToolTip(lines.join('\n'));
}

// Refused while the program is closing, which ChooseSavePath passes on as no file chosen.
bool CMainDlg::ChooseAviPath(const AviSaveDialog& dialog, QString* path) {
    if (m_exiting) return false;
    // The file chosen last time, else the default name in the capture folder.
    const QString initial = dialog.initialPath.empty()
                                ? QDir(ExistingFolder({m_settings.capturePath}))
                                      .filePath(QFile::decodeName(dialog.defaultName.c_str()))
                                : QFile::decodeName(dialog.initialPath.c_str());
    return RunSaveDialog(this, dialog.filter, QString::fromStdString(dialog.defaultExtension),
                         initial, path);
}

}  // namespace quorvan
