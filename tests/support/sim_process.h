// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs dvr-sim (or its relay server) as a peer on a free loopback port, for tests and
// benchmarks: the process is started with "--listen 127.0.0.1:0" and the port is read from
// its first line. It is killed when the object goes.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvan::fixtures {

// Steady-clock microseconds (CLOCK_MONOTONIC, the clock dvr-sim logs with).
int64_t MonotonicUs();

// A whole file (empty when it cannot be read), such as the simulator's log.
std::string ReadText(const std::string& path);
// The integer after "key": in one JSON line of the simulator's log; -1 when absent.
int64_t JsonInt(const std::string& line, const std::string& key);

// Ends the process with status 1 after seconds (removing logPath), so that a peer or a
// session that hangs cannot hang a benchmark run. program names it in the message.
void StartWatchdog(const char* program, double seconds, std::string logPath);

class SimProcess {
  public:
    // The environment is this process's without QUORVAN_PASSWORD, plus env. relay runs
    // "dvr-sim relay". A launcher is a command that runs the program and arguments that
    // follow it, such as a shell that first sets a resource limit.
    explicit SimProcess(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env = {},
                        bool relay = false, const std::vector<std::string>& launcher = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // 0 when the process did not say where it listens within 10 s.
    uint16_t port() const { return m_port; }
    const std::string& firstLine() const { return m_firstLine; }
    std::string Stderr() const;

    // Waits up to timeoutMs for the process to end by itself; its exit code, -1 if it did
    // not end (or was killed by a signal).
    int WaitExit(int timeoutMs);
    // SIGTERM, then the exit code.
    int Terminate(int timeoutMs = 5000);

  private:
    std::string m_errPath;
    pid_t m_pid = -1;
    int m_out = -1;
    uint16_t m_port = 0;
    std::string m_firstLine;
};

}  // namespace quorvan::fixtures
