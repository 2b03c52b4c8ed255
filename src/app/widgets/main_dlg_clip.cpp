// "Сохранить фрагмент...": the whole blocks between the two marks copied into a new
// recording, in plain byte order, so that a piece of a disk plays as a file.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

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
    if (m_engine->PlayState() == kStateStopped) return;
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
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A reader of its own: the engine's belongs to its worker while a recording plays.
    CRecordReader reader;
    reader.SetMessageSink(&m_messages);
    int saved = 0;
    int error = 0;
    const std::string target = QFile::encodeName(path).toStdString();
    bool ontoSource = false;
    if (reader.Open(m_engine->RecordingPath(), m_openIsDrive)) {
        // The save dialog's "replace?" does not cover the recording itself: a clip over it
        // would leave only the clip.
        ontoSource = reader.IsSource(target);
        errno = 0;
        // From the full pictures the cameras' pictures after the mark build on.
        if (!ontoSource) saved = reader.SaveClip(reader.CleanClipStart(span.from, to), to, target);
        error = errno;
    }
    QApplication::restoreOverrideCursor();
    if (!reader.IsOpen()) return;  // the reader has said "Open Error"
    if (ontoSource) {
        ShowMessage(
            tr("Фрагмент нельзя сохранить в открытую запись %1. Выберите другой файл.").arg(path));
        return;
    }
    if (!saved) {
        QString text = tr("Не удалось записать фрагмент в файл %1.").arg(path);
        if (error) text += " (" + QString::fromLocal8Bit(std::strerror(error)) + ")";
        ShowMessage(text);
    }
}

bool CMainDlg::ChooseClipPath(const QString& defaultName, const QString& filter, QString* path) {
    // In the capture folder, where snapshots and exports go; the home folder without one.
    const QDir folder(ExistingFolder({m_settings.capturePath}));
    return RunSaveDialog(this, filter.toStdString(), QStringLiteral("ZRF"),
                         folder.absoluteFilePath(defaultName), path);
}

}  // namespace quorvan
