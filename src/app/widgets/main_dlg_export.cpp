// SPDX-License-Identifier: GPL-3.0-or-later
// "Экспорт видео...": the span between the clip marks (the whole recording without marks)
// through the offline export, on a thread of its own behind a progress dialog.
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <vector>

#include "app/dialogs/export_progress_dlg.h"
#include "app/dialogs/export_video_dlg.h"
#include "app/session/capture_path.h"
#include "app/session/export_job.h"
#include "app/session/log_categories.h"
#include "app/session/open_recording.h"
#include "app/widgets/frame_time_qt.h"
#include "engine/player_engine.h"
#include "main_dlg.h"
#include "media/block_format.h"

namespace quorvan {
namespace {

// Exports a byte span of the open recording to a video file, from the command to the closing
// message. The command first settles the span and its facts, then asks for the choices and a file
// name, and only then builds the request and runs the job. Events are handled during the waits, so
// the mode, the play state and m_exiting are checked again after them. m_export points to the job
// just while RunExportJob runs, which lets StopExport reach it.
bool IsGrid(int cells) {
    return cells == 1 || cells == 4 || cells == 9 || cells == 16;
}

}  // namespace

void CMainDlg::ExportVideoCommand() {
    CPlayerEngine& e = *m_engine;
    ByteSpan span;
    SpanFacts facts;
    if (!MarkedExportSpan(&span, &facts)) return;

    ExportVideoSetup setup;
    setup.spanTitle = m_marks.Any() ? tr("Между метками") : tr("Вся запись");
    setup.span = SpanText(span, facts);
    // One bit per channel: a mask of 5 offers cameras 0 and 2.
    for (int c = 0; c < kMaxChannels; ++c)
        if (facts.channelMask & (1u << c)) setup.cameras.push_back(c);
    // A mask without a usable bit offers all channels, which also keeps cameras.front() below
    // valid.
    if (setup.cameras.empty())
        for (int c = 0; c < kMaxChannels; ++c) setup.cameras.push_back(c);
    const DisplayLayout layout = e.Layout();
    setup.gridCells = IsGrid(layout.cells) ? layout.cells : LayoutCellsFor(layout.cells);
    setup.gridPage = layout.page;
    // What the window shows: its grid, or the camera of the single view.
    setup.grid = setup.gridCells > 1;
    // With one cell the page number is the camera shown. A grid has no single camera, so the first
    // one offered is preset.
    setup.camera = setup.gridCells == 1 ? layout.page : setup.cameras.front();
    setup.labels = true;
    CExportVideoDlg dialog(setup, this);
    if (!RunDialog(dialog)) return;
    const ExportVideoChoice choice = dialog.Value();

    // A time-stamped name in "Capture Path": the span's start, or now without block times.
    const QString stamp = (facts.fromKnown ? DateTimeOf(facts.from) : QDateTime::currentDateTime())
                              .toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suggested = QFile::decodeName(
        CaptureFilePath(m_settings.capturePath, QFile::encodeName(stamp).toStdString() +
                                                    ContainerExtension(choice.container))
            .c_str());
    QString path = AskExportPath(suggested);
    if (path.isEmpty()) return;

    ExportRequest request;
    request.input = m_recording->Path();
    request.isDrive = m_recording->IsDrive();
    request.videoFormat = m_recording->VideoFormat();
    request.audioFormat = e.ConfiguredAudioFormat();
    request.sampleRate = e.SampleRate();
    // The name's own extension decides when it has one of the three; else the choice's.
    if (!ExportContainerFromPath(QFile::encodeName(path).toStdString(), &request.container)) {
        // The name gets the same extension, so that the file's name and its container agree.
        request.container = choice.container;
        path += QString::fromLatin1(ContainerExtension(choice.container));
    }
    request.output = QFile::encodeName(path).toStdString();
    request.fromByte = span.from;
    request.toByte = span.to;
    // Only one side is filled in: the grid's cells and page, or a single channel.
    if (choice.grid) {
        request.gridCells = setup.gridCells;
        request.gridPage = setup.gridPage;
    } else {
        request.channel = choice.camera;
    }
    request.labels = choice.labels;
    request.codec = DefaultExportCodec();

    // The job lives in this stack frame, so RunExportJob must not return before the worker is done
    // with it.
    ExportJob job(request);
    qCInfo(lcExport).noquote() << "export to" << path << "from byte" << span.from << "to"
                               << span.to;
    const bool cancelled = RunExportJob(job, [&] {
        CExportProgressDlg progress(job, QFileInfo(path).fileName(), this);
        RunDialog(progress);
    });
    if (job.Succeeded())
        qCInfo(lcExport).noquote() << "export saved:" << path;
    else
        qCInfo(lcExport).noquote() << (cancelled ? "export cancelled" : "export failed:")
                                   << QString::fromLocal8Bit(job.Reason().c_str());
    // The window may have begun to close while the progress dialog ran. The outcome is already
    // logged, and no box should open now.
    if (m_exiting) return;
    if (job.Succeeded())
        ShowMessage(tr("Видео сохранено:\n%1").arg(path));
    else if (!cancelled)
        ShowMessage(tr("Не удалось экспортировать видео:\n%1")
                        .arg(QString::fromLocal8Bit(job.Reason().c_str())));
}

// Does nothing without a running export. It leaves m_export alone: RunExportJob clears it once its
// dialog has returned.
void CMainDlg::StopExport() {
    if (m_export) m_export->CancelAndWait();
}

// Returns true only when both outputs are filled and an export can go ahead. A stopped player or a
// busy window ends it silently, an empty span with a message. The play state is read again at the
// end, because playback may have been stopped during the wait.
bool CMainDlg::MarkedExportSpan(ByteSpan* span, SpanFacts* facts) {
    CPlayerEngine& e = *m_engine;
    if (e.PlayState() == kStateStopped || IsBusy()) return false;
    *span = m_marks.SpanWithin(e.Size());
    if (span->Empty()) {
        ShowMessage(tr("Между метками нет ни одного блока."));
        return false;
    }
    return AwaitSpanFacts(*span, facts) && e.PlayState() != kStateStopped;
}

// The callback writes to a local and to the caller's facts, so it must not run once this has
// returned. On false the facts may be unset and must not be used.
bool CMainDlg::AwaitSpanFacts(const ByteSpan& span, SpanFacts* facts) {
    bool answered = false;
    const uint64_t query = m_recording->FindSpanFacts(span, [&answered, facts](SpanFacts found) {
        *facts = found;
        answered = true;
    });
    // The events of the wait may have changed the mode.
    return Await(query, answered) && Mode() == kModePlayer;
}

QString CMainDlg::SpanText(const ByteSpan& span, const SpanFacts& facts) const {
    // Decimal megabytes: 12345678 bytes give 12.3, with the locale's separator.
    const QString megabytes = QLocale().toString(double(span.to - span.from) / 1e6, 'f', 1);
    if (facts.fromKnown && facts.toKnown)
        return tr("С %1 по %2 (%3 МБ)")
            .arg(FullTimeText(DateTimeOf(facts.from)), FullTimeText(DateTimeOf(facts.to)),
                 megabytes);
    // The end byte is exclusive, hence the minus one: a span from two block sizes to five reads as
    // blocks 2-4. An empty span at zero would wrap around, so it has to be rejected before this.
    return tr("Блоки %1-%2 (%3 МБ)")
        .arg(span.from / kBlockSize)
        .arg((span.to - 1) / kBlockSize)
        .arg(megabytes);
}

bool CMainDlg::RunExportJob(BackgroundJob& job, const std::function<void()>& showProgress) {
    // Set before the dialog opens, so that StopExport can reach the job from events handled there.
    m_export = &job;
    job.Start();
    showProgress();
    // Read before CancelAndWait, which would blur the difference between a job that ended by
    // itself and one that was stopped. A dialog closed with the job unfinished counts as
    // cancelled.
    const bool cancelled = job.CancelRequested() || !job.Finished();
    job.CancelAndWait();  // already over unless the dialog went another way
    m_export = nullptr;
    return cancelled;
}

QString CMainDlg::AskExportPath(const QString& suggested) {
    // The filter follows the suggested name: one ending in .ext gives *.ext. A dismissed dialog
    // returns an empty string, which the command takes as a cancel.
    const QString suffix = QFileInfo(suggested).suffix();
    return QFileDialog::getSaveFileName(this, tr("Экспорт видео"), suggested,
                                        tr("Видео (*.%1)").arg(suffix));
}

}  // namespace quorvan
