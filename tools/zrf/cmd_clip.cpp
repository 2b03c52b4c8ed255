// SPDX-License-Identifier: GPL-3.0-or-later
// zrf clip: copies whole blocks of a recording into a new one, as the player's clip command.

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "media/record_reader.h"

namespace quorvan::zrf {

namespace {
constexpr const char* kClipHelp =
    "usage: zrf clip PATH --from-block A --to-block B -o OUT [--format N] [--drive] [-y|-n]\n"
    "\n"
    "Copies blocks A up to (not including) B into OUT (- for stdout), starting earlier\n"
    "where needed (at most 8 MiB) so that the clip holds the full picture every camera's\n"
    "pictures from A on build on; stderr then tells the blocks written. A clip of a --drive\n"
    "input is written in plain byte order, so it plays as a file. The range must end before\n"
    "the end of the recording and span at most 1 GiB.\n"
    "  -y / -n   replace an existing OUT / never replace it (the default refuses too)\n"
    "An existing OUT is replaced only once the clip is complete; a FIFO or a device is\n"
    "written straight. OUT is never the recording itself.\n";
}  // namespace

int RunClip(Args& args) {
    ReaderOptions options;
    std::string path, out;
    uint64_t from = 0, to = 0;
    bool haveFrom = false, haveTo = false;
    OverwriteOptions overwrite;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        std::string value;
        if (options.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kClipHelp, stdout);
            return kExitOk;
        } else if (arg == "--from-block" || arg == "--to-block") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            uint64_t* target = arg == "--from-block" ? &from : &to;
            if (!ParseUint64(value, target) || *target > (UINT64_MAX >> 12))
                return UsageError("bad block number '" + value + "'");
            (arg == "--from-block" ? haveFrom : haveTo) = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!args.TakeValue(arg, &out)) return kExitUsage;
        } else if (overwrite.Parse(arg)) {
        } else if (int usage = TakeRecording("clip", arg, &path)) {
            return usage;
        }
    }
    if (path.empty()) return UsageError("clip: no recording given");
    if (!haveFrom || !haveTo) return UsageError("clip: --from-block and --to-block are needed");
    if (out.empty()) return UsageError("clip: no output given (-o OUT)");
    if (overwrite.overwrite && overwrite.never) return UsageError("clip: -y and -n together");

    CRecordReader reader;
    if (!OpenReader(reader, path, options)) return kExitFailure;
    const uint64_t fromByte = from * kBlockSize, toByte = to * kBlockSize;
    // The reader refuses these too; saying which rule failed helps the user.
    if (from >= to) return Fail(path, "empty or inverted block range");
    if (toByte >= reader.Size()) return Fail(path, "the range must end before the last block");
    if (toByte - fromByte > kMaxClipBytes) return Fail(path, "a clip spans at most 1 GiB");
    if (out != "-") {
        // Replacing the recording with a piece of itself would lose the rest, -y or not.
        if (reader.IsSource(out))
            return Fail(out, "is the input recording; a clip never replaces it");
        if (int refused = overwrite.Check(out, false)) return refused;
    }
    // The clip is made as the player makes it, from the full pictures the cameras' pictures
    // from A on build on; its writer leaves the system's reason in errno.
    const uint64_t startByte = reader.CleanClipStart(fromByte, toByte);
    errno = 0;
    if (!reader.SaveClip(startByte, toByte, out)) {
        const int error = errno;
        return Fail(out == "-" ? "stdout" : out,
                    std::string("cannot write the clip (") +
                        (error ? std::strerror(error) : "the recording could not be read") + ")");
    }
    // A clip that starts before A says which blocks it holds.
    if (startByte < fromByte)
        std::fprintf(stderr,
                     "zrf: clip: blocks %" PRIu64 " up to %" PRIu64 " written (%" PRIu64
                     " blocks before %" PRIu64 ", for the cameras' full pictures)\n",
                     startByte / kBlockSize, to, (fromByte - startByte) / kBlockSize, from);
    return kExitOk;
}

}  // namespace quorvan::zrf
