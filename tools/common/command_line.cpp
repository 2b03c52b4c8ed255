#include "common/command_line.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace quorvan::cli {

namespace {

std::string g_program = "quorvan";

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

Args::Args(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) m_args.emplace_back(argv[i]);
}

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

bool ParseSeconds(std::string_view text, double max, double* seconds) {
    double v = 0;
    if (!ParseWhole(text, &v) || !(v >= 0) || v > max) return false;
    *seconds = v;
    return true;
}

bool ReadPassword(const std::string& file, bool prompt, std::string* password,
                  std::string* reason) {
    password->clear();
    password->reserve(256);  // growing would leave copies behind in freed memory
    if (!file.empty()) {
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) {
            *reason = std::strerror(errno);
            return false;
        }
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') password->push_back(char(c));
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed) {
            *reason = "read error";
            return false;
        }
        if (!password->empty() && password->back() == '\r') password->pop_back();
    } else if (const char* env = std::getenv("QUORVAN_PASSWORD")) {
        *password = env;
    } else if (prompt && isatty(STDIN_FILENO)) {
        termios saved{};
        const bool echoOff = tcgetattr(STDIN_FILENO, &saved) == 0;
        if (echoOff) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        std::fputs("Password: ", stderr);
        std::getline(std::cin, *password);
        if (echoOff) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputc('\n', stderr);
    }
    return true;
}

}  // namespace quorvan::cli
