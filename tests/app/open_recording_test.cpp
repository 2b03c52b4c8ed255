// SPDX-License-Identifier: GPL-3.0-or-later
// Opening recordings: the open-file command, dropped files (only the first opens, and Client
// mode gives way to Player mode), the position bar and the title while the demo plays,
// seeking by the bar, and closing; files that are not recordings refused, whichever way they
// come, with what was playing left playing.

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "app/skin/skin_button.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

class OpenRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        for (const char* name : {"first.zrf", "second.zrf", "third.zrf"}) {
            copies.push_back(folder / name);
            fs::copy_file(DemoPath(), copies.back());
        }
    }
    void Drop(const std::vector<std::string>& paths) {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const std::string& p : paths) urls << QUrl::fromLocalFile(QString::fromStdString(p));
        mime->setUrls(urls);
        QDropEvent drop(QPointF(300, 200), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the window's handler: QApplication only routes drops that its own
        // drag manager started.
        window.Deliver(&drop);
        delete mime;
    }
    bool Playing() { return window.Engine().PlayState() == 2; }

    fixtures::TempFolder folder;
    std::vector<std::string> copies;
    TestWindow window{NoArguments(), folder / "viewer.INI"};
};

// None of these show the window: painting runs Qt's own drawing threads, which
// ThreadSanitizer cannot see into, and the timers run all the same.
TEST_F(OpenRecording, TheDemoPlaysTheBarAdvancesAndTheTitleShowsThePath) {
    window.fileAnswer = QString::fromStdString(DemoPath());
    window.OnCommand(control::kOpenFile);
    EXPECT_EQ(window.TitleText(), QString::fromStdString(DemoPath()));
    EXPECT_EQ(window.PositionBar()->Maximum(), int(fs::file_size(DemoPath()) / 4096));
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
    const int start = window.PositionBar()->GetPos();
    ASSERT_TRUE(WaitFor([&] { return window.PositionBar()->GetPos() > start + 2; }));
    ASSERT_TRUE(WaitFor([&] { return window.StatusBar()->Text1() != "СТОП"; }));
    EXPECT_EQ(window.StatusBar()->Text1(), QString::fromUtf8("Воспроизведение x 1.0   "));
    EXPECT_TRUE(window.StatusBar()->Text2().startsWith("2026/"))
        << window.StatusBar()->Text2().toStdString();
    EXPECT_EQ(window.PositionBar()->toolTip(), window.StatusBar()->Text2());
    EXPECT_EQ(window.StatusBar()->GetPlayState(), 2);
    // The play controls enable while a recording plays; pausing shows in the status bar.
    ASSERT_TRUE(WaitFor([&] { return window.Button(control::kPause)->isEnabled(); }));
    window.OnCommand(control::kPause);
    ASSERT_TRUE(WaitFor([&] { return window.StatusBar()->Text1() == "Пауза"; }));
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
}

TEST_F(OpenRecording, ACancelledDialogChangesNothingAndClosingResetsBarAndTitle) {
    window.fileAnswer.clear();
    window.OnCommand(control::kOpenFile);
    EXPECT_FALSE(window.Engine().IsRecordingOpen());
    EXPECT_EQ(window.TitleText(), "QuorvanPro Viewer 2.8.1");
    // Without a recording the play controls and Ctrl+C do nothing.
    window.OnCommand(control::kPlay);
    EXPECT_EQ(window.Engine().PendingCommand(), 0);

    window.OpenRecording(QString::fromStdString(copies[0]), 0);
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
    window.OnCommand(control::kCloseRecording);
    EXPECT_EQ(window.Engine().PlayState(), 0);
    EXPECT_EQ(window.PositionBar()->Maximum(), 0);
    EXPECT_EQ(window.TitleText(), "QuorvanPro Viewer 2.8.1");
}

TEST_F(OpenRecording, OpeningWhilePlayingClosesTheOldOneFirst) {
    window.OpenRecording(QString::fromStdString(copies[0]), 0);
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
    window.OpenRecording(QString::fromStdString(copies[1]), 0);
    EXPECT_EQ(window.TitleText(), QString::fromStdString(copies[1]));
    EXPECT_EQ(window.Engine().RecordingPath(), copies[1]);
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
}

TEST_F(OpenRecording, AMissingFileShowsOpenErrorAndLeavesNoRecording) {
    window.OpenRecording(QString::fromStdString(folder / "missing.zrf"), 0);
    ASSERT_EQ(window.messages.size(), 1);
    EXPECT_TRUE(window.messages[0].startsWith("Open Error")) << window.messages[0].toStdString();
    EXPECT_FALSE(window.Engine().HasThread());
    EXPECT_EQ(window.PositionBar()->Maximum(), 0);
}

// Files that are not recordings: a real MP4 video, random bytes, text, nothing. Each is
// refused by name, by the Open dialog and dropped alike, and the demo plays on; as a disk
// image (which may begin with unused blocks) the same file is opened as before.
TEST_F(OpenRecording, AFileThatIsNotARecordingIsRefusedAndThePlayingOneStays) {
    // In a folder of their own, so that a refused file would show as the last folder used.
    fs::create_directories(folder / "other");
    const std::string mp4 = folder / "other/grid.mp4";
    const auto made = fixtures::RunInstalledProgram(
        "ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=640x448:rate=25", "-t", "4",
                   "-c:v", "mpeg4", "-q:v", "2", mp4});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string random = folder / "other/noise.bin";
    {
        std::vector<char> bytes(5 << 20);
        uint32_t x = 12345;
        for (char& b : bytes) b = char((x = x * 1103515245u + 12345u) >> 24);
        std::ofstream(random, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    const std::string text = folder / "other/notes.txt";
    std::ofstream(text) << "not a recording\n";
    const std::string empty = folder / "other/empty.zrf";
    std::ofstream{empty};

    window.OpenRecording(QString::fromStdString(copies[0]), 0);
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
    window.OnCommand(control::kMarkIn);
    const QString title = window.TitleText();
    for (const std::string& path : {mp4, random, text, empty}) {
        SCOPED_TRACE(path);
        const QString expected =
            QString::fromUtf8("Это не запись: ") + QString::fromStdString(path);
        window.messages.clear();
        window.fileAnswer = QString::fromStdString(path);
        window.OnCommand(control::kOpenFile);
        Drop({path});
        EXPECT_EQ(window.messages, QStringList({expected, expected}));
        EXPECT_EQ(window.Engine().RecordingPath(), copies[0]);
        EXPECT_EQ(window.TitleText(), title);
        EXPECT_TRUE(window.Marks().Any());
        EXPECT_NE(window.Engine().PlayState(), 0);
        // The Open dialogs keep starting where the recording came from.
        EXPECT_EQ(window.CurrentSettings().lastOpenFolder, folder.path());
    }
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));

    window.messages.clear();
    window.diskImageAnswer = QString::fromStdString(random);
    window.OnCommand(control::kOpenDiskImage);
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("|").toStdString();
    EXPECT_EQ(window.Engine().RecordingPath(), random);
}

// Named on the command line: refused the same way, and the window starts empty.
TEST(OpenRecordingAtStart, AFileThatIsNotARecordingIsRefused) {
    fixtures::TempFolder folder;
    const std::string text = folder / "notes.txt";
    std::ofstream(text) << "not a recording\n";
    TestWindow window(FileArgument(text), folder / "viewer.INI");
    EXPECT_EQ(window.messages,
              QStringList{QString::fromUtf8("Это не запись: ") + QString::fromStdString(text)});
    EXPECT_FALSE(window.Engine().IsRecordingOpen());
    EXPECT_EQ(window.TitleText(), "QuorvanPro Viewer 2.8.1");
}

// A recording after some unused blocks still opens as a file.
TEST_F(OpenRecording, ARecordingAfterUnusedBlocksOpens) {
    const std::string path = folder / "late.zrf";
    {
        std::ofstream out(path, std::ios::binary);
        const std::vector<char> unused(256 * 4096, '\xA5');
        out.write(unused.data(), std::streamsize(unused.size()));
        std::ifstream demo(DemoPath(), std::ios::binary);
        out << demo.rdbuf();
    }
    window.OpenRecording(QString::fromStdString(path), 0);
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("|").toStdString();
    EXPECT_EQ(window.Engine().RecordingPath(), path);
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
}

TEST_F(OpenRecording, ADroppedFileOpensAndOfThreeOnlyTheFirst) {
    Drop({copies[1]});
    EXPECT_EQ(window.Engine().RecordingPath(), copies[1]);
    EXPECT_EQ(window.TitleText(), QString::fromStdString(copies[1]));

    // Dropped in Client mode: Player mode first.
    window.ToClientMode();
    Drop({copies[0], copies[1], copies[2]});
    EXPECT_EQ(window.Mode(), kModePlayer);
    EXPECT_EQ(window.Engine().RecordingPath(), copies[0]);
    EXPECT_EQ(window.TitleText(), QString::fromStdString(copies[0]));
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
}

TEST_F(OpenRecording, DraggingTheBarSeeksAndLettingGoSeeksNoMore) {
    window.OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(WaitFor([&] { return Playing(); }));
    const int target = window.PositionBar()->Maximum() / 2;
    window.OnSlider(WM_SLIDER_TRACK, control::kPositionBar, target);
    EXPECT_EQ(window.Engine().SeekPosition(), uint64_t(target) * 4096);
    // The seek lands on a block at or just before the target.
    ASSERT_TRUE(
        WaitFor([&] { return window.Engine().Position() / 4096 + 64 >= uint64_t(target); }));
    // Letting go seeks no more, wherever the bar is then.
    window.OnSlider(WM_SLIDER_DONE, control::kPositionBar, target + 100);
    EXPECT_EQ(window.Engine().SeekPosition(), uint64_t(target) * 4096);
}

}  // namespace
}  // namespace quorvan
