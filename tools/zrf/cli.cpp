// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string>

#include "frame/frame_model.h"
#include "frame/frame_time.h"
#include "media/block_probe.h"
#include "media/record_reader.h"
#include "platform/file.h"
#include "platform/message_sink.h"

namespace quorvan::zrf {

// Turns command-line words into checked values for the subcommands, opens readers and outputs for
// them, and draws progress on stderr. Option parsers come in two shapes: the Take functions fetch
// a value and return 0 or an exit code, while the Parse methods say whether an argument was
// theirs, so a caller can try them in turn. Output holds back its first write error until Commit,
// which must therefore follow the last Write. Progress redraws one terminal line, and Finish must
// wipe it before other text goes to stderr.
int FrameIntervalUs(int videoFormat, unsigned height) {
    const bool slow = videoFormat == ZK_ZK4 || videoFormat == ZK_ZKN;
    // As pictures per second, height 224 gives about 30 for the two slow formats and 60 for the
    // others; any other height gives 40 and 80.
    return height == 224 ? (slow ? 33333 : 16666) : (slow ? 25000 : 12500);
}

int64_t ParseTime(const std::string& text) {
    FrameTime time;
    // The year test keeps good results apart from the -1 that marks a failure, which TakeTime
    // recognises by its sign.
    if (!ParseLocalTime(text, &time) || time.year < 1970) return -1;
    return FrameSeconds(time);
}

int FailStoppable(const std::string& subject, const std::string& reason) {
    // A stop signal takes precedence over the given reason, and its message is printed before
    // EndBySignal ends the run.
    if (const int signal = cli::StopSignal()) {
        Fail(subject, "stopped by signal " + std::to_string(signal));
        return cli::EndBySignal(signal);
    }
    return Fail(subject, reason);
}

int TakeChannel(std::string_view option, Args& args, int* channel) {
    std::string value;
    if (!args.TakeValue(option, &value)) return kExitUsage;
    // The range tests run only once ParseInt has succeeded, so a caller may pass an uninitialised
    // channel.
    if (!ParseInt(value, channel) || *channel < 0 || *channel >= kMaxChannels)
        return UsageError("bad channel '" + value + "' (0-15)");
    return 0;
}

int TakeGrid(std::string_view option, Args& args, int* cells) {
    std::string value;
    if (!args.TakeValue(option, &value)) return kExitUsage;
    if (!ParseInt(value, cells) || (*cells != 1 && *cells != 4 && *cells != 9 && *cells != 16))
        return UsageError("bad grid '" + value + "' (1, 4, 9 or 16)");
    return 0;
}

int TakeTime(std::string_view option, Args& args, int64_t* seconds) {
    std::string value;
    if (!args.TakeValue(option, &value)) return kExitUsage;
    *seconds = ParseTime(value);
    if (*seconds < 0)
        return UsageError("bad time '" + value +
                          "' (\"YYYY-MM-DD HH:MM:SS\", a real date from 1970 on)");
    return 0;
}

int VideoFormatFromArgument(std::string_view text) {
    int code;
    // Text that parses as a number is settled here: out of range it gives -1 and is not tried as a
    // name.
    if (ParseInt(text, &code)) return code >= 0 && code < kVideoFormatCount ? code : -1;
    return VideoFormatFromName(text);
}

// True means the argument was recognised, not that it was good: a bad --format also returns true,
// so callers must test *error as well.
bool ReaderOptions::Parse(std::string_view arg, Args& args, bool* error) {
    if (arg == "--drive") {
        isDrive = true;
        return true;
    }
    if (arg != "--format") return false;
    std::string value;
    if (!args.TakeValue(arg, &value)) {
        *error = true;
        return true;
    }
    videoFormat = VideoFormatFromArgument(value);
    // videoFormat stays negative after this error, so the options must not be used once *error is
    // set.
    if (videoFormat < 0) {
        UsageError("unknown video format '" + value + "' (0-6 or ZK_ZK4 ... ZK_ZKC)");
        *error = true;
    }
    return true;
}

bool OpenReader(CRecordReader& reader, const std::string& path, const ReaderOptions& options) {
    // Static, so that the sink outlives this call, as the reader does; all readers opened here
    // share it.
    static StderrMessageSink sink("zrf");
    reader.SetMessageSink(&sink);
    reader.SetFormat(options.videoFormat);
    // A disk's unused stretches are crossed many blocks per read.
    reader.SetBulkCrossing(true);
    // Open comes last because its own error message needs the sink already in place.
    return reader.Open(path, options.isDrive) != 0;
}

int TakeRecording(std::string_view command, std::string_view arg, std::string* path) {
    const std::string name(command);
    // A lone "-" is one character long, so it passes as a path.
    if (arg.size() > 1 && arg[0] == '-')
        return UsageError(name + ": unknown option '" + std::string(arg) + "'");
    if (!path->empty()) return UsageError(name + ": one recording at a time");
    *path = arg;
    return 0;
}

uint32_t ReadUnit(CRecordReader& reader, uint8_t* buffer, bool backward) {
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t length = backward ? reader.ReadPrevious(buffer) : reader.ReadNext(buffer);
        if (length) return length;
        // A length of 0 can mean a bad block or the end, and the position tells which. Forwards, a
        // failed read that moved from 1000 to 1512 is followed by another try, while one still at
        // 1000 returns 0. Each retry starts further along, so the loop ends.
        const uint64_t after = reader.Position();
        if (backward ? after >= before : after <= before) return 0;
    }
}

}  // namespace quorvan::zrf

namespace quorvan::zrf {

bool OverwriteOptions::Parse(std::string_view arg) {
    if (arg == "-y")
        overwrite = true;
    else if (arg == "-n")
        never = true;
    else
        return false;
    return true;
}

int OverwriteOptions::Check(const std::string& path, bool regularOnly) const {
    // Parse only records the two flags; the conflict is found here, so their order on the command
    // line is irrelevant.
    if (overwrite && never) return UsageError("-y and -n together");
    struct stat st {};
    // stat, not lstat: a link stands for its target.
    if (::stat(path.c_str(), &st) != 0) return kExitOk;
    if (!overwrite)
        return Fail(path, never ? "exists; not overwritten (-n)" : "exists; -y overwrites it");
    if (regularOnly && !S_ISREG(st.st_mode)) return Fail(path, "exists and is not a regular file");
    return kExitOk;
}

std::string Output::Name() const {
    return m_path == "-" ? "stdout" : m_path.empty() ? "''" : m_path;
}

bool Output::Open(const std::string& path) {
    m_path = path;
    // Clears a failure left by an earlier output, which would otherwise make Write skip all data
    // for this one.
    m_failed = false;
    std::string reason;
    if (!m_file.Create(path, &reason)) {
        Fail(Name(), "cannot create (" + reason + ")");
        return false;
    }
    return true;
}

bool Output::Write(const void* data, size_t n) {
    // After a failure later writes are skipped, so m_reason keeps the first cause and a caller may
    // leave the check to Commit.
    if (!m_failed) m_failed = !m_file.Write(data, n, &m_reason);
    return !m_failed;
}

bool Output::Commit() {
    // An earlier write error skips the file's own commit, so a partly written temporary file does
    // not replace an existing regular one.
    if (!m_failed) m_failed = !m_file.Commit(&m_reason);
    if (m_failed) {
        m_file.Discard();
        Fail(Name(), "cannot write (" + m_reason + ")");
    }
    return !m_failed;
}

void Progress::Configure(bool force, bool quiet) {
    m_force = force;
    m_quiet = quiet;
    // Quiet wins over force, so --quiet and --progress together show nothing, in either order.
    m_enabled = !quiet && (force || isatty(STDERR_FILENO));
    m_start = m_last = std::chrono::steady_clock::now();
}

bool Progress::Parse(std::string_view arg) {
    if (arg == "--progress")
        m_force = true;
    else if (arg == "--quiet" || arg == "-q")
        m_quiet = true;
    else
        return false;
    Configure(m_force, m_quiet);
    return true;
}

void Progress::Update(uint64_t done, uint64_t total, int64_t pictures) {
    // A total of 0 has no percentage and would be divided by below.
    if (!m_enabled || total == 0) return;
    auto now = std::chrono::steady_clock::now();
    // Limits redrawing to four times a second; as Configure sets m_last too, work shorter than 250
    // ms shows nothing.
    if (now - m_last < std::chrono::milliseconds(250)) return;
    m_last = now;
    double seconds = std::chrono::duration<double>(now - m_start).count();
    double rate = seconds > 0 ? done / seconds : 0;
    // With 50 MB of 200 MB done in 10 s, the rate is 5 MB/s and (200 - 50) / 5 leaves 30 s, shown
    // as 0:30.
    double left = rate > 0 ? (total - done) / rate : 0;
    if (pictures >= 0)
        std::fprintf(stderr, "\r%5.1f%%  %7.1f pictures/s  %4d:%02d left ", 100.0 * done / total,
                     seconds > 0 ? pictures / seconds : 0.0, int(left) / 60, int(left) % 60);
    else
        std::fprintf(stderr, "\r%5.1f%%  %7.1f MB/s  %4d:%02d left ", 100.0 * done / total,
                     rate / 1e6, int(left) / 60, int(left) % 60);
    m_shown = true;
}

void Progress::Finish() {
    // Returns to the line's start and erases it, but only if something was drawn, so a redirected
    // stderr gets no stray control codes.
    if (m_shown) std::fputs("\r\033[K", stderr);
    m_shown = false;
}

}  // namespace quorvan::zrf
