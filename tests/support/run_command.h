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

// Splits text into lines (without the line ends).
std::vector<std::string> Lines(const std::string& text);

}  // namespace quorvan::fixtures
