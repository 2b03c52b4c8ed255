// SPDX-License-Identifier: GPL-3.0-or-later
// Client mode's commands against dvr-sim: the DVR commands and the local-recording pair
// disabled until a connection is made, every DVR command's key code in the simulator's log,
// the connect item's text, and the AVI button's low-speed question. The window is not shown
// (painting runs Qt's drawing threads, which ThreadSanitizer cannot see into).

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>

#include "app/skin/skin_button.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_menus.h"
#include "app_test_support.h"
#include "media/recording_name.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// Every DVR command: the 15 of the menu and buttons, and the 7 hidden buttons.
constexpr int kDvrCommands[] = {
    kCmdDvrPause,        kCmdDvrRewind,       kCmdDvrPlay,         kCmdDvrFastForward,
    kCmdDvrStop,         kCmdDvrRecord,       kCmdDvrChannel1,     kCmdDvrChannel1 + 1,
    kCmdDvrChannel1 + 2, kCmdDvrChannel1 + 3, kCmdDvrMultiView,    kCmdDvrMenu,
    kCmdDvrUp,           kCmdDvrDown,         kCmdDvrSelect,       kCmdDvrChannel5,
    kCmdDvrChannel5 + 1, kCmdDvrChannel5 + 2, kCmdDvrChannel5 + 3, kCmdDvrChannel5 + 4,
    kCmdDvrSequence,     kCmdDvrFourOfNine,
};

QAction* MenuAction(QMenu* menu, int id) {
    for (QAction* action : CommandActions(menu))
        if (CommandOf(action) == id) return action;
    return nullptr;
}

class ClientCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        log = folder / "sim.log";
        sim = std::make_unique<fixtures::SimProcess>(
            std::vector<std::string>{"--recording", DemoPath(), "--log", log});
        ASSERT_NE(sim->port(), 0) << sim->Stderr();
        Settings settings = DefaultSettings();
        settings.localRecordingPath = folder / "local";
        settings.ipAddress = "127.0.0.1";
        settings.port = sim->port();
        const std::string ini = folder / "viewer.INI";
        ASSERT_TRUE(SaveSettingsFile(settings, ini, nullptr));
        window = std::make_unique<TestWindow>(NoArguments(), ini);
        window->ToClientMode();
        window->connectAnswer = LogIn("");
    }
    void Connect() {
        window->OnCommand(control::kConnect);
        ASSERT_TRUE(WaitFor([&] { return window->Engine().IsConnected() == 1; }))
            << window->messages.join("; ").toStdString();
        // The window's own refresh, on its timer.
        ASSERT_TRUE(WaitFor([&] { return window->Button(kCmdDvrMenu)->isEnabled(); }));
    }
    QMenu* Menu() { return window->PopupMenu(kModeClient); }

    fixtures::TempFolder folder;
    std::string log;
    std::unique_ptr<fixtures::SimProcess> sim;
    std::unique_ptr<TestWindow> window;
};

TEST_F(ClientCommands, DvrCommandsWaitForTheConnection) {
    window->UpdateCommandStates();
    for (int id : kDvrCommands) {
        EXPECT_FALSE(window->CommandEnabled(id)) << id;
        EXPECT_FALSE(window->Button(id)->isEnabled()) << id;
        if (QAction* action = MenuAction(Menu(), id)) EXPECT_FALSE(action->isEnabled()) << id;
    }
    EXPECT_FALSE(MenuAction(Menu(), control::kLocalRecordingStart)->isEnabled());
    EXPECT_FALSE(MenuAction(Menu(), control::kLocalRecordingStop)->isEnabled());
    EXPECT_EQ(MenuAction(Menu(), control::kConnect)->text(), "&Соединение...");
    EXPECT_TRUE(MenuAction(Menu(), control::kClientMode)->isChecked());
    EXPECT_FALSE(MenuAction(Menu(), control::kPlayerMode)->isChecked());

    // Pressed while disabled, nothing reaches the DVR (the log is checked below).
    window->OnCommand(kCmdDvrMenu);

    Connect();
    window->UpdateCommandStates();
    for (int id : kDvrCommands) {
        EXPECT_TRUE(window->Button(id)->isEnabled()) << id;
        if (QAction* action = MenuAction(Menu(), id)) EXPECT_TRUE(action->isEnabled()) << id;
    }
    EXPECT_EQ(MenuAction(Menu(), control::kConnect)->text(), "Отключение");

    // Each command once: the menu's items through the menu, the rest by their buttons.
    std::map<int, size_t> expected;
    for (int id : kDvrCommands) {
        if (QAction* action = MenuAction(Menu(), id))
            action->trigger();
        else
            window->Button(id)->click();
        ++expected[*CommandKeyCode(id)];
    }
    ASSERT_TRUE(WaitFor([&] {
        const std::string text = fixtures::ReadText(log);
        for (const auto& [code, n] : expected)
            if (KeyLines(text, code) != n) return false;
        return true;
    })) << fixtures::ReadText(log);

    // Disconnected, they are disabled again and the item reads as before.
    MenuAction(Menu(), control::kConnect)->trigger();
    window->UpdateCommandStates();
    EXPECT_FALSE(window->Button(kCmdDvrSelect)->isEnabled());
    EXPECT_EQ(MenuAction(Menu(), control::kConnect)->text(), "&Соединение...");
    window->reject();
}

TEST_F(ClientCommands, LocalRecordingStartsUnderTheTimeAndStops) {
    Connect();
    window->UpdateCommandStates();
    QAction* start = MenuAction(Menu(), control::kLocalRecordingStart);
    QAction* stop = MenuAction(Menu(), control::kLocalRecordingStop);
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    const std::time_t before = std::time(nullptr);
    start->trigger();
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(window->Engine().IsLocalRecording());
    window->UpdateCommandStates();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    // Pressed again while disabled, it starts no second file.
    window->OnCommand(control::kLocalRecordingStart);

    Pump(1500);
    stop->trigger();
    EXPECT_FALSE(window->Engine().IsLocalRecording());
    window->UpdateCommandStates();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder / "local"))
        files.push_back(entry.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0] == LocalRecordingName(before) || files[0] == LocalRecordingName(after))
        << files[0];
    EXPECT_GT(fs::file_size(fs::path(folder / "local") / files[0]), 0u);
    window->reject();
}

// A name taken already (by zrf record, another window, or a recording of the same second)
// is kept, and the recording takes the next free one.
TEST_F(ClientCommands, ALocalRecordingNeverReplacesAFileOfTheSameName) {
    Connect();
    const fs::path local = folder / "local";
    fs::create_directory(local);
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    for (int s = 0; s < 10; ++s) {
        taken.push_back(LocalRecordingName(now + s));
        fixtures::WriteFileText(local / taken.back(), "taken");
    }
    window->OnCommand(control::kLocalRecordingStart);
    ASSERT_TRUE(window->Engine().IsLocalRecording());
    Pump(1500);
    window->OnCommand(control::kLocalRecordingStop);
    EXPECT_FALSE(window->Engine().IsLocalRecording());

    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(local)) {
        const std::string name = entry.path().filename().string();
        if (std::find(taken.begin(), taken.end(), name) == taken.end()) made.push_back(name);
    }
    ASSERT_EQ(made.size(), 1u);
    const std::string base = made[0].substr(0, 15) + ".ZRF";
    EXPECT_NE(std::find(taken.begin(), taken.end(), base), taken.end()) << made[0];
    EXPECT_EQ(made[0].substr(15), "-2.ZRF");
    EXPECT_GT(fs::file_size(local / made[0]), 0u);
    for (const std::string& name : taken) EXPECT_EQ(fixtures::ReadText(local / name), "taken");
    window->reject();
}

TEST_F(ClientCommands, TheAviButtonAsksAboutTheConnectionSpeedFirst) {
    Connect();
    ASSERT_TRUE(WaitFor([&] { return window->VideoWindow().HasPicture(0); }));
    window->yesAnswer = true;
    window->aviPathAnswer.clear();  // then cancels the save dialog
    window->Button(control::kAvi)->click();
    ASSERT_EQ(window->questions, QStringList{"Internet low speed?"});
    ASSERT_EQ(window->aviDialogs.size(), 1u);
    EXPECT_EQ(window->aviDialogs[0].defaultName, "DVR.avi");
    EXPECT_EQ(window->aviDialogs[0].defaultExtension, "avi");
    EXPECT_EQ(window->aviDialogs[0].filter, "AVI Files (*.avi)|*.avi||");
    EXPECT_FALSE(window->Engine().AviActive());
    EXPECT_EQ(window->Button(control::kAvi)->toolTip(), "Сохранить в AVI");
    window->reject();
}

}  // namespace
}  // namespace quorvan
