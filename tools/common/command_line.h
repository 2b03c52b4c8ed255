// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the command-line tools share: exit codes, error lines in the form
// "<program>: <subject>: <reason>", the argument walker, number parsing, and where a
// password comes from (never the command line).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The name the error lines start with; set once at start-up.
void SetProgramName(std::string_view name);

// "<program>: <subject>: <text>" (without the subject when it is empty) on stderr; returns
// kExitFailure.
int Fail(std::string_view subject, std::string_view text);
// "<program>: <text>" plus a hint to --help on stderr; returns kExitUsage.
int UsageError(std::string_view text);
// Flushes stdout: kExitOk, or kExitFailure after "<program>: stdout: cannot write (<reason>)"
// when it cannot take the results (a full disk, /dev/full).
int FlushStdout();

// Long runs end cleanly on a signal: after CatchStopSignals, the listed signals only set the
// value StopSignal() returns (0 until one came). A signal the program was started to ignore
// (nohup) stays ignored.
void CatchStopSignals(std::initializer_list<int> which);
int StopSignal();
// Once the run has cleaned up after a stop signal: ends the program as that signal would
// have, so that a shell sees 128 + signal (130, 143, 129). Returns 128 + signal should the
// signal not end it.
int EndBySignal(int signal);

// Arguments from argv[first] on.
class Args {
  public:
    Args(int argc, char** argv, int first);
    bool Done() const { return m_next >= m_args.size(); }
    std::string_view Peek() const { return m_args[m_next]; }
    std::string_view Take() { return m_args[m_next++]; }
    // Takes the value of an option; false (after printing a usage error) when missing.
    bool TakeValue(std::string_view option, std::string* value);
    bool TakeValue(std::string_view option, std::string_view* value);

  private:
    std::vector<std::string_view> m_args;
    size_t m_next = 0;
};

// Whole decimal numbers, nothing before or after.
bool ParseInt(std::string_view text, int* value);
bool ParseUint64(std::string_view text, uint64_t* value);
// Fractional seconds from 0 to max.
bool ParseSeconds(std::string_view text, double max, double* seconds);
// "WxH": two whole decimal numbers (digits only) and a lower-case x, nothing around them.
bool ParseSize(std::string_view text, int* width, int* height);

// The first line of file (without its line end) when a file is given, else the
// QUORVAN_PASSWORD environment variable, else, with prompt and a terminal on stdin, what is
// typed without echo (a signal at the prompt turns the echo back on); else empty. False
// (with the reason) when the file cannot be read or its first line is over 4096 bytes.
bool ReadPassword(const std::string& file, bool prompt, std::string* password, std::string* reason);

}  // namespace quorvan::cli
