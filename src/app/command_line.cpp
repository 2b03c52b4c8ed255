// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include "platform/ini_profile.h"

namespace quorvan {

namespace {

// At most limit bytes of text, backing off to the start of a UTF-8 character.
std::string_view Cut(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // The text is longer than limit here, so text[n] exists: it is the first byte to be dropped.
    // While it is a continuation byte the cut moves back. With limit 31, a two-byte character in
    // bytes 30 and 31 goes as a whole and 30 bytes remain.
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Takes the first place where option occurs, even in the middle of a word. An absent option and
// one followed directly by a space both give an empty string.
std::string OptionValue(std::string_view line, std::string_view option) {
    const size_t at = line.find(option);
    if (at == std::string_view::npos) return {};
    std::string_view value = line.substr(at + option.size());
    // When no space follows, find gives npos and substr keeps the rest of the line.
    value = value.substr(0, value.find(' '));
    return std::string(Cut(value, kMaxOptionValue));
}

// The argument text less its words that hold an option: "/IP:… /PORT:…" asks for a
// connection, not for a file of that name.
std::string WithoutOptionWords(std::string_view text) {
    std::string kept;
    size_t at = 0;
    // The last pass leaves at at size + 1, which ends the loop. The case at == size comes from
    // empty text or a trailing space and gives an empty word, which is skipped.
    while (at <= text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        const bool option = word.find("/IP:") != std::string_view::npos ||
                            word.find("/PORT:") != std::string_view::npos;
        // Runs of spaces give empty words; leaving them out folds each run into one space, so "a
        // /IP:x b" becomes "a b".
        if (!option && !word.empty()) {
            if (!kept.empty()) kept += ' ';
            kept += word;
        }
        at = end + 1;
    }
    return kept;
}

}  // namespace

int CommandLine::Port() const {
    return LeadingDecimal(portValue);
}

CommandLine ParseCommandLine(std::string_view argumentText, std::string_view fullText) {
    CommandLine line;
    // Without options the argument text is cut but otherwise kept as it is, since
    // WithoutOptionWords would fold double spaces that may belong to the file's name.
    const bool options = argumentText.find("/IP:") != std::string_view::npos ||
                         argumentText.find("/PORT:") != std::string_view::npos;
    line.fileToOpen = options ? std::string(Cut(WithoutOptionWords(argumentText), kMaxFileToOpen))
                              : std::string(Cut(argumentText, kMaxFileToOpen));
    line.ipValue = OptionValue(fullText, "/IP:");
    line.portValue = OptionValue(fullText, "/PORT:");
    line.autoConnect = !line.ipValue.empty() && !line.portValue.empty();
    return line;
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    std::string arguments;
    bool verbose = false;
    // Counts the words taken instead of testing arguments for being empty, so an empty first word
    // still gets its separating space: "" and "b" give " b".
    int taken = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i] ? argv[i] : "";
        if (word == "--verbose") {
            verbose = true;
            continue;
        }
        if (taken++ > 0) arguments += ' ';
        arguments += word;
    }
    std::string full = argc > 0 && argv[0] ? argv[0] : "";
    if (!arguments.empty()) full += ' ' + arguments;
    CommandLine line = ParseCommandLine(arguments, full);
    line.verbose = verbose;
    return line;
}

InfoRequest FindInfoRequest(int argc, const char* const* argv) {
    // Version is only remembered while the loop goes on, so a help word later in the line still
    // wins: "--version -h" gives Help.
    InfoRequest request = InfoRequest::None;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i] ? argv[i] : "";
        if (word == "--help" || word == "-h") return InfoRequest::Help;
        if (word == "--version") request = InfoRequest::Version;
    }
    return request;
}

std::string UsageText() {
    return "usage: quorvan-viewer [FILE]\n"
           "       quorvan-viewer /IP:ADDRESS /PORT:PORT\n"
           "\n"
           "Plays a DVR recording (.ZRF file or disk image) in the window; without FILE the\n"
           "window opens empty. /IP: and /PORT: connect to that DVR in Client mode at once.\n"
           "The whole argument text is the file name, spaces included, but for the words\n"
           "holding /IP: or /PORT:.\n"
           "\n"
           "      --verbose  log what the window does (opening, play state, network state,\n"
           "                 export) on stderr; QT_LOGGING_RULES=\"quorvan.*=true\" does the\n"
           "                 same, and can pick single categories\n"
           "  -h, --help     print this help and exit\n"
           "      --version  print the version and exit\n"
           "\n"
           "SIGTERM, SIGHUP and SIGINT stop any export, capture or recording, remove its\n"
           "temporary file, save the settings and quit.\n";
}

std::string VersionText(std::string_view version) {
    return "quorvan-viewer " + std::string(version) + "\n";
}

}  // namespace quorvan
