// SPDX-License-Identifier: GPL-3.0-or-later
// The enabling rules follow the mode: the play controls (accelerators among them) only in
// player mode with a loop playing, the DVR commands only in client mode while connected, and
// each mode's strip buttons off in the other mode. Disabled, a command reaches neither the
// engine nor the DVR (dvr-sim's log). The window is shown, so that the accelerators reach it.

#include <QTest>

#include "app/skin/skin_button.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

using namespace apptest;

struct ModeCase {
    const char* name;
    bool fileOpened;   // the demo opened in player mode first
    bool connected;    // a session made in client mode
    int mode;          // the mode the window ends in
    bool playEnabled;  // Ctrl+P, Ctrl+N, Ctrl+V and the fast-forward button
    bool dvrEnabled;   // a DVR key command
};

class CommandModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(CommandModes, EachGroupIsEnabledInItsModeOnly) {
    const ModeCase& c = GetParam();
    fixtures::TempFolder folder;
    const std::string log = folder / "sim.log";
    fixtures::SimProcess sim({"--recording", DemoPath(), "--log", log});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    Settings settings = DefaultSettings();
    settings.ipAddress = "127.0.0.1";
    settings.port = sim.port();
    settings.capturePath = folder / "shots";
    const std::string ini = folder / "viewer.INI";
    ASSERT_TRUE(SaveSettingsFile(settings, ini, nullptr));
    TestWindow window(NoArguments(), ini);
    window.connectAnswer = LogIn("");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    CPlayerEngine& e = window.Engine();

    if (c.fileOpened) {
        window.OpenRecording(QString::fromStdString(DemoPath()), 0);
        ASSERT_TRUE(WaitFor([&] { return e.PlayState() == 2; }));
    }
    if (c.connected) {
        window.ToClientMode();
        window.OnCommand(control::kConnect);
        ASSERT_TRUE(WaitFor([&] { return e.IsConnected() == 1; }))
            << window.messages.join("; ").toStdString();
    }
    if (c.mode != window.Engine().Mode()) {
        if (c.mode == kModeClient)
            window.ToClientMode();
        else
            window.ToPlayerMode();
    }
    ASSERT_EQ(e.IsRecordingOpen(), c.fileOpened ? 1 : 0);
    ASSERT_EQ(e.IsConnected(), c.connected && c.mode == kModeClient ? 1 : 0);

    window.UpdateCommandStates();
    const int playControls[] = {control::kPause, control::kNextFrame, control::kPreviousFrame,
                                control::kFastForward};
    for (int id : playControls) {
        EXPECT_EQ(window.CommandEnabled(id), c.playEnabled) << id;
        EXPECT_EQ(window.Button(id)->isEnabled(), c.playEnabled) << id;
    }
    EXPECT_EQ(window.CommandEnabled(kCmdDvrMenu), c.dvrEnabled);
    EXPECT_EQ(window.Button(kCmdDvrMenu)->isEnabled(), c.dvrEnabled);
    // A hidden DVR button has no strip of its own; the same rule holds for it.
    EXPECT_EQ(window.CommandEnabled(kCmdDvrSequence), c.dvrEnabled);
    // Each mode's strip buttons are off in the other mode; Ctrl+O works in both.
    const bool player = c.mode == kModePlayer;
    EXPECT_EQ(window.CommandEnabled(control::kSnapshot), player);
    EXPECT_EQ(window.CommandEnabled(control::kOneCamera), player);
    EXPECT_EQ(window.CommandEnabled(control::kConnect), !player);
    EXPECT_TRUE(window.CommandEnabled(control::kOpenFile));

    // The play controls through their accelerators and the button's command.
    e.SetSpeed(8.0);
    const int stateBefore = e.PlayState();
    QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
    if (c.playEnabled) {
        // Pause drops the fast speed, and the loop pauses.
        EXPECT_EQ(e.Speed(), 1.0);
        EXPECT_TRUE(WaitFor([&] { return e.PlayState() == 6; }));
        window.OnCommand(control::kFastForward);
        EXPECT_EQ(e.Speed(), 8.0);
    } else {
        const int pendingBefore = e.PendingCommand();
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_V, Qt::ControlModifier);
        window.OnCommand(control::kFastForward);
        EXPECT_EQ(e.Speed(), 8.0);
        EXPECT_EQ(e.PendingCommand(), pendingBefore);
        EXPECT_EQ(e.PlayState(), stateBefore);
    }

    // The client strip's connect button, pressed in player mode, opens no dialog.
    if (player) {
        const int dialogsBefore = window.connectDialogs;
        window.OnCommand(control::kConnect);
        EXPECT_EQ(window.connectDialogs, dialogsBefore);
    }

    // A DVR key: sent once when enabled, and nothing in the log otherwise.
    window.OnCommand(kCmdDvrMenu);
    const size_t expectedKeys = c.dvrEnabled ? 1 : 0;
    const int code = *CommandKeyCode(kCmdDvrMenu);
    if (c.dvrEnabled)
        EXPECT_TRUE(WaitFor([&] { return KeyLines(fixtures::ReadText(log), code) == 1; }))
            << fixtures::ReadText(log);
    else
        Pump(200);
    EXPECT_EQ(KeyLines(fixtures::ReadText(log), code), expectedKeys) << fixtures::ReadText(log);
    window.reject();
}

const ModeCase kModeCases[] = {
    {"PlayerNothingOpen", false, false, kModePlayer, false, false},
    {"PlayerFileOpen", true, false, kModePlayer, true, false},
    {"ClientFileOpen", true, false, kModeClient, false, false},
    {"ClientConnected", false, true, kModeClient, false, true},
    {"ClientFileOpenAndConnected", true, true, kModeClient, false, true},
    // Back in player mode the session ends, and its commands with it.
    {"PlayerAfterAConnection", true, true, kModePlayer, false, false},
};

INSTANTIATE_TEST_SUITE_P(Table, CommandModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvan
