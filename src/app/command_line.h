// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line: the argument text is the file to open, and "/IP:" and "/PORT:" anywhere
// in it ask for a connection to that DVR as soon as the window runs. The words that hold
// them are no part of the file's name.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvan {

constexpr size_t kMaxFileToOpen = 1023;
constexpr size_t kMaxOptionValue = 31;

struct CommandLine {
    std::string fileToOpen;    // empty when no argument (but the options) was given
    std::string ipValue;       // the text after "/IP:" up to the next space
    std::string portValue;     // the text after "/PORT:" up to the next space
    bool autoConnect = false;  // both values non-empty
    bool verbose = false;      // "--verbose": the window's log categories on

    // The port to connect to: the decimal number at the start of the value, 0 when none
    // ("88x12" gives 88).
    int Port() const;
};

// argumentText is everything after the program name, fullText the whole line with it. The
// options are looked for case-sensitively in fullText; texts longer than their limits are
// cut, never inside a UTF-8 character.
CommandLine ParseCommandLine(std::string_view argumentText, std::string_view fullText);
// From main's arguments, the words joined by single spaces; a word "--verbose" asks for the
// log and is no part of the file's name.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// What --help and --version ask for; they are answered on stdout before anything needs a
// display. "--help" or "-h" among the arguments asks for the usage, else "--version" for the
// version; a recording of such a name opens as "./--help".
enum class InfoRequest { None, Help, Version };
InfoRequest FindInfoRequest(int argc, const char* const* argv);
// The usage, ending with a newline.
std::string UsageText();
// "quorvan-viewer VERSION" and a newline.
std::string VersionText(std::string_view version);

}  // namespace quorvan
