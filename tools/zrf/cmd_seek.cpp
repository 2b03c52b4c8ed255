// SPDX-License-Identifier: GPL-3.0-or-later
// zrf seek: the first block at or after a local time, found by bisection over the block
// headers, with the number of blocks it read.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "media/record_reader.h"
#include "media/time_seek.h"
#include "output.h"
#include "platform/message_sink.h"

namespace quorvan::zrf {

namespace {

// Parses a recording path, a local time and the reader options, then prints the block that
// SeekToTime finds for them. The command line is checked in full before the file is opened, so a
// usage mistake is reported without touching the recording. The file goes to SeekToTime together
// with a block layout built from the same options. The outcome is tested before the block is
// printed, as three text lines or as one JSON object.
constexpr const char* kSeekHelp =
    "usage: zrf seek PATH \"YYYY-MM-DD HH:MM:SS\" [--json] [--format N] [--drive]\n"
    "\n"
    "Finds the first block at or after a local time by bisection over the block headers,\n"
    "on a recording, or a DVR disk written from its start or full and wrapped round. Prints\n"
    "the block, its time and how many blocks it read. A time before the first block gives\n"
    "the oldest block; a time after the last one fails.\n"
    "  --format N   video format 0-6 or its name (default 6, ZK_ZKC)\n"
    "  --drive      the input is a raw DVR disk or disk image (byte-swapped)\n"
    "  --json       one JSON object with block, time and reads\n";

}  // namespace

int RunSeek(Args& args) {
    ReaderOptions options;
    std::string path, timeText;
    bool json = false, haveTime = false;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        // The reader options see each argument first, so that a value following one of them is not
        // mistaken for the path or the time.
        if (options.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kSeekHelp, stdout);
            return kExitOk;
        } else if (arg == "--json") {
            json = true;
        } else if (!path.empty() && !haveTime && !(arg.size() > 1 && arg[0] == '-')) {
            // Position decides the meaning: the first plain argument finds path still empty and
            // goes to TakeRecording below, the second lands here as the time. The time must be one
            // quoted argument, since it contains a space. A leading dash sends an argument on to
            // TakeRecording, except for a lone "-".
            timeText = arg;
            haveTime = true;
        } else if (int usage = TakeRecording("seek", arg, &path)) {
            return usage;
        }
    }
    if (path.empty()) return UsageError("seek: no recording given");
    if (!haveTime) return UsageError("seek: no time given (\"YYYY-MM-DD HH:MM:SS\")");
    FrameTime target;
    if (!ParseLocalTime(timeText, &target))
        return UsageError("seek: bad time '" + timeText + "' (\"YYYY-MM-DD HH:MM:SS\")");

    std::string reason;
    auto file = OpenRecordingFile(path, options.isDrive, &reason);
    if (!file) {
        StderrMessageSink("zrf").Show(UserMessage{"Open Error", path, reason});
        return kExitFailure;
    }
    // Set before the search because bisection jumps about the file instead of reading it through.
    file->SetRandomAccess();
    const TimeSeekResult result =
        SeekToTime(*file, BlockLayout{options.videoFormat, options.isDrive}, target);
    if (result.outcome == TimeSeekOutcome::NoRecording)
        return Fail(path, "no recorded block at its start");
    if (result.outcome == TimeSeekOutcome::AfterLast)
        return Fail(path, timeText + " is after the last recorded block (" +
                              std::to_string(result.reads) + " blocks read)");
    // Both outcomes without a usable block have returned above, so result.block may be read from
    // here on.
    if (json)
        std::printf("{\"block\":%" PRIu64 ",\"time\":%s,\"reads\":%" PRIu64 "}\n",
                    result.block.block, JsonString(FormatTime(result.block.time)).c_str(),
                    result.reads);
    else
        std::printf("block         %" PRIu64 "\ntime          %s\nreads         %" PRIu64 "\n",
                    result.block.block, FormatTime(result.block.time).c_str(), result.reads);
    return cli::FlushStdout();
}

}  // namespace quorvan::zrf
