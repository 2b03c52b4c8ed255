// SPDX-License-Identifier: GPL-3.0-or-later
// Settings through the window: read at start into the engine and the window, written with
// all 18 keys (and the ones added after them) on every way out, each value read back from where it
// lives.

#include <QMouseEvent>
#include <QTest>
#include <fstream>
#include <sstream>

#include "app/skin/skin_button.h"
#include "app/skin/skin_slider.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "net/net_client.h"
#include "support/sim_process.h"

namespace quorvan {
namespace {

using namespace apptest;

// The key names of the file, in the order they stand.
std::vector<std::string> KeysOf(const std::string& path) {
    std::vector<std::string> keys;
    std::istringstream lines(fixtures::ReadText(path));
    for (std::string line; std::getline(lines, line);) {
        // Only lines with an equals sign count, so section headers drop out and the keys of all
        // sections run together in one list.
        const size_t eq = line.find('=');
        // The cut is at the first equals sign. A key that stands twice is listed twice, so an
        // exact comparison of the list also catches duplicates.
        if (eq != std::string::npos) keys.push_back(line.substr(0, eq));
    }
    return keys;
}

// The folder starts empty, so the values found in the engine, on the slider and in the settings
// can only be defaults.
TEST(WindowSettings, NoFileGivesTheDefaultsInTheEngine) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    EXPECT_EQ(window.Engine().UseDirectDraw(), 1);
    EXPECT_EQ(window.Engine().Volume(), uint32_t(kDefaultVolume));
    EXPECT_EQ(window.Engine().ShowTime(), 1);
    EXPECT_EQ(window.Engine().GetTimeout(), 7000u);
    EXPECT_EQ(window.VolumeSlider()->GetPos(), kDefaultVolume);
    EXPECT_EQ(window.CurrentSettings().ipAddress, "192.168.1.100");
}

// Each way out: A (Esc), B (the close button), C (a double-click on the window icon).
class ExitPaths : public ::testing::TestWithParam<int> {};

// The window lives in an inner block, so the file is read back after it is gone. The values
// changed while it runs differ from those in the file, so writing back the settings as they were
// loaded would fail the checks at the end.
TEST_P(ExitPaths, WriteAll18KeysWithTheRunningValues) {
    fixtures::TempFolder folder;
    const std::string ini = folder / "viewer.INI";
    // Four known keys, one of them a number with letters after it, and a section the viewer does
    // not own. Saving has to add the absent keys and leave the other section standing.
    fixtures::WriteFileText(ini,
                            "[QuorvanProViewer]\nTimeout=15\nVolume=12abc\nShow Time=1\n"
                            "Enable && Hidden cusor on DVR side=2\n[Other]\nkeep=1\n");
    {
        TestWindow window(NoArguments(), ini);
        // The file holds seconds and the engine milliseconds: 15 becomes 15000.
        EXPECT_EQ(window.Engine().GetTimeout(), 15000u);
        // Reading stops at the first character that is no digit, so 12abc gives 12 here and on the
        // slider.
        EXPECT_EQ(window.Engine().Volume(), 12u);
        EXPECT_EQ(window.VolumeSlider()->GetPos(), 12);
        // The mouse mode is read through a free function, not through the window or its engine.
        EXPECT_EQ(GetMouseMode(), 2);
        window.show();
        // Changes made while running: volume by the slider's keys, mute, show time.
        window.OnSlider(WM_SLIDER_DONE, control::kVolume, 40000);
        window.OnCommand(control::kSound);
        // This goes straight to the engine, past the window's commands, so the 0 expected in the
        // file has to be fetched from the engine on the way out.
        window.Engine().SetShowTime(0);
        switch (GetParam()) {
            case 0:
                QTest::keyClick(&window, Qt::Key_Escape);
                break;
            case 1:
                QTest::mouseClick(window.Button(control::kClose), Qt::LeftButton);
                break;
            default:
                QTest::mouseDClick(window.Button(control::kWindowIcon), Qt::LeftButton);
                break;
        }
        EXPECT_EQ(window.result(), 0);
        EXPECT_FALSE(window.isVisible());
    }
    // The order matters too: the 18 keys, then the five added ones, then the key of the other
    // section. New keys therefore go in before that section begins, not at the end of the file.
    const std::vector<std::string> expected = {"Timeout",
                                               "Volume",
                                               "Show Time",
                                               "Enable && Hidden cusor on DVR side",
                                               "Capture Path",
                                               "Local Recording Path",
                                               "AlwaysOnTop",
                                               "Repeat",
                                               "Time Format",
                                               "Mute",
                                               "IP Address",
                                               "Port",
                                               "DynamicIp",
                                               "Use DDraw",
                                               "Auto Reconnection",
                                               "Ddns Ip",
                                               "Ddns Port",
                                               "DvrName",
                                               "Snapshot Format",  // ours, after the 18
                                               "Language",
                                               "Last Open Folder",
                                               "Activity Region",
                                               "Activity Sensitivity",
                                               "keep"};
    EXPECT_EQ(KeysOf(ini), expected);
    const Settings s = LoadSettingsFile(ini);
    EXPECT_EQ(s.timeoutMs, 15000u);  // 15 written back
    // 40000 is above 32767, so a signed 16-bit store on the way would change it.
    EXPECT_EQ(s.volume, 40000);
    EXPECT_EQ(s.mute, 1);
    EXPECT_EQ(s.showTime, 0);
    EXPECT_EQ(s.mouseMode, 2);
    // The line end in the pattern matters: Timeout=15000, milliseconds written by mistake, would
    // not match.
    EXPECT_NE(fixtures::ReadText(ini).find("Timeout=15\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(AllWays, ExitPaths, ::testing::Values(0, 1, 2));

// Return is the key a dialog usually takes as its default button, while Escape does close this
// window.
TEST(WindowSettings, EnterDoesNotCloseTheWindow) {
    fixtures::TempFolder folder;
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    QTest::keyClick(&window, Qt::Key_Return);
    Pump(50);
    EXPECT_TRUE(window.isVisible());
    // The settings are written on the way out, so a file that still does not exist shows that no
    // exit ran.
    EXPECT_FALSE(std::ifstream(folder / "viewer.INI").good());
}

}  // namespace
}  // namespace quorvan
