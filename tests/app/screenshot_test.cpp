// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the main window for people to look at, in <build>/test-artifacts/: Player mode
// without a recording, the demo playing in layouts 1, 4, 9 and 16, and Client mode showing
// dvr-sim's live pictures. Each is checked for what must be on it.

#include <QLineEdit>
#include <QPushButton>

#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "support/sim_process.h"

namespace quorvan {
namespace {

using namespace apptest;

class PlayingLayout : public ::testing::TestWithParam<int> {};

TEST_P(PlayingLayout, TheDemoPlaysInTheLayout) {
    const int cells = GetParam();
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    // The demo has 4 cameras; 9 and 16 cells need a channel count that holds them.
    if (cells > 4) window.Engine().SetMode(kModePlayer, cells);
    window.show();
    window.OpenRecording(QString::fromStdString(DemoPath()), 0);
    if (cells == 1) window.OnCommand(control::kOneCamera);
    if (cells == 4) window.OnCommand(control::kFourCameras);
    if (cells > 4) ASSERT_EQ(window.Engine().SetLayout(cells, 0), 1);
    EXPECT_EQ(window.Engine().Layout().cells, cells);
    ASSERT_TRUE(WaitFor([&] {
        for (int c = 0; c < 4; ++c)
            if (!window.VideoWindow().HasPicture(c)) return false;
        return window.StatusBar()->Text2().startsWith("2026/");
    }));
    Pump(800);
    const QImage shot = window.Screenshot();
    SaveArtifact(shot, "main-window-layout-" + std::to_string(cells) + ".png");
    // The first cell shows a picture, labelled.
    const int side = 640 / (cells == 1 ? 1 : cells == 4 ? 2 : cells == 9 ? 3 : 4);
    EXPECT_GT(DistinctColours(shot, QRect(2 + 4, 27 + 4, side - 8, side * 448 / 640 - 8)), 40);
}

INSTANTIATE_TEST_SUITE_P(Cells, PlayingLayout, ::testing::Values(1, 4, 9, 16));

TEST(ModeScreenshots, PlayerWithoutARecording) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    Pump(400);
    const QImage shot = window.Screenshot();
    SaveArtifact(shot, "main-window-player.png");
    EXPECT_EQ(shot.size(), QSize(645, 550));
    // Outside the rounded corner nothing shows; the skin shows between the bottom buttons.
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
    const QRgb panel = shot.pixel(320, 550 - 25);
    EXPECT_GT(qRed(panel) + qGreen(panel) + qBlue(panel), 30);
}

TEST(ModeScreenshots, ClientShowingTheLiveStream) {
    fixtures::TempFolder folder;
    fixtures::SimProcess sim({"--recording", DemoPath(), "--quad"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    window.ToClientMode();
    window.connectAnswer = LogInAt(sim.port());
    window.OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }))
        << window.messages.join("; ").toStdString();
    Pump(1000);
    const QImage shot = window.Screenshot();
    SaveArtifact(shot, "main-window-client.png");
    EXPECT_GT(DistinctColours(shot, QRect(10, 35, 620, 430)), 40);
    window.reject();
}

}  // namespace
}  // namespace quorvan
