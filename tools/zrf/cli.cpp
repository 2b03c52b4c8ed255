#include "cli.h"

#include <charconv>
#include <string>

#include "engine/frame_model.h"

namespace quorvan::zrf {

Args::Args(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) m_args.emplace_back(argv[i]);
}

bool Args::TakeValue(std::string_view option, std::string* value) {
    if (Done()) {
        UsageError(std::string(option) + " needs a value");
        return false;
    }
    *value = std::string(Take());
    return true;
}

bool ParseUint64(std::string_view text, uint64_t* value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool ParseInt(std::string_view text, int* value) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

int VideoFormatFromArgument(std::string_view text) {
    int code;
    if (ParseInt(text, &code)) return code >= 0 && code < kVideoFormatCount ? code : -1;
    return VideoFormatFromName(text);
}

bool ReaderOptions::Parse(std::string_view arg, Args& args, bool* error) {
    if (arg == "--drive") {
        drive = true;
        return true;
    }
    if (arg != "--format") return false;
    std::string value;
    if (!args.TakeValue(arg, &value)) {
        *error = true;
        return true;
    }
    videoFormat = VideoFormatFromArgument(value);
    if (videoFormat < 0) {
        UsageError("unknown video format '" + value + "' (0-6 or ZK_ZK4 ... ZK_ZKC)");
        *error = true;
    }
    return true;
}

int Fail(std::string_view subject, std::string_view text) {
    std::string line = "zrf: ";
    if (!subject.empty()) line.append(subject).append(": ");
    line.append(text).append("\n");
    std::fputs(line.c_str(), stderr);
    return kExitFailure;
}

int UsageError(std::string_view text) {
    std::string line = "zrf: ";
    line.append(text).append("\nTry 'zrf --help'.\n");
    std::fputs(line.c_str(), stderr);
    return kExitUsage;
}

}  // namespace quorvan::zrf
