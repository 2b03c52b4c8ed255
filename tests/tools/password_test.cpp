// SPDX-License-Identifier: GPL-3.0-or-later
// Where the tools take a password from: a password file is read only up to a sane length,
// and the prompt gives the terminal back as it found it, even when Ctrl-C ends the program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/sim_process.h"

namespace quorvan {
namespace {

using fixtures::RunProgram;
using fixtures::TempFile;

TEST(PasswordFile, AFirstLineOverFourKilobytesIsRefused) {
    // Just over the limit, and a file with no line end at all (as /dev/zero would be).
    const std::string justOver(4097, 'p'), endless(1 << 20, 'p');
    TempFile over("password-over.txt", std::vector<uint8_t>(justOver.begin(), justOver.end()));
    TempFile huge("password-huge.txt", std::vector<uint8_t>(endless.begin(), endless.end()));
    const std::string demo = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    for (const std::string& file : {over.path(), huge.path()}) {
        for (bool sim : {true, false}) {
            auto result =
                sim ? RunProgram("dvr-sim", {"--recording", demo, "--listen", "127.0.0.1:0",
                                             "--exit-after", "0", "--password-file", file})
                    : RunProgram("zrf", {"probe", "--ip", "127.0.0.1", "--password-file", file});
            EXPECT_EQ(result.exitCode, 1) << file << ": " << result.err;
            EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("its first line is longer than 4096 bytes"),
                      std::string::npos)
                << result.err;
            EXPECT_TRUE(result.out.empty()) << "it never started: " << result.out;
        }
    }
}

// Reads what the terminal shows until `text` appears (or 10 s pass).
bool ReadUntil(int master, const std::string& text, std::string* shown) {
    for (int waited = 0; waited < 200 && shown->find(text) == std::string::npos; ++waited) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) shown->append(buffer, size_t(n));
    }
    return shown->find(text) != std::string::npos;
}

bool EchoOn(int terminal) {
    termios settings{};
    return tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

TEST(PasswordPrompt, CtrlCAtThePromptTurnsTheEchoBackOn) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    // Our own handle on the terminal, to look at its settings after the program has gone.
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_TRUE(EchoOn(slave));

    // No password file and no QUORVAN_PASSWORD: probe asks on its terminal.
    fixtures::StartedProgram probe("zrf", {"probe", "--ip", "127.0.0.1", "--port", "1"}, terminal);
    ASSERT_TRUE(probe.Started());
    std::string shown;
    ASSERT_TRUE(ReadUntil(master, "Password: ", &shown)) << shown;
    EXPECT_FALSE(EchoOn(slave)) << "what is typed is hidden";

    const char interrupt = 0x03;  // Ctrl-C: the terminal sends SIGINT to the program
    ASSERT_EQ(write(master, &interrupt, 1), 1);
    EXPECT_EQ(probe.Wait(10000), 128 + SIGINT);
    EXPECT_TRUE(EchoOn(slave)) << "the echo is back on";
    close(slave);
    close(master);
}

}  // namespace
}  // namespace quorvan
