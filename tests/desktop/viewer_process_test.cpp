// SPDX-License-Identifier: GPL-3.0-or-later
// quorvan-viewer as a user runs it: --help and --version answered without a display; a quit
// signal (SIGTERM, SIGHUP or SIGINT) while it plays, and while its window exports a video,
// ends it as the signal would, after the export's temporary file is gone and the settings
// are written with the running values.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_command.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;
using fixtures::ReadText;
using fixtures::StartedProgram;
using fixtures::TempFolder;
using fixtures::WriteFileText;

const std::string kDemo = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";

// Sets or unsets a variable for the programs started meanwhile.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Whether the process has a handler of its own for the signal: the window is up then.
bool Catches(int pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

std::vector<std::string> Keys(const std::string& ini) {
    std::vector<std::string> keys;
    std::istringstream lines(ReadText(ini));
    for (std::string line; std::getline(lines, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            keys.push_back(line.substr(0, eq));
    return keys;
}

bool Holds(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(ViewerCommandLine, HelpAndVersionNeedNoDisplay) {
    const ScopedEnv platform("QT_QPA_PLATFORM", nullptr);
    const ScopedEnv display("DISPLAY", nullptr);
    const ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    const struct {
        std::vector<std::string> args;
        const char* starts;
    } cases[] = {
        {{"--help"}, "usage: quorvan-viewer [FILE]\n"},
        {{"-h"}, "usage: quorvan-viewer [FILE]\n"},
        {{"--version"}, "quorvan-viewer 2.8.1\n"},
        {{"/rec/day.zrf", "--version"}, "quorvan-viewer 2.8.1\n"},
        {{"--version", "--help"}, "usage: quorvan-viewer [FILE]\n"},
    };
    for (const auto& c : cases) {
        const auto run = fixtures::RunProgram("quorvan-viewer", c.args);
        EXPECT_EQ(run.exitCode, 0) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << run.out;
        EXPECT_EQ(run.err, "");
    }
    // Where stdout cannot take the text, that is a failure.
    EXPECT_EQ(fixtures::RunProgram("quorvan-viewer", {"--help"}, {}, "/dev/full").exitCode, 1);
}

class QuitSignal : public ::testing::TestWithParam<int> {};

// Playing the demo; the file already holds a changed volume, a key of ours and another
// section, all of which come back, with the folder of the recording opened.
TEST_P(QuitSignal, WhilePlayingEndsAsTheSignalWouldWithTheSettingsWritten) {
    const int signal = GetParam();
    TempFolder config;
    const ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
    const std::string ini = config / "quorvan-viewer.INI";
    WriteFileText(ini, "[QuorvanProViewer]\nVolume=1234\nShow Time=0\n[Other]\nkeep=1\n");
    TempFolder folder;
    fs::create_directories(folder / "day one");
    fs::copy_file(kDemo, folder / "day one/demo.zrf");

    StartedProgram viewer("quorvan-viewer", {folder / "day one/demo.zrf"});
    ASSERT_TRUE(viewer.Started());
    ASSERT_TRUE(WaitUntil([&] { return Catches(viewer.Pid(), signal); }, 60000)) << viewer.Stderr();
    viewer.Signal(signal);
    EXPECT_EQ(viewer.Wait(60000), 128 + signal) << viewer.Stderr();

    const std::string text = ReadText(ini);
    EXPECT_EQ(Keys(ini).size(), 24u) << text;  // the 18, our five, and the other section's
    EXPECT_TRUE(Holds(text, "Volume=1234")) << text;
    EXPECT_TRUE(Holds(text, "Show Time=0")) << text;
    EXPECT_TRUE(Holds(text, "Timeout=7")) << text;
    EXPECT_TRUE(Holds(text, "keep=1")) << text;
    EXPECT_TRUE(Holds(text, "Last Open Folder=" + folder / "day one")) << text;
}

// A long recording being exported by the window: the signal comes while the export's
// temporary file is there, and when the program has ended neither it nor a cut export is.
TEST_P(QuitSignal, DuringAWindowExportLeavesNoTemporaryFile) {
    const int signal = GetParam();
    TempFolder folder;
    const std::string recording = folder / "long.zrf";
    {
        std::ofstream out(recording, std::ios::binary);
        for (int i = 0; i < 12; ++i) out << std::ifstream(kDemo, std::ios::binary).rdbuf();
    }
    const std::string ini = folder / "viewer.INI";
    WriteFileText(ini, "[QuorvanProViewer]\nVolume=777\n");
    fs::create_directories(folder / "out");
    const std::string output = folder / "out/export.mp4";

    StartedProgram window("quorvan_exporting_window", {ini, recording, output});
    ASSERT_TRUE(window.Started());
    const auto temporaryThere = [&] {
        for (const auto& entry : fs::directory_iterator(folder / "out"))
            if (entry.path().filename().string().rfind("export.mp4.part", 0) == 0) return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(temporaryThere, 120000)) << window.Stderr();
    ASSERT_TRUE(Catches(window.Pid(), signal));
    window.Signal(signal);
    EXPECT_EQ(window.Wait(60000), 128 + signal) << window.Stderr();

    EXPECT_TRUE(fs::is_empty(folder / "out"));
    const std::string text = ReadText(ini);
    EXPECT_TRUE(Holds(text, "Volume=777")) << text;
    EXPECT_EQ(Keys(ini).size(), 23u) << text;
}

INSTANTIATE_TEST_SUITE_P(EachSignal, QuitSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace quorvan
