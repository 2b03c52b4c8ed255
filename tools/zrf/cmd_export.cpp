// SPDX-License-Identifier: GPL-3.0-or-later
// zrf export: a time range of one channel or of the grid into a file that plays everywhere,
// decoded as fast as the machine allows.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "cli.h"
#include "export/offline_export.h"
#include "frame/frame_time.h"
#include "media/block_probe.h"
#include "platform/file.h"

namespace quorvan::zrf {

namespace {

// Turns the command line into one ExportRequest and hands it to ExportRecording, which does the
// whole export inside that call. The argument loop only collects values and checks each by itself;
// tests that involve two options, the output's extension and the input's identity follow once
// every argument is known. Qt is set up only when labels are drawn, and stop signals are caught
// just before the export starts. While it runs, ToolObserver carries its progress out to the
// terminal and a pending stop signal back in.
constexpr const char* kExportHelp =
    "usage: zrf export PATH -o OUT.{mp4,mkv,avi} [--channel N | --grid 1|4|9|16]\n"
    "                  [--from \"YYYY-MM-DD HH:MM:SS\"] [--to \"YYYY-MM-DD HH:MM:SS\"]\n"
    "                  [--codec h264|mjpeg|ffv1|mpeg4|raw] [--crf N] [--labels] [--no-audio]\n"
    "                  [--size WxH] [--threads N] [--format N] [--drive]\n"
    "                  [--progress|--quiet] [-y|-n]\n"
    "       zrf export --version\n"
    "\n"
    "Exports the pictures and sound of a time range as the player shows them, as fast as\n"
    "they decode. Each output frame is one round of the recorded channels, timed by the\n"
    "recording's frameSkip and frame interval; a grid cell shows its channel's latest\n"
    "picture.\n"
    "  -o OUT         the file to write; its extension picks MP4, Matroska or AVI\n"
    "  --channel N    the channel to export, 0-15 (default 0)\n"
    "  --grid C       channels 1 to C in the viewer's grid of C cells instead\n"
    "  --from, --to   block times of the range, the end not included (default: all); on a\n"
    "                 --drive the export starts where zrf seek finds --from, across the wrap\n"
    "  --codec NAME   video codec (default h264 through libx264, yuv420p; mpeg4 without it)\n"
    "  --crf N        H.264 quality (default 23); the quantiser for mpeg4 and mjpeg (3)\n"
    "  --labels       burn in the channel label and the picture's time, as the viewer draws it\n"
    "  --no-audio     leave the sound out (sound is A-law in AVI and MKV, AAC in MP4)\n"
    "  --size WxH     output picture size (default: picture width by twice its height)\n"
    "  --threads N    threads: the encoder's, and the decoding threads beside the encoding\n"
    "                 one (default 0: the encoder's choice and one per processor; 1: all on\n"
    "                 the one thread); the file is the same with any\n"
    "  -y / -n        overwrite an existing OUT / never overwrite (the default refuses too)\n"
    "  --progress / --quiet   force or silence progress on stderr\n"
    "An interrupted or failed export leaves no output file. Exits 1 on failure, 2 on bad\n"
    "usage, and 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP stopped it.\n";

// The table's codec names, "h264, mjpeg, ...", and its extensions, ".mp4, .mkv or .avi".
std::string CodecNames() {
    // Built from the table, so the text of a usage error follows kExportCodecs when a codec is
    // added. The separator goes before a name and depends on the string still being empty, which
    // leaves none at either end.
    std::string names;
    for (const ExportCodec& codec : kExportCodecs)
        names += (names.empty() ? "" : ", ") + std::string(codec.name);
    return names;
}

std::string Extensions() {
    std::string names;
    const size_t count = std::size(kExportFormats);
    // With three entries, index 0 gets no separator, index 1 gets a comma and index 2, the last,
    // gets " or ". The test for the first entry comes before the one for the last, so a table of
    // one entry would not start with " or ".
    for (size_t i = 0; i < count; ++i)
        names += (i == 0           ? ""
                  : i + 1 == count ? " or "
                                   : ", ") +
                 std::string(kExportFormats[i].extension);
    return names;
}

class ToolObserver final : public ExportObserver {
  public:
    explicit ToolObserver(zrf::Progress* progress) : m_progress(progress) {}
    void Progress(uint64_t position, uint64_t size, uint64_t pictures) override {
        m_progress->Update(position, size, int64_t(pictures));
    }
    // Any nonzero signal number counts as a request to stop. RunExport calls CatchStopSignals
    // before it passes this observer on.
    bool Stop() override { return cli::StopSignal() != 0; }

  private:
    // Borrowed, so it must outlive the observer. The type needs its namespace here because inside
    // this class the plain name Progress means the method above.
    zrf::Progress* m_progress;
};

// An output with a container's name can still be the recording itself (a recording named
// .mp4); replacing it would lose the recording, -y or not.
bool IsTheInput(const std::string& input, const std::string& output) {
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO that nobody writes to.
    const int fd = open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // An input that cannot be opened is not reported here; the caller carries on as if the two
    // files differed.
    if (fd < 0) return false;
    // The test goes by the opened file rather than by comparing the two path strings. Its result
    // is kept in a variable so that the descriptor is closed on either answer.
    const bool same = IsSameFile(fd, output);
    close(fd);
    return same;
}

}  // namespace

int RunExport(Args& args) {
    ReaderOptions options;
    Progress progress;
    ExportRequest request;
    // Set before the loop, so that --codec replaces the default and an export without it still has
    // a codec.
    request.codec = DefaultExportCodec();
    std::string path;
    OverwriteOptions replace;
    bool quiet = false;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        std::string value;
        // There is no else after this test: the flag is noted and the same argument still goes
        // through the parsers below. The variable itself only drops the closing summary line.
        if (arg == "--quiet" || arg == "-q") quiet = true;
        // Parse returns true for an option it knows even when its value is bad; error tells the
        // two apart.
        if (options.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (progress.Parse(arg)) {
        } else if (replace.Parse(arg)) {
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kExportHelp, stdout);
            return kExitOk;
        } else if (arg == "--version") {
            std::printf("zrf-export %s\n", QUORVAN_VERSION);
            return cli::FlushStdout();
        } else if (arg == "-o" || arg == "--output") {
            if (!args.TakeValue(arg, &request.output)) return kExitUsage;
        } else if (arg == "--channel") {
            if (int usage = TakeChannel(arg, args, &request.channel)) return usage;
        } else if (arg == "--grid") {
            if (int usage = TakeGrid(arg, args, &request.gridCells)) return usage;
        } else if (arg == "--from" || arg == "--to") {
            if (int usage = TakeTime(arg, args,
                                     arg == "--from" ? &request.fromSeconds : &request.toSeconds))
                return usage;
        } else if (arg == "--codec") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (!ExportCodecFromName(value, &request.codec))
                return UsageError("unknown codec '" + value + "' (" + CodecNames() + ")");
        } else if (arg == "--crf") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            // One range serves all codecs, because --codec may still follow later on the command
            // line.
            if (!ParseInt(value, &request.quality) || request.quality < 0 || request.quality > 51)
                return UsageError("bad quality '" + value + "' (0-51)");
        } else if (arg == "--threads") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (!ParseInt(value, &request.threads) || request.threads < 0 || request.threads > 64)
                return UsageError("bad thread count '" + value + "' (0-64)");
        } else if (arg == "--size") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            // The range tests come after ParseSize has succeeded and so never judge a failed
            // parse. Both sides must be even because yuv420p halves the colour planes each way:
            // 704x576 has planes of 352x288, while 705x576 is refused.
            if (!ParseSize(value, &request.width, &request.height) || request.width < 16 ||
                request.height < 16 || request.width > 8192 || request.height > 8192 ||
                request.width % 2 || request.height % 2)
                return UsageError("bad size '" + value + "' (WxH, even, 16 to 8192)");
        } else if (arg == "--labels") {
            request.labels = true;
        } else if (arg == "--no-audio") {
            request.audio = false;
        } else if (int usage = TakeRecording("export", arg, &path)) {
            // An argument that no branch above took is either the recording's path, stored with a
            // result of 0, or a usage error whose status is passed on.
            return usage;
        }
    }
    if (path.empty()) return UsageError("export: no recording given");
    if (request.output.empty()) return UsageError("export: no output given (-o OUT)");
    // Tested after the loop, so the pair is refused in either order.
    if (replace.overwrite && replace.never) return UsageError("export: -y and -n together");
    if (!ExportContainerFromPath(request.output, &request.container))
        return UsageError("export: '" + request.output + "' is not " + Extensions());
    // A negative time means the option was not given, so an open range skips this test. Equal
    // times are refused too, since the end is excluded and the range would be empty.
    if (request.fromSeconds >= 0 && request.toSeconds >= 0 &&
        request.toSeconds <= request.fromSeconds)
        return UsageError("export: --to must come after --from");

    // Comes before the overwrite check, so that -y cannot get past it.
    if (IsTheInput(path, request.output))
        return Fail(request.output, "is the input recording; an export never replaces it");
    if (int refused = replace.Check(request.output, true)) return refused;
    request.input = path;
    request.videoFormat = options.videoFormat;
    request.isDrive = options.isDrive;

    // The viewer's label drawing needs QtGui's fonts, which need no display offscreen.
    std::unique_ptr<QGuiApplication> gui;
    // QGuiApplication takes argc by reference and argv as writable char pointers. The name is
    // therefore an array instead of a literal, and a null closes the list as it does in main.
    int guiArgc = 1;
    char guiName[] = "zrf";
    char* guiArgv[] = {guiName, nullptr};
    if (request.labels) {
        // The last argument, 0, keeps a platform the user has already set. The variable must be in
        // place before the application object is built, because Qt picks its platform plugin then.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt's notes about its environment are not the user's concern here.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "zrf: %s\n", text.toLocal8Bit().constData());
        });
        gui = std::make_unique<QGuiApplication>(guiArgc, guiArgv);
    }

    // From here a stop signal is noted for ToolObserver to report, so the export can end in an
    // orderly way instead of being killed midway.
    cli::CatchStopSignals({SIGINT, SIGTERM, SIGHUP});
    ToolObserver observer(&progress);
    ExportResult result;
    std::string reason;
    const bool ok = ExportRecording(request, &observer, &result, &reason);
    // Runs on success and failure alike, so the progress display is finished before any message
    // follows it on stderr.
    progress.Finish();
    // Used instead of Fail so that a stopped run can exit with 128 plus the signal number: 130 for
    // SIGINT (2), 143 for SIGTERM (15), 129 for SIGHUP (1).
    if (!ok) return FailStoppable(request.output, reason);
    // The summary goes to stderr and leaves stdout empty. The rate guards against a zero time:
    // 3000 pictures in 12.5 s print as 240 pictures/s, and no measured time prints 0.
    if (!quiet)
        std::fprintf(stderr,
                     "zrf: %s: %" PRIu64 " pictures, %" PRIu64
                     " frames of %dx%d at %d/%d per second, %" PRIu64
                     " sound samples in %.2f s (%.0f pictures/s)\n",
                     request.output.c_str(), result.pictures, result.frames, result.width,
                     result.height, result.rateNum, result.rateDen, result.audioSamples,
                     result.seconds, result.seconds > 0 ? result.pictures / result.seconds : 0.0);
    return kExitOk;
}

}  // namespace quorvan::zrf
