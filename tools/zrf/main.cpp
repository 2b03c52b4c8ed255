// SPDX-License-Identifier: GPL-3.0-or-later
// zrf: the command-line tool for DVR recordings.

#include <cstdio>
#include <cstring>
#include <string_view>

#include "cli.h"

namespace {

using namespace quorvan::zrf;

// Dispatches a zrf subcommand by looking its name up in one table, which also supplies the help
// listing. A row with a run function is handled in this process. A row with a helper is passed to
// that program with the subcommand name kept, and a row with neither goes to ExecExport, which
// drops the name. Replacing the process means that those two calls return only when the helper
// could not be started.
struct Command {
    const char* name;
    int (*run)(Args&);
    const char* summary;
    const char* helper = nullptr;  // run in this program beside zrf, as `helper NAME ...`
};

// A new subcommand needs just a row here to be both found and listed. Leave run null only for work
// done in another program, since main calls it whenever it is set and no helper is named.
constexpr Command kCommands[] = {
    {"info", RunInfo, "summarise a recording: blocks, times, channels, units"},
    {"units", RunUnits, "list the units a recording delivers, forwards or backwards"},
    {"seek", RunSeek, "find the first block at or after a time, without reading it through"},
    {"clip", RunClip, "copy the blocks between two block numbers into a new recording"},
    {"decode", RunDecode, "decode the pictures into Y4M, raw YUV or per-picture CRCs"},
    {"activity", RunActivity, "find the moments something moved: events per channel"},
    {"encode", RunEncode, "make a recording from a Y4M stream"},
    {"probe", RunProbe, "connect to a DVR headless and report the session and its stream"},
    {"record", RunRecord, "record a DVR's live stream headless into a recording"},
    {"export", nullptr, "export a time range of a channel or the grid to MP4, MKV or AVI"},
    {"evidence", nullptr, "hand a span over as a package: original, video, hashes, report",
     "zrf-evidence"},
    {"verify", nullptr, "check an evidence package: hashes, signature, the source", "zrf-evidence"},
};

// The caller picks the stream: stdout when help was asked for, stderr when the subcommand is
// missing.
void PrintHelp(FILE* out) {
    std::fputs("usage: zrf SUBCOMMAND [options] INPUT\n\nsubcommands:\n", out);
    for (const Command& c : kCommands) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
    std::fputs("\nzrf SUBCOMMAND --help describes each one; zrf --version prints the version.\n",
               out);
}

}  // namespace

int main(int argc, char** argv) {
    quorvan::cli::SetProgramName("zrf");
    // Ctrl-C during a long write leaves no temporary file behind.
    quorvan::RemoveTemporaryFilesOnSignals();
    if (argc < 2) {
        PrintHelp(stderr);
        return kExitUsage;
    }
    std::string_view sub = argv[1];
    if (sub == "--help" || sub == "-h" || sub == "help") {
        PrintHelp(stdout);
        return kExitOk;
    }
    if (sub == "--version") {
        std::printf("zrf %s\n", QUORVAN_VERSION);
        return kExitOk;
    }
    for (const Command& c : kCommands) {
        if (sub == c.name) {
            // Tested before run, because the rows with a helper have a null run too and would
            // otherwise go to zrf-export. For `zrf verify P` the helper receives "verify P"; for
            // `zrf export P` the call below passes on just "P".
            if (c.helper) return ExecHelper(c.helper, argc, argv, true);
            if (!c.run) return ExecExport(argc, argv);
            // Starts at index 2, past the program name and the subcommand.
            Args args(argc, argv, 2);
            return c.run(args);
        }
    }
    return UsageError(std::string("unknown subcommand '") + argv[1] + "'");
}
