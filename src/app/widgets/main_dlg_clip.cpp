// SPDX-License-Identifier: GPL-3.0-or-later
// "Сохранить фрагмент...": the whole blocks between the two marks copied into a new
// recording, in plain byte order, so that a piece of a disk plays as a file; a job behind a
// progress dialog, like the export.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/dialogs/export_progress_dlg.h"
#include "app/session/clip_job.h"
#include "app/session/log_categories.h"
#include "app/session/open_recording.h"
#include "app/widgets/save_dialog.h"
#include "engine/player_engine.h"
#include "main_dlg.h"
#include "media/block_format.h"
#include "media/record_reader.h"

namespace quorvan {
namespace {

constexpr const char* kClipDefaultName = "CAPTURE.ZRF";
constexpr const char* kClipFilter = "ZRF File Format (*.ZRF)|*.ZRF|";

}  // namespace

void CMainDlg::SaveClipCommand() {
    if (m_engine->PlayState() == kStateStopped || IsBusy()) return;
    const uint64_t size = m_engine->Size();
    const ByteSpan span = m_marks.SpanWithin(size);
    // A span to the end of the recording ends inside its last byte, which the copy allows.
    const uint64_t to = span.to == 0 ? 0 : std::min(span.to, size - 1);
    uint64_t begin = 0, end = 0;
    if (span.Empty() || !CRecordReader::ClipSpan(span.from, to, size, &begin, &end)) {
        // Asked before the file, so that nobody picks a name for a clip that cannot be made.
        if (!span.Empty() && span.to - span.from > kMaxClipBytes)
            ShowMessage(tr("Фрагмент длиннее 1 ГБ. Поставьте метки ближе друг к другу."));
        else
            ShowMessage(tr("Между метками нет ни одного целого блока записи."));
        return;
    }
    QString path;
    if (!ChooseClipPath(QString::fromLatin1(kClipDefaultName), QString::fromLatin1(kClipFilter),
                        &path) ||
        path.isEmpty())
        return;
    // Copied on a thread of its own, over a source of its own: the engine's reader belongs
    // to its worker while a recording plays, and the copy may take a while off a disk.
    const std::unique_ptr<ClipJob> job =
        m_recording->SaveClip(span.from, to, QFile::encodeName(path).toStdString());
    if (!job) return;
    qCInfo(lcExport).noquote() << "clip to" << path << "from byte" << span.from << "to" << to;
    job->Start();
    m_export = job.get();
    CExportProgressDlg progress(*job, CExportProgressDlg::ClipTexts(QFileInfo(path).fileName()),
                                this);
    RunDialog(progress);
    // The dialog closes once the job has ended; one closed another way leaves the copy (or
    // its cancel) to end with the events running.
    RunEventsUntil([&] { return job->Finished(); });
    job->CancelAndWait();  // already over unless the way out came meanwhile
    m_export = nullptr;
    qCInfo(lcExport).noquote() << "clip ended with outcome" << int(job->Outcome())
                               << QString::fromLocal8Bit(job->Reason().c_str());
    if (m_exiting) return;
    switch (job->Outcome()) {
        case ClipOutcome::Saved:
        case ClipOutcome::Cancelled:
            return;
        case ClipOutcome::OpenFailed:
            m_messages.Show(UserMessage{"Open Error", job->Request().path, job->Reason()});
            return;
        case ClipOutcome::OntoSource:
            ShowMessage(tr("Фрагмент нельзя сохранить в открытую запись %1. Выберите другой файл.")
                            .arg(path));
            return;
        case ClipOutcome::WriteFailed: {
            QString text = tr("Не удалось записать фрагмент в файл %1.").arg(path);
            if (job->Error())
                text += " (" + QString::fromLocal8Bit(std::strerror(job->Error())) + ")";
            ShowMessage(text);
            return;
        }
    }
}

bool CMainDlg::ChooseClipPath(const QString& defaultName, const QString& filter, QString* path) {
    // In the capture folder, where snapshots and exports go; the home folder without one.
    const QDir folder(ExistingFolder({m_settings.capturePath}));
    return RunSaveDialog(this, filter.toStdString(), QStringLiteral("ZRF"),
                         folder.absoluteFilePath(defaultName), path);
}

}  // namespace quorvan
