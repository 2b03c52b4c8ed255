// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs one of the project's programs in the background, for tests that signal or kill it
// while it works. Its output goes to files read afterwards; it is killed when the object
// goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace quorvan::fixtures {

class BackgroundProgram {
  public:
    // stdin from /dev/null.
    BackgroundProgram(const std::string& name, const std::vector<std::string>& args);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool Started() const { return m_pid > 0 || m_status >= 0; }
    void Signal(int signal);
    // Waits up to timeoutMs for the end: the exit code, 128 + the signal that ended it, or
    // -1 while it still runs.
    int Wait(int timeoutMs);
    std::string Out() const;
    std::string Err() const;

  private:
    std::string m_outPath, m_errPath;
    pid_t m_pid = -1;
    int m_status = -1;
};

}  // namespace quorvan::fixtures
