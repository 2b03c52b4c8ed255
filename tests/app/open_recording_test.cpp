// Opening recordings: the open-file command, dropped files (only the first opens, and Client
// mode gives way to Player mode), the position bar and the title while the demo plays,
// seeking by the bar, and closing.

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "app/skin/skin_button.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/widgets/main_layout.h"
#include "app_test_support.h"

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
