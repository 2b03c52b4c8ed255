// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs one of the project's programs as a user would, for command-line tests.

#include <string>
#include <vector>

namespace quorvan::fixtures {

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Path of a built program in the build's bin folder.
std::string ProgramPath(const std::string& name);
// Runs the program with the arguments (no shell), stdin from /dev/null or `input`. With
// `stdoutPath`, stdout goes to that existing file (such as /dev/full) instead of `out`.
CommandResult RunProgram(const std::string& name, const std::vector<std::string>& args,
                         const std::string& input = {}, const std::string& stdoutPath = {});

// Runs an installed program (ffprobe, ffmpeg), found on PATH, the same way.
CommandResult RunInstalledProgram(const std::string& name, const std::vector<std::string>& args,
                                  const std::string& input = {});

// A program running in the background, without QUORVAN_PASSWORD and with SIGINT, SIGTERM and
// SIGHUP at their default actions; killed when the object goes. With a terminal (the path of
// a pseudo-terminal's other end) it runs in a session of its own with that terminal as its
// controlling terminal, stdin, stdout and stderr; otherwise stdin and stdout are /dev/null
// and stderr is collected.
class StartedProgram {
  public:
    StartedProgram(const std::string& name, const std::vector<std::string>& args,
                   const std::string& terminal = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    // While it runs (before Wait has seen it end); -1 otherwise.
    int Pid() const { return m_pid; }
    void Signal(int signal) const;
    // Waits up to timeoutMs for the end: the exit code as a shell gives it (128 + the signal
    // that ended it), or -1 while it still runs.
    int Wait(int timeoutMs);
    std::string Stderr() const;

  private:
    int m_pid = -1;
    int m_status = -1;
    std::string m_errPath;
};

// A fresh path in the temporary folder (TMPDIR or /tmp) with the tag in its name.
std::string UniqueTempPath(const std::string& tag);

// Splits text into lines (without the line ends).
std::vector<std::string> Lines(const std::string& text);

}  // namespace quorvan::fixtures
