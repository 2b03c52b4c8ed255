// SPDX-License-Identifier: GPL-3.0-or-later
// "Экспорт видео..." from the Player popup on real recordings, its dialogs answered here: the
// span between the marks into MP4, MKV and AVI as ffprobe reads them, with the duration of
// the span; cancelling, closing the window and a target that cannot be made leave no file;
// and pictures of the export dialog and the progress dialog.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dialogs/export_progress_dlg.h"
#include "app/dialogs/export_video_dlg.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "dialogs/dialog_test_support.h"
#include "export/avi_test_support.h"
#include "export/offline_export.h"
#include "media/block_format.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// The demo's pictures: four cameras in turn, each picture standing for (2 + 1) x 12.5 ms.
constexpr double kPictureSeconds = 0.0375;
constexpr double kFrameSeconds = 4 * kPictureSeconds;

// The export's save dialog answered by the test.
class ExportWindow : public TestWindow {
  public:
    using TestWindow::TestWindow;
    QStringList suggestions;
    QString exportAnswer;  // empty: cancel

  protected:
    QString AskExportPath(const QString& suggested) override {
        suggestions << suggested;
        return exportAnswer;
    }
};

double FormatDuration(const std::string& path) {
    const auto run = fixtures::RunInstalledProgram(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out.empty() ? -1 : std::stod(run.out);
}

// The decoded video frames' checksums, one line each.
std::string VideoHashes(const std::string& path) {
    const auto run = fixtures::RunInstalledProgram(
        "ffmpeg", {"-v", "error", "-i", path, "-map", "0:v", "-f", "framemd5", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string hashes;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') hashes += line.substr(line.rfind(',') + 1) + "\n";
    return hashes;
}

// Files in the folder whose names start with the file's name and go on: the temporary
// files of its writer.
std::vector<std::string> Leftovers(const fs::path& file) {
    std::vector<std::string> found;
    if (!fs::exists(file.parent_path())) return found;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name != file.filename().string() && name.rfind(file.filename().string(), 0) == 0)
            found.push_back(name);
    }
    return found;
}

class ExportVideo : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(capture);
        ASSERT_NO_FATAL_FAILURE(WriteCaptureSettings(folder / "viewer.INI", capture));
        window = std::make_unique<ExportWindow>(NoArguments(), folder / "viewer.INI");
        window->show();
    }
    void Open(const std::string& path) { OpenAndPlay(*window, path); }
    void Mark(uint64_t in, uint64_t out) { MarkSpan(*window, in, out); }
    // Answers the export dialog with `choose`, then the progress dialog with `during`
    // (by default: wait for the end), and exports.
    void Export(std::function<void(CExportVideoDlg&)> choose,
                std::function<void(CExportProgressDlg&)> during = {}) {
        window->dialogAnswer = ExportAnswers(std::move(choose), std::move(during));
        window->OnCommand(control::kExportVideo);
    }

    fixtures::TempFolder folder;
    std::string capture = folder / "shots";
    std::unique_ptr<ExportWindow> window;
};

// The marked span of the demo in each file type, once as one camera and once as the grid the
// window shows: a file that ffprobe reads, as long as the pictures between the marks last,
// named by the span's start in "Capture Path", and said where it went.
TEST_F(ExportVideo, MarkedSpanIntoEachFileType) {
    const struct {
        int format;  // the row of the format box
        const char* extension;
        const char* videoCodec;
        const char* audioCodec;
        bool grid;
        int camera;  // the row of the camera box
        bool labels;
    } cases[] = {{0, ".mp4", "h264", "aac", false, 0, true},
                 {1, ".mkv", "h264", "pcm_alaw", true, 0, true},
                 {2, ".avi", "h264", "pcm_alaw", false, 2, false}};
    Open(DemoPath());
    const uint64_t in = 2'050'000, out = 3'300'000;
    Mark(in, out);
    const ByteSpan span = window->Marks().SpanWithin(window->Engine().Size());
    ASSERT_GE(span.from, in / kBlockSize * kBlockSize);
    ASSERT_LT(span.from, in + kNearSeek);
    ASSERT_GT(span.to, out);
    ASSERT_LT(span.to, out + kNearSeek);
    const fixtures::ByteRangePictures pictures =
        fixtures::CountPicturesInBytes(DemoPath(), ZK_ZKC, 0, span.from, span.to);
    ASSERT_GT(pictures.inside, 30);
    const double seconds = pictures.all * kPictureSeconds;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const fs::path target = fs::path(capture) / (std::string("span") + c.extension);
        window->exportAnswer = QString::fromStdString(target.string());
        window->messages.clear();
        window->suggestions.clear();
        Export([&](CExportVideoDlg& dialog) {
            EXPECT_EQ(dialog.SpanTitle(), QStringLiteral("Между метками"));
            EXPECT_TRUE(dialog.Span()->text().startsWith(QStringLiteral("С 2026-01-15 10:00:")))
                << dialog.Span()->text().toStdString();
            // The demo's four cameras, and the window's grid of four chosen at first.
            EXPECT_EQ(dialog.Cameras()->count(), 4);
            EXPECT_TRUE(dialog.GridChoice()->isChecked());
            EXPECT_TRUE(dialog.Labels()->isChecked());
            (c.grid ? dialog.GridChoice() : dialog.CameraChoice())->setChecked(true);
            dialog.Cameras()->setCurrentIndex(c.camera);
            dialog.Labels()->setChecked(c.labels);
            dialog.Formats()->setCurrentIndex(c.format);
        });
        ASSERT_EQ(window->suggestions.size(), 1);
        const QString suggested = window->suggestions.front();
        EXPECT_TRUE(suggested.startsWith(QString::fromStdString(capture) + "/20260115-1000"))
            << suggested.toStdString();
        EXPECT_TRUE(suggested.endsWith(QString::fromLatin1(c.extension)))
            << suggested.toStdString();

        ASSERT_TRUE(fs::exists(target));
        EXPECT_TRUE(Leftovers(target).empty());
        ASSERT_EQ(window->messages.size(), 1);
        EXPECT_TRUE(window->messages.front().contains(QString::fromStdString(target.string())))
            << window->messages.front().toStdString();
        auto streams = test::ProbeStreams(target.string());
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0]["codec_name"], c.videoCodec);
        EXPECT_EQ(streams[0]["width"], "640");
        EXPECT_EQ(streams[0]["height"], "544");
        EXPECT_EQ(streams[1]["codec_name"], c.audioCodec);
        const int frames = std::stoi(streams[0]["nb_read_packets"]);
        EXPECT_NEAR(frames * kFrameSeconds, seconds, 2 * kFrameSeconds);
        EXPECT_NEAR(FormatDuration(target.string()), seconds, 2 * kFrameSeconds);
        EXPECT_EQ(test::DecodeErrors(target.string()), "");

        // The same pictures as the export asked for directly: the span, the camera or the
        // grid of four, and the labels as chosen.
        ExportRequest request;
        request.input = DemoPath();
        request.output = (fs::path(folder.path()) / (std::string("direct") + c.extension)).string();
        ASSERT_TRUE(ExportContainerFromPath(request.output, &request.container));
        request.fromByte = span.from;
        request.toByte = span.to;
        request.gridCells = c.grid ? 4 : 0;
        request.channel = c.grid ? 0 : c.camera;
        request.labels = c.labels;
        request.codec = DefaultExportCodec();
        std::string reason;
        ASSERT_TRUE(ExportRecording(request, nullptr, nullptr, &reason)) << reason;
        const std::string pictures = VideoHashes(target.string());
        EXPECT_FALSE(pictures.empty());
        EXPECT_EQ(pictures, VideoHashes(request.output));
    }
}

// The demo four times over: an export that runs long enough to be stopped in the middle.
class LongExport : public ExportVideo {
  protected:
    void SetUp() override {
        ExportVideo::SetUp();
        std::ifstream demo(DemoPath(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(demo)), {});
        std::ofstream out(recording, std::ios::binary);
        for (int i = 0; i < 4; ++i) out << bytes;
    }
    // Waits until the export has its temporary file and shows some progress.
    void WaitUntilUnderWay(CExportProgressDlg& dialog) {
        EXPECT_TRUE(
            WaitFor([&] { return !Leftovers(target).empty() && dialog.Bar()->value() >= 1; }));
        EXPECT_FALSE(dialog.Over());
    }

    std::string recording = folder / "long.zrf";
    fs::path target = fs::path(capture) / "long.mp4";
};

TEST_F(LongExport, CancelledMidwayLeavesNoFile) {
    Open(recording);
    window->exportAnswer = QString::fromStdString(target.string());
    bool pictured = false;
    Export(
        [](CExportVideoDlg& dialog) {
            // No marks: the whole recording, whose times the blocks at its ends give.
            EXPECT_EQ(dialog.SpanTitle(), QStringLiteral("Вся запись"));
            EXPECT_EQ(dialog.Span()->text().left(46),
                      QStringLiteral("С 2026-01-15 10:00:00 по 2026-01-15 10:01:00 ("));
            dialogtest::Screenshot(dialog, "dialog-export-video");
        },
        [&](CExportProgressDlg& dialog) {
            WaitUntilUnderWay(dialog);
            // An estimate once the export has run a little.
            EXPECT_TRUE(WaitFor([&] { return dialog.TimeLeft()->text().contains(':'); }));
            dialogtest::Screenshot(dialog, "dialog-export-progress");
            pictured = true;
            dialog.CancelButton()->click();
            EXPECT_FALSE(dialog.CancelButton()->isEnabled());
        });
    EXPECT_TRUE(pictured);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(Leftovers(target).empty());
    EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join('\n').toStdString();
}

// Esc and the dialog's close button cancel too; the dialog stays until the thread is done.
TEST_F(LongExport, EscapeCancelsAndWaitsForTheThread) {
    Open(recording);
    window->exportAnswer = QString::fromStdString(target.string());
    Export([](CExportVideoDlg&) {},
           [&](CExportProgressDlg& dialog) {
               WaitUntilUnderWay(dialog);
               QTest::keyClick(&dialog, Qt::Key_Escape);
               EXPECT_FALSE(dialog.CancelButton()->isEnabled());
               EXPECT_FALSE(dialog.close());  // not before the thread has stopped
           });
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(Leftovers(target).empty());
    EXPECT_TRUE(window->messages.isEmpty());
}

// Closing the main window while an export runs stops the export and waits for it first.
TEST_F(LongExport, ClosingTheWindowStopsTheExport) {
    Open(recording);
    window->exportAnswer = QString::fromStdString(target.string());
    Export([](CExportVideoDlg&) {},
           [&](CExportProgressDlg& dialog) {
               WaitUntilUnderWay(dialog);
               window->close();
           });
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(Leftovers(target).empty());
    EXPECT_TRUE(window->messages.isEmpty());
}

// A folder that is not there: the reason is shown, and nothing is made.
TEST_F(ExportVideo, TargetThatCannotBeMadeShowsWhy) {
    Open(DemoPath());
    const fs::path target = fs::path(capture) / "missing" / "x.mkv";
    window->exportAnswer = QString::fromStdString(target.string());
    Export([](CExportVideoDlg& dialog) { dialog.Formats()->setCurrentIndex(1); });
    ASSERT_EQ(window->messages.size(), 1);
    EXPECT_TRUE(
        window->messages.front().startsWith(QStringLiteral("Не удалось экспортировать видео")))
        << window->messages.front().toStdString();
    EXPECT_TRUE(window->messages.front().contains(QStringLiteral("cannot create")))
        << window->messages.front().toStdString();
    EXPECT_FALSE(fs::exists(target.parent_path()));
}

// Cancelling the export dialog or the save dialog exports nothing.
TEST_F(ExportVideo, CancelledChoicesExportNothing) {
    Open(DemoPath());
    window->dialogAnswer = [](QDialog&) { return false; };
    window->exportAnswer = QString::fromStdString(capture + "/never.mp4");
    window->OnCommand(control::kExportVideo);
    EXPECT_TRUE(window->suggestions.isEmpty());
    window->exportAnswer.clear();
    window->dialogAnswer = [](QDialog& dialog) {
        return qobject_cast<CExportVideoDlg*>(&dialog) != nullptr;
    };
    window->OnCommand(control::kExportVideo);
    EXPECT_EQ(window->suggestions.size(), 1);
    EXPECT_TRUE(fs::is_empty(capture));
    EXPECT_TRUE(window->messages.isEmpty());
}

}  // namespace
}  // namespace quorvan
