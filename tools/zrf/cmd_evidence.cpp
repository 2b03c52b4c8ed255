// SPDX-License-Identifier: GPL-3.0-or-later
// zrf evidence and zrf verify: a span of a recording handed over with proof of where it came
// from, and the check of such a package.

#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli.h"
#include "evidence/evidence_package.h"

namespace quorvan::zrf {

namespace {

// Makes an evidence package from a span of a recording, or checks such a package, leaving the work
// itself to MakeEvidencePackage and VerifyEvidencePackage. RunEvidence gathers the arguments into
// one EvidenceRequest, sets up an offscreen Qt application for drawing text and then catches stop
// signals, all before the package is started. ToolObserver links the running work back to the
// progress display and to those signals. RunVerify prints the result lines with names escaped by
// Printable, and its exit code tells whether the package holds.
constexpr const char* kEvidenceHelp =
    "usage: zrf evidence PATH -o DIR [--from \"YYYY-MM-DD HH:MM:SS\"] [--to \"...\"]\n"
    "                    [--channel N | --grid C | --all] [--format N] [--drive]\n"
    "                    [--note TEXT] [--sign KEYFILE] [-y|-n] [--progress|--quiet]\n"
    "\n"
    "Makes the folder DIR, an evidence package of the span: original/ the span's blocks as\n"
    "read from the source, from each channel's full picture before the start (a --drive's\n"
    "raw bytes in original/source.bin, and original/recording.zrf in plain byte order,\n"
    "which plays), video/ an MP4 (H.264, AAC, labels) of the channel, the grid or, with\n"
    "--all, of each channel, snapshots/ the first, middle and last picture of each,\n"
    "manifest.json (the source, the span, the SHA-256 of the source's bytes in it and of\n"
    "every file), SHA256SUMS for sha256sum -c, and report.html to read.\n"
    "  --from, --to   block times of the span, the end not included (default: all)\n"
    "  --channel N    the channel, 0-15 (default 0); --grid C channels 1 to C in a grid\n"
    "  --all          every channel of the span, a video each\n"
    "  --note TEXT    the note the manifest and the report carry\n"
    "  --sign KEY     sign the manifest with an Ed25519 private key in PEM (openssl genpkey\n"
    "                 -algorithm ed25519); only its owner may read the file\n"
    "  -y / -n        replace an existing package DIR / never (the default refuses too)\n"
    "The package is built beside DIR under a temporary name and renamed when complete: a\n"
    "failure or an interrupt leaves no folder, and an existing DIR stays as it was.\n";

constexpr const char* kVerifyHelp =
    "usage: zrf verify DIR [--source PATH] [--pubkey FILE]\n"
    "\n"
    "Checks an evidence package: every file against manifest.json and SHA256SUMS, files\n"
    "that should not be there, and the signature (with --pubkey by that key, else by the\n"
    "key the manifest names). With --source, re-reads the source's span and checks its\n"
    "SHA-256. Prints one line per file: ok, changed, missing or extra. Exits 0 only when\n"
    "everything holds, 1 otherwise, 2 on bad usage.\n";

// A name from the package as a line shows it: control bytes (a newline, an escape sequence
// that would move the terminal's cursor) are written as \xNN, so a hostile file name cannot
// fake or hide a line.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // The backslash is escaped too, as \x5c, so a name that contains the plain text \x0a
        // cannot be taken for one with a newline. The cast matters where char is signed: bytes
        // from 0x80 up would be negative, pass the < 0x20 test and turn UTF-8 names into escapes.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') {
            char escaped[8];
            // The result is four characters and a terminating zero, for example \x1b for an escape
            // byte.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Passes calls from the package maker on to the command line's own progress display and signal
// state. It does not own the Progress object, which must outlive it. The type is written
// zrf::Progress because inside this class the plain name means the method.
class ToolObserver final : public EvidenceObserver {
  public:
    explicit ToolObserver(zrf::Progress* progress) : m_progress(progress) {}
    void Progress(uint64_t done, uint64_t total) override { m_progress->Update(done, total); }
    // Turns a caught signal into a request to stop, so the work can end in order instead of being
    // killed halfway.
    bool Stop() override { return cli::StopSignal() != 0; }

  private:
    zrf::Progress* m_progress;
};

}  // namespace

int RunEvidence(Args& args) {
    ReaderOptions options;
    Progress progress;
    EvidenceRequest request;
    request.toolVersion = QUORVAN_VERSION;
    OverwriteOptions replace;
    std::string path;
    bool quiet = false, haveChannel = false;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        // This test stands outside the else chain on purpose: the same argument must still reach
        // the parsers below. The flag kept here only drops the notes and the summary at the end.
        if (arg == "--quiet" || arg == "-q") quiet = true;
        if (options.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (progress.Parse(arg)) {
        } else if (replace.Parse(arg)) {
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kEvidenceHelp, stdout);
            return kExitOk;
        } else if (arg == "-o" || arg == "--output") {
            if (!args.TakeValue(arg, &request.output)) return kExitUsage;
        } else if (arg == "--channel") {
            if (int usage = TakeChannel(arg, args, &request.channel)) return usage;
            // Needed because the channel number alone cannot tell an explicit --channel 0 from the
            // default.
            haveChannel = true;
        } else if (arg == "--grid") {
            if (int usage = TakeGrid(arg, args, &request.gridCells)) return usage;
        } else if (arg == "--all") {
            request.allChannels = true;
        } else if (arg == "--from" || arg == "--to") {
            if (int usage = TakeTime(arg, args,
                                     arg == "--from" ? &request.fromSeconds : &request.toSeconds))
                return usage;
        } else if (arg == "--note") {
            if (!args.TakeValue(arg, &request.note)) return kExitUsage;
        } else if (arg == "--sign") {
            if (!args.TakeValue(arg, &request.signingKey)) return kExitUsage;
            // An empty value, as from an unset shell variable, would look the same as no --sign at
            // all, so it is refused instead of ignored.
            if (request.signingKey.empty()) return UsageError("evidence: empty --sign");
        } else if (int usage = TakeRecording("evidence", arg, &path)) {
            return usage;
        }
    }
    if (path.empty()) return UsageError("evidence: no recording given");
    if (request.output.empty()) return UsageError("evidence: no output folder given (-o DIR)");
    if (replace.overwrite && replace.never) return UsageError("evidence: -y and -n together");
    // Counts how many of the three choices were made. None is fine and leaves the default channel;
    // gridCells of 0 means no grid was asked for.
    if ((haveChannel ? 1 : 0) + (request.gridCells ? 1 : 0) + (request.allChannels ? 1 : 0) > 1)
        return UsageError("evidence: one of --channel, --grid and --all");
    // A negative time means the option was not given, so the two are compared only when both are
    // there. Equal times are refused as well, because the end is not part of the span.
    if (request.fromSeconds >= 0 && request.toSeconds >= 0 &&
        request.toSeconds <= request.fromSeconds)
        return UsageError("evidence: --to must come after --from");
    request.input = path;
    request.isDrive = options.isDrive;
    request.videoFormat = options.videoFormat;
    // The never flag need not be passed on, since refusing to replace is the default anyway.
    request.replace = replace.overwrite;

    // The labels are drawn with QtGui's fonts, which need no display offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Installed before the application object is made, so messages from Qt's startup pass through
    // it too. Warnings and lower levels are dropped.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "zrf: %s\n", text.toLocal8Bit().constData());
    });
    // Qt gets a made-up argument list and so never sees the tool's own options. QGuiApplication
    // keeps referring to argc and argv, so they are declared before gui and outlive it. The name
    // is an array because argv needs writable characters.
    int guiArgc = 1;
    char guiName[] = "zrf";
    char* guiArgv[] = {guiName, nullptr};
    QGuiApplication gui(guiArgc, guiArgv);

    // Caught only from here on, just before the work that needs an orderly end; an interrupt
    // during the argument checks still ends the process at once.
    cli::CatchStopSignals({SIGINT, SIGTERM, SIGHUP});
    ToolObserver observer(&progress);
    EvidenceResult result;
    std::string reason;
    const bool ok = MakeEvidencePackage(request, &observer, &result, &reason);
    // Ends the progress display before an error or the summary goes to stderr.
    progress.Finish();
    if (!ok) return FailStoppable(request.output, reason);
    if (!quiet) {
        for (const std::string& note : result.notes)
            std::fprintf(stderr, "zrf: %s: %s\n", request.output.c_str(), note.c_str());
        std::fprintf(stderr, "zrf: %s: %zu files, source bytes %llu up to %llu, sha256 %s\n",
                     result.folder.c_str(), result.files.size(),
                     static_cast<unsigned long long>(result.firstByte),
                     static_cast<unsigned long long>(result.endByte), result.sourceSha256.c_str());
    }
    return kExitOk;
}

int RunVerify(Args& args) {
    VerifyOptions options;
    std::string folder;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        if (arg == "--help" || arg == "-h") {
            std::fputs(kVerifyHelp, stdout);
            return kExitOk;
        } else if (arg == "--source") {
            if (!args.TakeValue(arg, &options.source)) return kExitUsage;
        } else if (arg == "--pubkey") {
            if (!args.TakeValue(arg, &options.publicKey)) return kExitUsage;
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            // A lone - is not taken for an option and ends up as the folder name.
            return UsageError("verify: unknown option '" + std::string(arg) + "'");
        } else if (!folder.empty()) {
            return UsageError("verify: one package at a time");
        } else {
            folder = arg;
        }
    }
    if (folder.empty()) return UsageError("verify: no package given");
    std::vector<VerifyLine> lines;
    std::string reason;
    const bool ok = VerifyEvidencePackage(folder, options, &lines, &reason);
    // Printed before the outcome is looked at, so a failed check still shows which items caused
    // it.
    for (const VerifyLine& line : lines)
        std::printf("%-7s %s%s%s\n", line.status.c_str(), Printable(line.what).c_str(),
                    line.detail.empty() ? "" : ": ", Printable(line.detail).c_str());
    // A lost listing must not end in success, so the flush is checked before the verdict.
    if (cli::FlushStdout() != kExitOk) return kExitFailure;
    // A reason fails the command whatever ok says, and its text is the message. Without one, a
    // false ok means the lines above already tell what is wrong, so a general message is enough.
    if (!reason.empty()) return Fail(folder, reason);
    if (!ok) {
        std::fprintf(stderr, "zrf: %s: the package does not hold\n", folder.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace quorvan::zrf
