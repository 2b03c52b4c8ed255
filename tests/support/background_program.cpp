// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/background_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "support/run_command.h"
#include "support/sim_process.h"

// Starts a program with its output going to two files, then lets a test signal it, poll for its
// end and read what it wrote. The process id carries the state: positive until the child is
// reaped, -1 after a failed start or once Wait has collected it. Signal, Wait and the destructor
// test it first, so a reaped id, which the system may reuse, is not signalled.
extern char** environ;

namespace quorvan::fixtures {

namespace {

// The process id keeps names apart between test processes, the counter within one. An empty TMPDIR
// counts as unset.
std::string OutputPath(const char* kind) {
    static std::atomic<int> counter{0};
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/background-" + std::to_string(getpid()) +
           "-" + kind + "-" + std::to_string(++counter);
}

}  // namespace

BackgroundProgram::BackgroundProgram(const std::string& name, const std::vector<std::string>& args)
    : m_outPath(OutputPath("out")), m_errPath(OutputPath("err")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string path = ProgramPath(name);
    std::vector<std::string> all{path};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, which must not grow after this.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProgram::~BackgroundProgram() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait is short; it also leaves no zombie behind.
        waitpid(m_pid, nullptr, 0);
    }
    std::remove(m_outPath.c_str());
    std::remove(m_errPath.c_str());
}

void BackgroundProgram::Signal(int signal) {
    if (m_pid > 0) kill(m_pid, signal);
}

int BackgroundProgram::Wait(int timeoutMs) {
    const int64_t end = MonotonicUs() + int64_t(timeoutMs) * 1000;
    while (m_pid > 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            // An exit code of 3 gives 3; death by SIGKILL gives 128 + 9 = 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Tested after waitpid, so a timeout of 0 still polls once.
        if (MonotonicUs() >= end) return -1;
        usleep(10000);
    }
    return m_status;
}

std::string BackgroundProgram::Out() const {
    return ReadText(m_outPath);
}

std::string BackgroundProgram::Err() const {
    return ReadText(m_errPath);
}

}  // namespace quorvan::fixtures
