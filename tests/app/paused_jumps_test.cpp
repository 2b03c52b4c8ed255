// SPDX-License-Identifier: GPL-3.0-or-later
// Jumps while paused on the demo recording, by the keys, the jump to a time and the bar:
// every cell shows its camera's picture of the new position, never another moment's.

#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <functional>

#include "app/dialogs/go_to_time_dlg.h"
#include "app/skin/skin_slider.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "media/block_probe.h"
#include "media/record_reader.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

QDateTime ToDateTime(const FrameTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// The demo recording's block at an index, read as the jump to a time reads it.
ProbedBlock DemoBlock(uint64_t index) {
    std::string reason;
    auto file = OpenRecordingFile(DemoPath(), false, &reason);
    EXPECT_TRUE(file) << reason;
    ProbedBlock block;
    if (!file) return block;
    BlockProbe probe(*file, BlockLayout{});
    EXPECT_TRUE(probe.Read(index, &block)) << index;
    return block;
}

class PausedJumps : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        ASSERT_TRUE(SaveSettingsFile(DefaultSettings(), folder / "viewer.INI", nullptr));
        window = std::make_unique<TestWindow>(NoArguments(), folder / "viewer.INI");
        Activate();
    }
    void Activate() {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void OpenDemo() {
        window->OpenRecording(QString::fromStdString(DemoPath()), 0);
        ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 2; }));
        ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(0); }));
    }
    void Press(QKeyCombination keys) {
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
    }
    CPlayerEngine& E() { return window->Engine(); }

    fixtures::TempFolder folder;
    std::unique_ptr<TestWindow> window;
};

// Every cell is redrawn for a new position, so the grid never shows moments far apart side
// by side: after each jump while paused, every camera's picture is of the time shown.
TEST_F(PausedJumps, RedrawEveryCellForTheNewPosition) {
    OpenDemo();
    Press(Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return E().PlayState() == 6; }));
    const QDateTime first = ToDateTime(DemoBlock(0).time);
    window->dialogAnswer = [&](QDialog& dialog) {
        static_cast<CGoToTimeDlg&>(dialog).Field()->setText(
            first.addSecs(59).toString("yyyy-MM-dd HH:mm:ss"));
        return true;
    };
    struct Case {
        const char* jump;
        std::function<void()> go;
    };
    const Case cases[] = {
        {"Ctrl+G to the last second", [&] { Press(Qt::CTRL | Qt::Key_G); }},
        {"Home", [&] { Press(Qt::Key_Home); }},
        {"Right", [&] { Press(Qt::Key_Right); }},
        {"the bar",
         [&] {
             window->OnSlider(WM_SLIDER_TRACK, control::kPositionBar,
                              window->PositionBar()->Maximum() / 3);
         }},
        {"Left", [&] { Press(Qt::Key_Left); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jump);
        Activate();  // the dialog had the focus
        const uint64_t before = E().Position();
        c.go();
        ASSERT_TRUE(WaitFor([&] { return E().PlayState() == 6 && E().Position() != before; }));
        Pump(100);  // the cells' pictures reach the window
        FrameTime now;
        ASSERT_TRUE(E().CurrentTime(&now));
        for (int channel = 0; channel < 4; ++channel) {
            ASSERT_TRUE(window->VideoWindow().HasPicture(channel));
            const int64_t apart =
                ToDateTime(window->VideoWindow().PictureTime(channel)).secsTo(ToDateTime(now));
            // A camera's latest picture at the position: within its full picture's distance.
            EXPECT_GE(apart, 0) << "camera " << channel + 1;
            EXPECT_LE(apart, 2) << "camera " << channel + 1;
        }
        if (c.jump == cases[0].jump) SaveArtifact(window->Screenshot(), "paused-go-to-time.png");
    }
}

}  // namespace
}  // namespace quorvan
