// SPDX-License-Identifier: GPL-3.0-or-later
// Main of every test program: a fixed environment, whatever the shell has.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    // Times are compared as UTC wall-clock fields; sound and windows need no devices.
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A home of this run's own: the viewer's settings, Qt's dialogs (QtProject.conf) and the
    // programs the tests start write there, never into the user's.
    std::error_code error;
    std::string home = (std::filesystem::temp_directory_path(error) / "quorvan-test-home-XXXXXX");
    if (!mkdtemp(home.data())) {
        std::perror("test main: cannot make a home folder");
        return 2;
    }
    const std::string config = home + "/.config";
    std::filesystem::create_directory(config, error);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(home, error);
    return result;
}
