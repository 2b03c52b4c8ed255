// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers of the recordings it opens: bookmarks (B, and their list), the
// recent opens in the Player popup, and the position a recording was left at, where it
// starts again the next time (Home goes to the start).
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QMenu>

#include "app/dialogs/bookmarks_dlg.h"
#include "app/dialogs/export_progress_dlg.h"
#include "app/session/bookmark_store.h"
#include "app/session/capture_path.h"
#include "app/session/export_job.h"
#include "app/session/open_recording.h"
#include "app/widgets/commands.h"
#include "app/widgets/frame_time_qt.h"
#include "app/widgets/main_menus.h"
#include "engine/player_engine.h"
#include "main_dlg.h"
#include "media/block_format.h"

namespace quorvan {

namespace {

// A position this close to either end is no place to come back to.
constexpr uint64_t kMinResumeMargin = 16 * kBlockSize;
// In pixels of the menu's font; a longer path is shortened in the middle.
constexpr int kRecentTextWidth = 420;

}  // namespace

// The store is made and read at first use. The flag goes up before the read, so a damaged file is
// reported once and not at each later call.
BookmarkStore& CMainDlg::Bookmarks() {
    // Where the file is was fixed at start-up.
    if (!m_bookmarks) m_bookmarks = std::make_unique<BookmarkStore>(BookmarkStore::DefaultPath());
    if (!m_bookmarksRead) {
        m_bookmarksRead = true;
        QString reason;
        if (!m_bookmarks->Load(&reason))
            // Said once; the file stays as it is until the user chooses to set it aside.
            ShowMessage(tr("Файл закладок %1 повреждён и не будет изменён: %2")
                            .arg(m_bookmarks->FilePath(), reason));
    }
    return *m_bookmarks;
}

// Reads the file again before a change, so that damage since the first read is noticed. False
// means the user declined or the damaged file couldn't be set aside, and the caller must then give
// up its change.
bool CMainDlg::BookmarksWritable() {
    BookmarkStore& store = Bookmarks();
    store.Load();
    if (!store.IsDamaged()) return true;
    if (!AskYesNo(tr("Файл закладок %1 повреждён (%2).\nОтложить его под другим именем и "
                     "начать новый?")
                      .arg(store.FilePath(), store.DamageReason())))
        return false;
    QString reason;
    if (!store.StartAfresh(&reason)) {
        ShowMessage(tr("Файл закладок не отложен: %1").arg(reason));
        return false;
    }
    ShowMessage(tr("Повреждённый файл закладок сохранён как %1.").arg(store.SetAsidePath()));
    return true;
}

// Sets the identity that bookmarks and resume points are stored under. If the open failed the
// identity is cleared, which turns the bookmark commands and RememberPosition into no-ops.
void CMainDlg::NoteRecordingOpened(const QString& path, bool isDrive) {
    if (!m_engine->IsRecordingOpen()) {
        m_opened.reset();
        return;
    }
    // The identity is built from the path the engine reports and the size, while the recent list
    // below keeps the path as it was given.
    const QString opened = QFile::decodeName(m_engine->RecordingPath().c_str());
    m_opened = IdentifyRecording(opened, m_engine->Size(), isDrive);
    BookmarkStore& store = Bookmarks();
    // As the user named it, so that the list opens the same file or link again.
    store.NoteOpened({QFileInfo(path).absoluteFilePath(), isDrive});
    // A stored position is used only if it lies on a block boundary inside the recording;
    // otherwise playback stays where the open left it.
    if (const auto resume = store.Resume(*m_opened);
        resume && resume->position % kBlockSize == 0 && resume->position < m_engine->Size())
        m_engine->Seek(resume->position);
}

// Takes the position and size from the engine, so it has to run while the recording is still open.
// A damaged bookmark file is left alone.
void CMainDlg::RememberPosition() {
    if (!m_opened || !m_engine->IsRecordingOpen() || Bookmarks().IsDamaged()) return;
    const uint64_t position = m_engine->Position();
    const uint64_t size = m_engine->Size();
    // The margin is one jump or 16 blocks, whichever is larger. With 16 blocks and a recording of
    // 100, positions from block 16 to just before block 84 are kept; outside them an older resume
    // point is cleared, so the next open starts at the beginning.
    const uint64_t margin = std::max<uint64_t>(m_jumpBytes, kMinResumeMargin);
    // Near the start there is nothing to resume; at the end it was watched through.
    if (position < margin || position + margin >= size) {
        m_bookmarks->ClearResume(*m_opened);
        return;
    }
    FrameTime time;
    const QString timeText =
        m_engine->CurrentTime(&time) && time.IsValid() ? FullTimeText(DateTimeOf(time)) : QString();
    // Rounded down to the start of its block, as NoteRecordingOpened refuses any other position.
    m_bookmarks->SetResume(*m_opened, {position / kBlockSize * kBlockSize, timeText});
}

// Settles whether the file can be written before asking for a name, so nobody types one in vain.
void CMainDlg::AddBookmarkCommand() {
    if (!m_opened || !BookmarksWritable()) return;
    // The moment of the key, whatever plays on while the name is typed.
    Bookmark bookmark;
    bookmark.position = m_engine->Position() / kBlockSize * kBlockSize;
    FrameTime time;
    if (m_engine->CurrentTime(&time) && time.IsValid())
        bookmark.time = FullTimeText(DateTimeOf(time));
    int cells = 0, page = 0;
    m_videoWnd.GetLayout(&cells, &page);
    // Cameras are stored from 1, and 0 stands for a grid: page 2 alone is stored as camera 3.
    // ExportBookmarksCommand takes the one off again.
    bookmark.camera = cells == 1 ? page + 1 : 0;

    QInputDialog ask(this);
    ask.setWindowTitle(tr("Добавить закладку"));
    ask.setLabelText(tr("%1, %2\nНазвание (можно оставить пустым):")
                         .arg(bookmark.time.isEmpty() ? tr("время неизвестно") : bookmark.time,
                              CameraText(bookmark.camera)));
    ask.setTextValue(QString());
    // Closing the question without accepting saves nothing, while an empty name is accepted.
    if (!RunDialog(ask)) return;
    bookmark.name = ask.textValue().trimmed();
    QString reason;
    if (!Bookmarks().AddBookmark(*m_opened, bookmark, &reason))
        ShowMessage(tr("Закладка не сохранена: %1").arg(reason));
}

// Opens the list for the current recording and afterwards seeks to the bookmark chosen, if any.
// When playback is stopped there is no picture, so the dialog gets no point to end a span at.
void CMainDlg::BookmarksCommand() {
    if (!m_opened) return;
    // Where "Конец здесь" ends a span: the picture shown.
    std::optional<ResumePoint> here;
    if (m_engine->PlayState() != kStateStopped) {
        here = ResumePoint{m_engine->Position() / kBlockSize * kBlockSize, {}};
        FrameTime time;
        if (m_engine->CurrentTime(&time) && time.IsValid())
            here->time = FullTimeText(DateTimeOf(time));
    }
    CBookmarksDlg dialog(Bookmarks(), *m_opened, here, this);
    if (!RunDialog(dialog) || !dialog.Chosen()) return;
    const uint64_t position = dialog.Chosen()->position;
    // Checked after the dialog, not before it: the recording must still be open, and a bookmark
    // beyond its end is ignored.
    if (m_engine->IsRecordingOpen() && position < m_engine->Size()) m_engine->Seek(position);
}

// Writes one MP4 for each camera of each bookmark that has an end, one job after another, and
// closes with a single message listing what was and wasn't written.
void CMainDlg::ExportBookmarksCommand() {
    CPlayerEngine& e = *m_engine;
    if (!m_opened || e.PlayState() == kStateStopped || IsBusy()) return;
    std::vector<Bookmark> spans;
    // Reads the file again, so that ends marked from another window count too.
    Bookmarks().Load();
    // A bookmark whose end isn't after its start has no span to export, and one starting beyond
    // the recording has no data.
    for (const Bookmark& b : Bookmarks().Bookmarks(*m_opened))
        if (b.end > b.position && b.position < e.Size()) spans.push_back(b);
    if (spans.empty()) {
        ShowMessage(
            tr("Ни у одной закладки нет конца. Отметьте его в списке закладок "
               "кнопкой \"Конец здесь\"."));
        return;
    }
    const std::string& folder = m_settings.capturePath;
    if (folder.size() >= 2) QDir().mkpath(QFile::decodeName(folder.c_str()));
    QStringList written, failed;
    int number = 0;
    bool cancelled = false;  // the rest is not exported either
    for (const Bookmark& b : spans) {
        if (cancelled) break;
        ++number;
        // An end beyond the recording is cut to its size.
        const ByteSpan span{b.position, std::min(b.end, e.Size())};
        // The camera of the bookmark, or each camera recorded in its span.
        std::vector<int> cameras;
        if (b.camera > 0) {
            cameras.push_back(b.camera - 1);
        } else {
            SpanFacts facts;
            // Without the span's facts the cameras aren't known, and the whole command ends here
            // with no summary.
            if (!AwaitSpanFacts(span, &facts)) return;
            // Each set bit is a camera: a mask of 5 gives cameras 0 and 2.
            for (int c = 0; c < kMaxChannels; ++c)
                if (facts.channelMask & (1u << c)) cameras.push_back(c);
        }
        // The bookmark's time text is parsed back to name the file, so 12:30:05 ends the stamp as
        // 123005. A missing or unreadable time gives bookmark-N instead, where N counts the spans
        // and not the files.
        const QDateTime start =
            QDateTime::fromString(b.time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString stamp = start.isValid() ? start.toString(QStringLiteral("yyyyMMdd-HHmmss"))
                                              : QStringLiteral("bookmark-%1").arg(number);
        for (int camera : cameras) {
            // A file of an earlier export stays: the next free name is taken.
            const QString base = QStringLiteral("%1-cam%2").arg(stamp).arg(camera + 1);
            QString path;
            // The empty path forces the first round. The plain name is tried first, then the same
            // with -2, -3 and so on until no such file exists.
            for (int n = 1; path.isEmpty() || QFileInfo::exists(path); ++n)
                path = QFile::decodeName(
                    CaptureFilePath(
                        folder,
                        QFile::encodeName(n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n))
                                .toStdString() +
                            ".mp4")
                        .c_str());
            ExportRequest request;
            request.input = m_recording->Path();
            request.isDrive = m_recording->IsDrive();
            request.videoFormat = m_recording->VideoFormat();
            request.audioFormat = e.ConfiguredAudioFormat();
            request.sampleRate = e.SampleRate();
            request.container = ExportContainer::kMp4;
            request.output = QFile::encodeName(path).toStdString();
            request.fromByte = span.from;
            request.toByte = span.to;
            request.channel = camera;
            request.labels = true;
            request.codec = DefaultExportCodec();
            ExportJob job(request);
            // True means the user cancelled. The progress dialog runs inside the call and refers
            // to the job, which therefore lives outside it.
            cancelled = RunExportJob(job, [&] {
                CExportProgressDlg progress(job, QFileInfo(path).fileName(), this);
                RunDialog(progress);
            });
            // Comes before the results are looked at: when the program is closing, no message may
            // be put up any more.
            if (m_exiting) return;
            // The break leaves only the loop over cameras; the flag then ends the loop over spans.
            // Files finished earlier stay and are still listed, but those never started aren't
            // mentioned.
            if (cancelled) {
                failed << tr("%1: отменено").arg(QFileInfo(path).fileName());
                break;
            }
            if (job.Succeeded())
                written << path;
            else
                failed << QStringLiteral("%1: %2").arg(
                    QFileInfo(path).fileName(), QString::fromLocal8Bit(job.Reason().c_str()));
        }
    }
    QString text = tr("Файлов записано: %1").arg(written.size());
    if (!written.isEmpty()) text += "\n" + written.join('\n');
    if (!failed.isEmpty()) text += "\n" + tr("Не записаны:") + "\n" + failed.join('\n');
    ShowMessage(text);
}

// Builds the menu anew from the store at each call, so no item of an earlier list remains.
void CMainDlg::FillRecentMenu() {
    if (!m_recentMenu) return;
    m_recentMenu->clear();
    Bookmarks().Load();  // another window may have opened one since
    const std::vector<RecentRecording> recent = Bookmarks().Recent();
    if (recent.empty()) {
        // A disabled line, so that the menu isn't empty.
        m_recentMenu->addAction(tr("Нет недавних записей"))->setEnabled(false);
        return;
    }
    const QFontMetrics metrics(m_recentMenu->font());
    int n = 0;
    for (const RecentRecording& r : recent) {
        // A recording opened as a drive whose path is an ordinary file is a disk image, and is
        // labelled so.
        const bool image = r.isDrive && QFileInfo(r.path).isFile();
        // Shortened before the ampersands are doubled: the other way round the extra signs would
        // count towards the width, and a pair could be cut in two.
        QString text = metrics.elidedText(r.path, Qt::ElideMiddle, kRecentTextWidth);
        text.replace('&', QStringLiteral("&&"));
        if (r.isDrive) text += image ? tr(" (образ диска)") : tr(" (диск)");
        // 1-9 and 0 as the item's key, as players number their recent files.
        QAction* action = m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(++n % 10).arg(text));
        // The item's text may be shortened, so the full path is given here.
        action->setToolTip(r.path);
        // The entry is captured by value, since the list it comes from is gone by the time the
        // item is chosen. Mode and exit are tested then too, not when the menu is filled.
        connect(action, &QAction::triggered, this, [this, r] {
            if (m_exiting || Mode() != kModePlayer) return;
            if (!QFileInfo::exists(r.path)) {
                ShowMessage(tr("Запись не найдена: %1").arg(r.path));
                return;
            }
            OpenRecording(r.path, r.isDrive);
        });
    }
}

}  // namespace quorvan
