// SPDX-License-Identifier: GPL-3.0-or-later
// "Экспорт доказательств...": the span between the clip marks (the whole recording without
// marks) as an evidence package in a new folder, on a thread of its own behind a progress
// dialog; at the end the folder can be opened.
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "app/dialogs/evidence_dlg.h"
#include "app/dialogs/export_progress_dlg.h"
#include "app/session/capture_path.h"
#include "app/session/evidence_job.h"
#include "app/session/open_recording.h"
#include "app/widgets/frame_time_qt.h"
#include "engine/player_engine.h"
#include "main_dlg.h"

namespace quorvan {

// Everything is settled before any work starts: the marked span and its facts fill the dialog, and
// the user's choice joined with the open recording's details becomes the request. Declining either
// the dialog or the replacement of a folder ends the command with no job made. RunExportJob then
// runs the job around the progress dialog and reports a cancel, while success and the failure
// reason are read from the job, which lives on this stack frame.
void CMainDlg::ExportEvidenceCommand() {
    CPlayerEngine& e = *m_engine;
    ByteSpan span;
    SpanFacts facts;
    if (!MarkedExportSpan(&span, &facts)) return;

    EvidenceSetup setup;
    setup.spanTitle = m_marks.Any() ? tr("Между метками") : tr("Вся запись");
    setup.span = SpanText(span, facts);
    // Bit c stands for camera c: a mask of 5 lists cameras 0 and 2.
    for (int c = 0; c < kMaxChannels; ++c)
        if (facts.channelMask & (1u << c)) setup.cameras.push_back(c);
    // A mask that names no camera still offers camera 0, so the dialog does not start with an
    // empty list.
    if (setup.cameras.empty()) setup.cameras.push_back(0);
    // The name follows the start of the span when that is known, otherwise the present time; a
    // span starting at 14:07:09 gives a folder name ending in -140709.
    const QString stamp = (facts.fromKnown ? DateTimeOf(facts.from) : QDateTime::currentDateTime())
                              .toString(QStringLiteral("yyyyMMdd-HHmmss"));
    setup.folder =
        QFile::decodeName(CaptureFilePath(m_settings.capturePath,
                                          "evidence-" + QFile::encodeName(stamp).toStdString())
                              .c_str());
    CEvidenceDlg dialog(setup, this);
    if (!RunDialog(dialog)) return;
    const EvidenceChoice choice = dialog.Value();

    EvidenceRequest request;
    request.input = m_recording->Path();
    request.isDrive = m_recording->IsDrive();
    request.videoFormat = m_recording->VideoFormat();
    request.audioFormat = e.ConfiguredAudioFormat();
    request.sampleRate = e.SampleRate();
    request.fromByte = span.from;
    request.toByte = span.to;
    // One camera goes into channel and several into channels; the field not used keeps its
    // default.
    if (choice.cameras.size() == 1)
        request.channel = choice.cameras.front();
    else
        request.channels = choice.cameras;
    request.note = choice.note.toStdString();
    // Made absolute once, so the existence check, the job and the opening at the end all mean the
    // same folder.
    const QString folder = QFileInfo(choice.folder).absoluteFilePath();
    request.output = QFile::encodeName(folder).toStdString();
    request.toolName = "QuorvanPro Viewer";
    request.toolVersion = QUORVAN_VERSION;
    if (QFileInfo::exists(folder)) {
        if (!AskYesNo(tr("Папка %1 уже есть.\nЗаменить её новым пакетом?").arg(folder))) return;
        // Set only after a Yes; a No returns with the existing folder untouched.
        request.replace = true;
    }

    EvidenceJob job(request);
    // The progress dialog lives inside the callback, so it is gone before the outcome is shown.
    const bool cancelled = RunExportJob(job, [&] {
        CExportProgressDlg progress(
            job,
            ProgressTexts{tr("Экспорт доказательств"),
                          tr("Экспорт в %1").arg(QFileInfo(folder).fileName()),
                          tr("Экспорт отменяется...")},
            this);
        RunDialog(progress);
    });
    if (m_exiting) return;
    // Success is tested before the cancel: a job that completed although a cancel was asked for is
    // still announced as saved, and one that was really cancelled ends silently.
    if (job.Succeeded()) {
        if (AskOpenFolder(tr("Пакет доказательств сохранён:\n%1").arg(folder))) OpenFolder(folder);
    } else if (!cancelled) {
        ShowMessage(tr("Не удалось экспортировать доказательства:\n%1")
                        .arg(QString::fromLocal8Bit(job.Reason().c_str())));
    }
}

bool CMainDlg::AskOpenFolder(const QString& text) {
    QMessageBox box(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok, this);
    QPushButton* open = box.addButton(tr("Открыть папку"), QMessageBox::ActionRole);
    box.setDefaultButton(open);
    box.exec();
    // The clicked button is compared because exec's return value does not identify a custom
    // button.
    return box.clickedButton() == open;
}

void CMainDlg::OpenFolder(const QString& folder) {
    // fromLocalFile escapes the path, so a '#' in a folder name is not taken for the start of a
    // fragment.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace quorvan
