// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/run_command.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

// Declared outside the namespace so that it names the C library's variable; inside, it would be a
// different one that nothing defines.
extern char** environ;

namespace quorvan::fixtures {

std::string ProgramPath(const std::string& name) {
    return std::string(QUORVAN_BIN_DIR) + "/" + name;
}

namespace {

// Runs a program to its end with all three standard streams on pipes. There is no time limit: the
// call returns once both outputs are closed and the program has exited. The path is taken by value
// because argv needs writable characters.
CommandResult Run(std::string path, bool searchPath, const std::vector<std::string>& args,
                  const std::string& input, const std::string& stdoutPath) {
    CommandResult result;
    std::signal(SIGPIPE, SIG_IGN);  // a program may exit before it has read all its input
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe)) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added: first the pipe ends go to 0, 1 and 2, then the
    // original descriptors are closed. A program that kept the write end of its own stdin would
    // never see the end of its input.
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    // Added last, so it replaces the pipe on descriptor 1, and `out` stays empty. Without O_CREAT
    // the path must already exist, as a device does.
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY, 0);

    std::vector<char*> argv{path.data()};
    std::vector<std::string> copies(args);
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // Both calls return the error number instead of setting errno, so strerror gets `spawned`
    // below.
    int spawned = (searchPath ? posix_spawnp : posix_spawn)(&pid, path.c_str(), &actions, nullptr,
                                                            argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must let go of the program's ends. With a write end still open here, the reads
    // below would never report the end of the output.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = std::strerror(spawned);
        return result;
    }

    // Feed stdin and drain both outputs together so that no pipe fills up and stalls.
    size_t written = 0;
    // With no input the program sees the end of stdin at once.
    if (input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    } else {
        // A blocking write of more than the pipe holds would wait for the program while the
        // program waits for its output to be drained. Non-blocking, it takes what fits and
        // `written` remembers the rest.
        fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    }
    int open = 2;
    char buffer[65536];
    while (open > 0 || inPipe[1] >= 0) {
        // Closed descriptors are -1, which poll passes over, so the three places stay fixed.
        pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
        if (poll(fds, 3, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive with output still in the pipe, so it leads to a read as well;
            // only a read without data closes the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                (i == 0 ? outPipe[0] : errPipe[0]) = -1;
                --open;
            }
        }
        // When the program has closed its stdin early, poll reports an error and the write fails.
        // The rest of the input is then dropped and the outputs are still read to their end.
        if (inPipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(inPipe[1], input.data() + written, input.size() - written);
            if (n > 0) written += size_t(n);
            if (n < 0 || written == input.size()) {
                close(inPipe[1]);
                inPipe[1] = -1;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Ended by a signal, the code is 128 plus its number, as shells report it: SIGKILL gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

CommandResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::string& input, const std::string& stdoutPath) {
    return Run(ProgramPath(name), false, args, input, stdoutPath);
}

CommandResult RunInstalledProgram(const std::string& name, const std::vector<std::string>& args,
                                  const std::string& input) {
    return Run(name, true, args, input, {});
}

// Only makes the name, not the file. The process id separates processes and the atomic counter
// separates calls and threads: process 1234 might get /tmp/quorvan-1234-stderr-1.
std::string UniqueTempPath(const std::string& tag) {
    static std::atomic<int> counter{0};
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/quorvan-" + std::to_string(getpid()) + "-" +
           tag + "-" + std::to_string(++counter);
}

// Starts a program and returns while it runs. Without a terminal its stderr goes to a file, which
// no one has to drain, and stdout is discarded. With a terminal all three streams go there, so
// Stderr() stays empty.
StartedProgram::StartedProgram(const std::string& name, const std::vector<std::string>& args,
                               const std::string& terminal)
    : m_errPath(UniqueTempPath("stderr")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (terminal.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        // Opened by the leader of a new session, the terminal becomes its controlling one.
        posix_spawn_file_actions_addopen(&actions, 0, terminal.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    // Ignored signals stay ignored in a started program, and Run leaves SIGPIPE ignored in this
    // process. Defaults and an empty mask make Signal() act as it would on a program started
    // normally.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The two sets take effect only with these flags.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (!terminal.empty()) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    std::string path = ProgramPath(name);
    std::vector<std::string> copies{path};
    copies.insert(copies.end(), args.begin(), args.end());
    // The pointers are collected only after `copies` is complete, since a growing vector moves its
    // strings. The environment below is handled the same way.
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    // The program gets this environment without the password variable. The 17 characters include
    // the equals sign, so a longer name with the same beginning is kept.
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 17) != "QUORVAN_PASSWORD=") environment.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // m_pid is set only on success; the other methods signal or wait only when it is positive.
    if (posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0)
        m_pid = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

// SIGKILL cannot be caught, so the wait that collects the process does not depend on the program's
// cooperation.
StartedProgram::~StartedProgram() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    std::remove(m_errPath.c_str());
}

void StartedProgram::Signal(int signal) const {
    if (m_pid > 0) kill(m_pid, signal);
}

// Returns -1 if the program still runs at the time limit; it can then be called again. Once the
// program has been collected, m_pid is cleared so that no later signal can hit a reused process
// id, and further calls return the stored status. The process is checked before the time, so a
// limit of 0 still makes one check.
int StartedProgram::Wait(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
        usleep(5000);
    }
    return m_status;
}

// Can be called while the program runs and then gives what has been written so far.
std::string StartedProgram::Stderr() const {
    std::ifstream in(m_errPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final line break adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
// "a", "" and "b", and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace quorvan::fixtures
