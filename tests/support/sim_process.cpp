// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "support/run_command.h"

// Starts dvr-sim as a child process with its stdout on a pipe and its stderr in a temporary file,
// and reads the port from the first line it prints. The constructor blocks until that line, the
// end of the pipe or the time limit. Reaping the child clears m_pid, so the destructor kills and
// waits only for a child not yet reaped.
extern char** environ;

namespace quorvan::fixtures {

int64_t MonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void StartWatchdog(const char* program, double seconds, std::string logPath) {
    // The lambda copies logPath but only the pointer program, so that string must stay valid for
    // the whole wait.
    std::thread([program, seconds, logPath] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        std::fprintf(stderr, "%s: no result after %.0f s, giving up\nFAIL\n", program, seconds);
        std::fflush(stderr);
        std::remove(logPath.c_str());
        // _Exit runs no destructors or exit handlers, which could themselves wait on whatever
        // hangs; hence the flush and the removal by hand above.
        std::_Exit(1);
    }).detach();
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int64_t JsonInt(const std::string& line, const std::string& key) {
    // The tag includes the quotes and the colon, so there must be no space before the colon. With
    // key "seq", the line {"seq":42} gives 42.
    const std::string tag = "\"" + key + "\":";
    const size_t at = line.find(tag);
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + tag.size());
}

SimProcess::SimProcess(const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env, bool relay,
                       const std::vector<std::string>& launcher)
    : m_errPath(UniqueTempPath("dvrsim-stderr")) {
    // Process-wide and left in place: a write to a peer that has gone then fails with EPIPE
    // instead of ending the tests.
    std::signal(SIGPIPE, SIG_IGN);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    // posix_spawn does not search PATH, so launcher[0] must be a usable path. The launcher's words
    // come first in argv, then dvr-sim's path and its arguments.
    std::string path = launcher.empty() ? ProgramPath("dvr-sim") : launcher[0];
    std::vector<std::string> all(launcher);
    all.push_back(ProgramPath("dvr-sim"));
    if (relay) all.push_back("relay");
    all.push_back("--listen");
    all.push_back("127.0.0.1:0");
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of all, which must not change before the spawn.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 17) != "QUORVAN_PASSWORD=") environment.emplace_back(*e);
    for (auto& [key, value] : env) environment.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    const int spawned =
        posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this write end, read could never report the end of the pipe, and a
    // child that died early would cost the full time limit.
    close(out[1]);
    if (spawned != 0) {
        // The pid is unspecified after a failed spawn, and the destructor would signal any
        // positive value.
        m_pid = -1;
        close(out[0]);
        return;
    }
    m_out = out[0];
    // The first line says where it listens.
    std::string line;
    const int64_t end = MonotonicUs() + 10000000;
    while (line.find('\n') == std::string::npos && MonotonicUs() < end) {
        pollfd p{m_out, POLLIN, 0};
        // Short waits let the loop check its deadline; a timeout and an interrupted poll both just
        // try again.
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(m_out, buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, size_t(n));
    }
    m_firstLine = line.substr(0, line.find('\n'));
    const std::string prefix = "listening 127.0.0.1:";
    if (m_firstLine.rfind(prefix, 0) == 0)
        m_port = uint16_t(std::stoi(m_firstLine.substr(prefix.size())));
}

SimProcess::~SimProcess() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
    std::remove(m_errPath.c_str());
}

std::string SimProcess::Stderr() const {
    return ReadText(m_errPath);
}

int SimProcess::WaitExit(int timeoutMs) {
    const int64_t end = MonotonicUs() + int64_t(timeoutMs) * 1000;
    // Polls every 10 ms and checks at least once, even with a timeout of 0. Once the child is
    // reaped, a further call returns -1 at once.
    while (m_pid > 0) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // The system may reuse a reaped pid, so it is forgotten before the destructor could
            // kill it.
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (MonotonicUs() >= end) return -1;
        usleep(10000);
    }
    return -1;
}

int SimProcess::Terminate(int timeoutMs) {
    if (m_pid > 0) kill(m_pid, SIGTERM);
    return WaitExit(timeoutMs);
}

}  // namespace quorvan::fixtures
