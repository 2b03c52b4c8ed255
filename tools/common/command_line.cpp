// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/command_line.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace quorvan::cli {

namespace {

// Gives command-line programs one way to report errors, walk arguments, parse numbers, end on
// signals and obtain a password. Fail and UsageError put g_program before their message and return
// the matching exit code, so a caller can return their result directly. There are two separate
// sets of signal handlers: CatchStopSignals only records a signal for StopSignal to report, while
// the password prompt installs its own and afterwards puts the earlier ones back.
std::string g_program = "quorvan";

// False for empty text, leftover characters and numbers out of range. *value can change even then:
// 12x stores 12 before the leftover x makes the result false.
template <typename T>
bool ParseWhole(std::string_view text, T* value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

void SetProgramName(std::string_view name) {
    g_program = std::string(name);
}

int Fail(std::string_view subject, std::string_view text) {
    std::string line = g_program + ": ";
    if (!subject.empty()) line.append(subject).append(": ");
    line.append(text).append("\n");
    std::fputs(line.c_str(), stderr);
    return kExitFailure;
}

int UsageError(std::string_view text) {
    std::string line = g_program + ": ";
    line.append(text).append("\nTry '" + g_program + " --help'.\n");
    std::fputs(line.c_str(), stderr);
    return kExitUsage;
}

int FlushStdout() {
    // Cleared so that an old error is not named. ferror also catches a write that failed earlier,
    // whose errno may be gone by now; the text then falls back to "write error".
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
    const int error = errno;
    return Fail("stdout", std::string("cannot write (") +
                              (error ? std::strerror(error) : "write error") + ")");
}

namespace {
volatile std::sig_atomic_t g_stopSignal = 0;
void OnStopSignal(int signal) {
    g_stopSignal = signal;
}
}  // namespace

void CatchStopSignals(std::initializer_list<int> which) {
    // With sa_flags zero, many blocking calls fail with EINTR after a signal instead of being
    // restarted, which lets a waiting loop look at StopSignal.
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : which) {
        struct sigaction previous {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

int StopSignal() {
    return g_stopSignal;
}

// Death by a signal skips the stdio flush, so both streams are flushed first. The default action
// is put back and the signal unblocked before raise, since otherwise an installed handler would
// swallow it or it would stay pending.
int EndBySignal(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    return 128 + signal;
}

Args::Args(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) m_args.emplace_back(argv[i]);
}

// Whatever comes next is the value, even if it looks like an option: --format --json yields
// --json.
bool Args::TakeValue(std::string_view option, std::string_view* value) {
    if (Done()) {
        UsageError(std::string(option) + " needs a value");
        return false;
    }
    *value = Take();
    return true;
}

bool Args::TakeValue(std::string_view option, std::string* value) {
    std::string_view v;
    if (!TakeValue(option, &v)) return false;
    *value = std::string(v);
    return true;
}

bool ParseInt(std::string_view text, int* value) {
    return ParseWhole(text, value);
}

bool ParseUint64(std::string_view text, uint64_t* value) {
    return ParseWhole(text, value);
}

// 640x480 splits at the first x; in 1x2x3 the height part 2x3 fails the digit check. That check
// also rejects a minus sign, which ParseWhole accepts. Zero passes, and the outputs are set only
// if both halves parse.
bool ParseSize(std::string_view text, int* width, int* height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    const std::string_view w = text.substr(0, x), h = text.substr(x + 1);
    auto digits = [](std::string_view part) {
        if (part.empty()) return false;
        for (char c : part)
            if (c < '0' || c > '9') return false;
        return true;
    };
    int pw = 0, ph = 0;
    if (!digits(w) || !digits(h) || !ParseWhole(w, &pw) || !ParseWhole(h, &ph)) return false;
    *width = pw;
    *height = ph;
    return true;
}

// The form !(v >= 0) also refuses nan, which from_chars can parse and which a plain v < 0 test
// would let through.
bool ParseSeconds(std::string_view text, double max, double* seconds) {
    double v = 0;
    if (!ParseWhole(text, &v) || !(v >= 0) || v > max) return false;
    *seconds = v;
    return true;
}

namespace {

// Longer first lines are refused: a password file is small, and /dev/zero is not one.
constexpr size_t kMaxPasswordLine = 4096;

// What the prompt's signal handler needs: the terminal's settings before the echo went off,
// and the actions the signals had before the prompt.
constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kPromptSignalCount = int(sizeof kPromptSignals / sizeof kPromptSignals[0]);
termios g_terminalBeforePrompt;
struct sigaction g_actionBeforePrompt[kPromptSignalCount];
bool g_promptHandled[kPromptSignalCount];

void OnSignalAtPrompt(int signal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &g_terminalBeforePrompt);
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, "\n", 1);
    // Handled as it would have been without the prompt once this returns.
    for (int i = 0; i < kPromptSignalCount; ++i)
        if (kPromptSignals[i] == signal) sigaction(signal, &g_actionBeforePrompt[i], nullptr);
    // The signal is blocked while its handler runs, so this one waits until the return and then
    // meets the action just restored.
    raise(signal);
}

bool ReadFirstLine(const std::string& file, std::string* line, std::string* reason) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        *reason = std::strerror(errno);
        return false;
    }
    int c;
    bool tooLong = false;
    while ((c = std::fgetc(f)) != EOF && c != '\n') {
        // Checked before adding, so 4096 bytes are accepted and one more is refused.
        if (line->size() == kMaxPasswordLine) {
            tooLong = true;
            break;
        }
        line->push_back(char(c));
    }
    const int error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (tooLong || error) {
        // clear only resets the length, so the bytes read so far are overwritten first.
        line->assign(line->size(), '\0');
        line->clear();
        *reason =
            tooLong ? "its first line is longer than " + std::to_string(kMaxPasswordLine) + " bytes"
                    : std::string(std::strerror(error));
        return false;
    }
    // Drops the carriage return of a CRLF line end, which would otherwise become part of the
    // password.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

// Reads a line from the terminal without echo; the echo comes back even when a signal ends
// the program at the prompt.
void PromptWithoutEcho(std::string* password) {
    const bool echoOff = tcgetattr(STDIN_FILENO, &g_terminalBeforePrompt) == 0;
    if (echoOff) {
        for (int i = 0; i < kPromptSignalCount; ++i) {
            struct sigaction action {};
            action.sa_handler = OnSignalAtPrompt;
            sigemptyset(&action.sa_mask);
            for (int other : kPromptSignals) sigaddset(&action.sa_mask, other);
            // The old action is saved before the new one goes in, as the handler may need it at
            // once. Ignored signals stay ignored and are marked as not handled, so restoring skips
            // them.
            g_promptHandled[i] =
                sigaction(kPromptSignals[i], nullptr, &g_actionBeforePrompt[i]) == 0 &&
                g_actionBeforePrompt[i].sa_handler != SIG_IGN &&
                sigaction(kPromptSignals[i], &action, nullptr) == 0;
        }
        termios quiet = g_terminalBeforePrompt;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::fputs("Password: ", stderr);
    std::getline(std::cin, *password);
    // The echo returns before the old handlers do, so a signal between the two steps still finds
    // the terminal restored.
    if (echoOff) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_terminalBeforePrompt);
        for (int i = 0; i < kPromptSignalCount; ++i)
            if (g_promptHandled[i]) sigaction(kPromptSignals[i], &g_actionBeforePrompt[i], nullptr);
    }
    std::fputc('\n', stderr);
}

}  // namespace

bool ReadPassword(const std::string& file, bool prompt, std::string* password,
                  std::string* reason) {
    password->clear();
    password->reserve(kMaxPasswordLine + 1);  // growing would leave copies in freed memory
    if (!file.empty()) return ReadFirstLine(file, password, reason);
    // A variable that is set but empty still counts: the password is then empty and no prompt
    // appears.
    if (const char* env = std::getenv("QUORVAN_PASSWORD")) {
        *password = env;
    } else if (prompt && isatty(STDIN_FILENO)) {
        PromptWithoutEcho(password);
    }
    return true;
}

}  // namespace quorvan::cli
