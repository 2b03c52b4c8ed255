// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's geometry: the start-up size and place, which controls each mode shows,
// the corner resizing limit, the width rule of the sound controls, the fixed sizes and
// maximizing by a double-click.

#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <cstdlib>
#include <fstream>
#include <set>

#include "app/skin/skin_button.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_layout.h"
#include "app/widgets/video_widget.h"
#include "app_test_support.h"
#include "dialogs/dialog_test_support.h"
#include "net/remote_control.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using namespace apptest;

// Both sets are complete lists rather than samples: ExpectButtons demands that a placed button
// missing from the set be hidden.
const std::set<int> kPlayerShown = {
    control::kOpenFile, control::kRewind,     control::kReversePlay, control::kPreviousFrame,
    control::kPause,    control::kNextFrame,  control::kPlay,        control::kFastForward,
    control::kSnapshot, control::kOneCamera,  control::kFourCameras, control::kSound,
    control::kAvi,      control::kWindowIcon, control::kMinimize,    control::kClose,
};
// Sound, AVI and the three window buttons stand in both sets, so they survive a change of mode.
// The channel buttons have consecutive ids counted from channel 1.
const std::set<int> kClientShown = {
    control::kConnect,   kCmdDvrPause,        kCmdDvrRewind,        kCmdDvrPlay,
    kCmdDvrFastForward,  kCmdDvrStop,         kCmdDvrRecord,        kCmdDvrChannel1,
    kCmdDvrChannel1 + 1, kCmdDvrChannel1 + 2, kCmdDvrChannel1 + 3,  kCmdDvrMultiView,
    kCmdDvrMenu,         kCmdDvrUp,           kCmdDvrDown,          kCmdDvrSelect,
    control::kSound,     control::kAvi,       control::kWindowIcon, control::kMinimize,
    control::kClose,
};
// Buttons that exist but never show.
const int kNeverShown[] = {control::kPlayerMode,     control::kClientMode, control::kNineCameras,
                           control::kSixteenCameras, kCmdDvrChannel5,      kCmdDvrChannel5 + 4,
                           kCmdDvrSequence,          kCmdDvrFourOfNine};

// Each test gets a fresh window that starts without a settings file, and so with the defaults.
class WindowLayout : public ::testing::Test {
  protected:
    // Declared before the window because members are destroyed in reverse order: the folder must
    // still exist while the window goes down.
    fixtures::TempFolder folder;
    TestWindow window{NoArguments(), folder / "viewer.INI"};

    // isVisibleTo asks whether the widget would show if the window did, so tests can check
    // controls without showing the window. A null widget counts as hidden.
    bool Shown(QWidget* w) const { return w && w->isVisibleTo(&window); }
    bool SoundShown() const {
        return Shown(window.Button(control::kSound)) && Shown(window.VolumeSlider());
    }
    // The layout is requested directly, so the checks need not wait for the window's 1-second
    // tick. The height stays as it was.
    void SetWidth(int W) {
        window.resize(W, window.height());
        window.Relayout(false, 0, 0);
    }
    // Points are relative to the window. One move event jumps straight to the target, and as Qt
    // expects of a move, it names no changed button but lists the left one as held.
    void Drag(QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, window.mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &press);
        QMouseEvent move(QEvent::MouseMove, to, window.mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, window.mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &release);
    }
    void ExpectButtons(const std::set<int>& shown) {
        for (const Placement& row : PlacementTable()) {
            CSkinButton* b = window.Button(row.id);
            // Table rows whose id has no button are passed over; the bars and the slider need
            // checks of their own.
            if (!b) continue;
            // Compares both ways, so a button shown without being in the set fails just like a
            // missing one.
            EXPECT_EQ(Shown(b), shown.count(row.id) == 1) << "control " << row.id;
        }
        for (int id : kNeverShown) EXPECT_FALSE(Shown(window.Button(id))) << "control " << id;
    }
};

// The window is never shown here; size, place and layout must be right straight after
// construction.
TEST_F(WindowLayout, StartsAt645x550CentredInPlayerModeWithTheVideoAreaAt2x27) {
    EXPECT_EQ(window.size(), QSize(645, 550));
    const QRect screen = window.screen()->geometry();
    EXPECT_EQ(window.pos(), QPoint(screen.x() + (screen.width() - 645) / 2,
                                   screen.y() + (screen.height() - 550) / 2));
    // The video area counts from its own corner, while the widget's geometry places it in the
    // window. Its size is the window's less 5 in width and 102 in height: 645 - 5 = 640 and 550 -
    // 102 = 448.
    EXPECT_EQ(window.VideoArea(), QRect(0, 0, 640, 448));
    EXPECT_EQ(window.VideoWidget()->geometry(), QRect(2, 27, 640, 448));
    EXPECT_EQ(window.Mode(), kModePlayer);
    EXPECT_EQ(window.windowTitle(), "QuorvanProViewer");
    EXPECT_EQ(window.TitleText(), "QuorvanPro Viewer 2.8.1");
    ExpectButtons(kPlayerShown);
    EXPECT_TRUE(Shown(window.PositionBar()));
    EXPECT_TRUE(Shown(window.VolumeSlider()));
    // Anchors: bottom row at 262 + (H - 300), right column at x + (W - 608).
    EXPECT_EQ(window.Button(control::kOpenFile)->pos(), QPoint(10, 512));
    EXPECT_EQ(window.Button(control::kFourCameras)->pos(), QPoint(367, 512));
    // The right column moves with the width: 500 + (645 - 608) = 537. The bottom row follows the
    // height: 262 + (550 - 300) = 512.
    EXPECT_EQ(window.Button(control::kSound)->pos(), QPoint(537, 512));
    EXPECT_EQ(window.VolumeSlider()->pos(), QPoint(569, 519));
    EXPECT_EQ(window.Button(control::kClose)->pos(), QPoint(619, 2));
    EXPECT_EQ(window.Button(control::kAvi)->pos(), QPoint(360, 2));
    EXPECT_EQ(window.StatusBar()->geometry(), QRect(13, 476, 529, 17));
    EXPECT_EQ(window.PositionBar()->geometry().topLeft(), QPoint(13, 498));
    // The bar keeps 13 pixels free on each side: 645 - 2 * 13 = 619.
    EXPECT_EQ(window.PositionBar()->width(), 619);
}

TEST_F(WindowLayout, ClientModeShowsTheDvrKeysAndHidesThePlayerControls) {
    window.ToClientMode();
    EXPECT_EQ(window.Mode(), kModeClient);
    EXPECT_EQ(window.StatusBar()->GetMode(), CStatusPanel::Client);
    ExpectButtons(kClientShown);
    EXPECT_FALSE(Shown(window.PositionBar()));
    EXPECT_TRUE(Shown(window.StatusBar()));
    EXPECT_EQ(window.Button(kCmdDvrSelect)->pos(), QPoint(499, 512));
    // Client mode shows one picture and player mode a grid of four, so the change of mode must
    // reach the engine too.
    EXPECT_EQ(window.Engine().Layout().cells, 1);
    window.ToPlayerMode();
    // Going back is checked with the full set again, which catches DVR keys that were left
    // showing.
    ExpectButtons(kPlayerShown);
    EXPECT_EQ(window.Engine().Layout().cells, 4);
}

TEST_F(WindowLayout, TheCornerResizesDownTo578x486AndTheControlsFollow) {
    window.show();
    // The press is at (640, 545), so the pointer moves by -145 and -150. That would give 500 x
    // 400, below the limit in both directions, and each is held at its minimum.
    const QPoint corner(window.width() - 5, window.height() - 5);
    Drag(corner, QPoint(495, 395));
    EXPECT_EQ(window.size(), QSize(578, 486));
    // The usual margins apply at the limit: 578 - 5 = 573 and 486 - 102 = 384. The bottom row
    // lands at 262 + (486 - 300) = 448.
    EXPECT_EQ(window.VideoArea(), QRect(0, 0, 573, 384));
    EXPECT_EQ(window.Button(control::kOpenFile)->pos(), QPoint(10, 448));
    EXPECT_EQ(window.Button(control::kClose)->pos(), QPoint(552, 2));
    // Growing follows the pointer with the offset taken at the press.
    Drag(QPoint(575, 483), QPoint(695, 583));
    // This press was 3 pixels inside the edges instead of 5, and the size still grows by exactly
    // the pointer's way: 578 + 120 = 698 and 486 + 100 = 586.
    EXPECT_EQ(window.size(), QSize(698, 586));
    // A press away from the corner does not resize.
    Drag(QPoint(300, 300), QPoint(100, 100));
    EXPECT_EQ(window.size(), QSize(698, 586));
}

TEST_F(WindowLayout, SoundControlsNeedMoreThan517InPlayerAndMoreThan635InClientMode) {
    struct Case {
        int mode;
        int width;
        bool shown;
    };
    // Each limit is tested with the last width that hides the controls and the first that shows
    // them. The player's 517 and 518 lie below the 578 the corner stops at, so they are set from
    // code.
    const Case cases[] = {{kModePlayer, 517, false}, {kModePlayer, 518, true},
                          {kModePlayer, 645, true},  {kModeClient, 635, false},
                          {kModeClient, 636, true},  {kModeClient, 645, true}};
    for (const Case& c : cases) {
        if (c.mode == kModeClient)
            window.ToClientMode();
        else
            window.ToPlayerMode();
        // Comes after the change of mode, because the same width can show the controls in one mode
        // and hide them in the other: 518 is enough for the player only.
        SetWidth(c.width);
        EXPECT_EQ(SoundShown(), c.shown) << "mode " << c.mode << " width " << c.width;
        if (c.shown) {
            // Hidden controls are not checked for place. At width 518 the button belongs at 500 +
            // 518 - 608 = 410.
            EXPECT_EQ(window.Button(control::kSound)->x(), 500 + c.width - 608) << c.width;
        }
    }
}

TEST_F(WindowLayout, FixedSizesAreCentredAndADoubleClickMaximizesAndRestores) {
    // 645 x 646 where the screen holds it; on a lower one the window fits the screen.
    const QRect free = window.screen()->availableGeometry();
    window.OnCommand(control::kSize544);
    if (free.height() >= 646) {
        EXPECT_EQ(window.size(), QSize(645, 646));
        EXPECT_EQ(window.VideoArea(), QRect(0, 0, 640, 544));
    } else {
        EXPECT_EQ(window.height(), free.height());
        EXPECT_TRUE(free.contains(window.geometry())) << free.height();
        EXPECT_NEAR(double(window.VideoArea().width()) / window.VideoArea().height(), 640.0 / 544,
                    0.01);
    }
    window.OnCommand(control::kSize448);
    EXPECT_EQ(window.size(), QSize(645, 550));

    window.show();
    const QRect screen = window.screen()->geometry();
    const QPoint background(300, 15);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, background, window.mapToGlobal(background),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &dbl);
    ASSERT_TRUE(WaitFor([&] { return window.width() == screen.width(); }, 3000));
    // The next 1-second tick lays the controls out for the new size.
    ASSERT_TRUE(WaitFor(
        [&] { return window.Button(control::kOpenFile)->y() == window.height() - 38; }, 3000));
    EXPECT_EQ(window.VideoWidget()->size(), QSize(window.width() - 5, window.height() - 102));
    QApplication::sendEvent(&window, &dbl);
    ASSERT_TRUE(WaitFor([&] { return window.width() == 645; }, 3000));
    ASSERT_TRUE(WaitFor([&] { return window.Button(control::kOpenFile)->y() == 512; }, 3000));
}

TEST_F(WindowLayout, ADoubleClickOnTheVideoSwitchesItsCellAndTheWindowDoesNotUndoIt) {
    // Player mode starts with the grid, which the first double-click relies on. The point (500,
    // 350) lies right of 320 and below 224, the middle of the 640 x 448 picture.
    ASSERT_EQ(window.Engine().Layout().cells, 4);
    // The bottom-right cell of the 2 x 2 grid is channel 4.
    const QPoint cell(500, 350);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, cell, window.VideoWidget()->mapToGlobal(cell),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.VideoWidget(), &dbl);
    Pump(100);  // the notice is queued to the window
    // One cell showing index 3: the second number counts channels from 0, so channel 4 is 3.
    EXPECT_EQ(window.Engine().Layout(), (DisplayLayout{1, 3}));
    // Qt hands a mouse event that a widget ignores on to its parent, so the click could otherwise
    // reach the window and maximize it.
    EXPECT_EQ(window.size(), QSize(645, 550));  // the video's double-click is no maximize
    QApplication::sendEvent(window.VideoWidget(), &dbl);
    Pump(100);
    EXPECT_EQ(window.Engine().Layout(), (DisplayLayout{4, 0}));
}

// The window for a video area on screens of every size: as stated where it fits, else shrunk
// with the video's proportions into the free part of the screen, never off it.
TEST(WindowFit, TheWindowFitsTheFreePartOfTheScreen) {
    const struct {
        const char* name;
        QSize video;
        QRect screen, available;
        QRect want;
    } cases[] = {
        {"fits", {640, 448}, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {317, 237, 645, 550}},
        {"fits, second screen",
         {640, 448},
         {1280, 0, 800, 600},
         {1280, 0, 800, 600},
         {1357, 25, 645, 550}},
        // QT_SCALE_FACTOR=2 on 1280 x 1024: 640 x 512 for the window.
        {"scale factor 2", {640, 448}, {0, 0, 640, 512}, {0, 0, 640, 512}, {25, 0, 590, 512}},
        {"taller area, lower screen",
         {640, 544},
         {0, 0, 800, 600},
         {0, 0, 800, 600},
         {105, 0, 590, 600}},
        // A panel at the top: centred on the screen, then moved below the panel.
        {"panel", {640, 448}, {0, 0, 1024, 600}, {0, 40, 1024, 560}, {189, 40, 645, 550}},
        // Smaller than the smallest window: the free part of the screen.
        {"tiny", {640, 448}, {0, 0, 512, 384}, {0, 0, 512, 384}, {0, 0, 512, 384}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect got = FitWindowRect(c.video.width(), c.video.height(), c.screen, c.available);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(c.available.contains(got));
    }
    EXPECT_EQ(MinimumWindowSize({0, 0, 640, 512}), QSize(578, 486));
    EXPECT_EQ(MinimumWindowSize({0, 0, 512, 384}), QSize(512, 384));
}

// With QT_SCALE_FACTOR=2 on a 1280 x 1024 screen the window opens inside the screen with its
// title bar and grip on it, and the corner still shrinks it. Run in a program of its own,
// since the factor is read when the application starts.
TEST(WindowFit, AtScaleFactor2OnA1280x1024ScreenTheWindowFits) {
    if (!std::getenv("QUORVAN_SCALED_SCREEN")) {
        const std::string config = fixtures::UniqueTempPath("screen") + ".json";
        std::ofstream(config) << R"({"screens": [{"name": "scaled", "x": 0, "y": 0, )"
                              << R"("width": 1280, "height": 1024, "logicalDpi": 96, )"
                              << R"("logicalBaseDpi": 96, "dpr": 1}]})";
        setenv("QUORVAN_SCALED_SCREEN", "1", 1);
        setenv("QT_SCALE_FACTOR", "2", 1);
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        const fixtures::CommandResult run = fixtures::RunProgram(
            "quorvan_app_tests",
            {"--gtest_filter=WindowFit.AtScaleFactor2OnA1280x1024ScreenTheWindowFits"});
        unsetenv("QUORVAN_SCALED_SCREEN");
        unsetenv("QT_SCALE_FACTOR");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::remove(config.c_str());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        return;
    }
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    const QRect free = window.screen()->availableGeometry();
    ASSERT_EQ(free.size(), QSize(640, 512)) << "the scaled screen";
    EXPECT_TRUE(free.contains(window.geometry()))
        << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
    EXPECT_EQ(window.height(), 512);
    EXPECT_TRUE(
        free.contains(window.mapToGlobal(window.Button(control::kClose)->geometry().center())));
    // The corner still shrinks it, to the stated smallest window, which the screen holds.
    const QPoint corner(window.width() - 5, window.height() - 5);
    QMouseEvent press(QEvent::MouseButtonPress, corner, window.mapToGlobal(corner), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    const QPoint to(100, 100);
    QMouseEvent move(QEvent::MouseMove, to, window.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, window.mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    EXPECT_EQ(window.size(), QSize(578, 486));
}

// The viewer's application gives every message box room for its title on the title bar.
TEST(WindowFit, MessageBoxesLeaveTheirTitleRoom) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("QuorvanProViewer"),
                    QStringLiteral("Open Error"));
    box.show();  // at its size at once, not a moment later
    EXPECT_GE(box.width(), dialogtest::BoldTitleWidth(box) + dialogtest::kTitleBarDecoration);
}

}  // namespace
}  // namespace quorvan
