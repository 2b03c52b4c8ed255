// SPDX-License-Identifier: GPL-3.0-or-later
// What is captured from the picture: the snapshot into the capture folder, and the AVI
// button's questions and its look while a capture runs.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <ctime>

#include "app/language/engine_text.h"
#include "app/session/capture_path.h"
#include "app/session/log_categories.h"
#include "app/skin/skin_button.h"
#include "app/skin/skin_resources.h"
#include "app/widgets/commands.h"
#include "app/widgets/save_dialog.h"
#include "engine/player_engine.h"
#include "main_dlg.h"

namespace quorvan {

void CMainDlg::OnSnapshot() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string& folder = m_settings.capturePath;
    // One level only; a failure shows as no file, and nothing is said either way.
    if (folder.size() >= 2) QDir().mkdir(QFile::decodeName(folder.c_str()));
    m_engine->Snapshot(FreeSnapshotPath(folder, std::time(nullptr), m_settings.snapshotFormat));
    QApplication::restoreOverrideCursor();
}

bool CMainDlg::WindowAviUi::AskYesNo(const std::string& question) {
    const bool yes = m_owner.AskYesNo(EngineText(question));
    m_owner.m_aviLowSpeed = yes;
    return yes;
}

bool CMainDlg::WindowAviUi::ChooseSavePath(const AviSaveDialog& dialog, std::string* path) {
    QString chosen;
    if (!m_owner.ChooseAviPath(dialog, &chosen) || chosen.isEmpty()) return false;
    *path = QFile::encodeName(chosen.left(int(dialog.capacity))).toStdString();
    return true;
}

void CMainDlg::WindowAviUi::ShowAviButton(const std::string& text) {
    const bool finishing = text == kAviFinishText;
    qCInfo(lcExport) << (finishing ? "AVI capture running" : "AVI capture not running");
    if (!finishing) m_owner.m_aviLowSpeed = false;
    CSkinButton* button = m_owner.Button(control::kAvi);
    button->SetBitmap(finishing ? skin::kAviStop : skin::kAviStart, {.masked = true});
    button->SetTooltipText(EngineText(text));
    button->update();
}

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
