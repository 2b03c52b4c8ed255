// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared parts of the zrf subcommands: the common reader options, outputs and progress.
// Argument walking and error lines ("zrf: <path>: <reason>") are the tools' common ones.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "platform/file.h"

namespace quorvan {
class CRecordReader;
}

namespace quorvan::zrf {

using cli::Args;
using cli::Fail;
using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;
using cli::ParseInt;
using cli::ParseSize;
using cli::ParseUint64;
using cli::UsageError;

// --format N or --format ZK_ZKC; --drive. Returns true if the argument was one of them.
struct ReaderOptions {
    int videoFormat = 6;
    bool isDrive = false;
    // Consumes `arg` (and its value) when it is a reader option. Sets *error on a bad value.
    bool Parse(std::string_view arg, Args& args, bool* error);
};

// The next unit in the given direction, skipping bad blocks: 0 only at the end, when a
// failed read leaves the position where it was (the end forwards, position 0 backwards).
uint32_t ReadUnit(CRecordReader& reader, uint8_t* buffer, bool backward = false);

// Takes an argument that is neither a known option nor an option value as the recording to
// read. 0 when taken; a usage error (printed) for an unknown option or a second recording.
int TakeRecording(std::string_view command, std::string_view arg, std::string* path);

// Opens path with the options; "Open Error" reaches stderr through the reader's sink.
bool OpenReader(CRecordReader& reader, const std::string& path, const ReaderOptions& options);

// Frame interval in microseconds the player paces a picture of this height with.
int FrameIntervalUs(int videoFormat, unsigned height);

int VideoFormatFromArgument(std::string_view text);  // -1 when neither a code nor a name

// "YYYY-MM-DD HH:MM:SS", strictly (the parser zrf seek uses), as seconds of those fields;
// -1 when it is no such time or before 1970.
int64_t ParseTime(const std::string& text);

// The end of a run that failed: "stopped by signal N" and the end by that signal when a stop
// signal ended it, else the reason; both on the subject's error line.
int FailStoppable(const std::string& subject, const std::string& reason);

// The value of --channel (0-15), of --grid (1, 4, 9 or 16 cells), of --from or --to (a time
// as ParseTime reads it): 0 when taken, else the usage error's exit code (printed).
int TakeChannel(std::string_view option, Args& args, int* channel);
int TakeGrid(std::string_view option, Args& args, int* cells);
int TakeTime(std::string_view option, Args& args, int64_t* seconds);

// An output given as a path or as "-" for stdout. A regular file is written through a
// temporary file and replaced on Commit; anything else (a FIFO, a device, stdout) is written
// straight. Open checks it, so that a bad output fails before the work starts.
class Output {
  public:
    bool Open(const std::string& path);  // reports its own failure on stderr
    bool Write(const void* data, size_t n);
    bool Commit();  // reports its own failure on stderr
    // For writers that write the descriptor themselves (the recording writer).
    int Descriptor() const { return m_file.Descriptor(); }
    // How the messages name it: "stdout" for "-", '' for an empty path.
    std::string Name() const;

  private:
    std::string m_path;
    bool m_failed = false;
    std::string m_reason;
    AtomicFileWriter m_file;
};

// -y replaces an existing output, -n never does; with neither, an existing output is refused
// too. An output named through a symlink is judged by the file the link leads to (a dangling
// link is a new output), and that file is the one replaced.
struct OverwriteOptions {
    bool overwrite = false;  // -y
    bool never = false;      // -n
    // Consumes -y and -n.
    bool Parse(std::string_view arg);
    // kExitOk when `path` may be written: nothing is there yet, or -y lets it be replaced.
    // Else prints why and returns the exit code: a usage error for -y with -n, a failure for
    // an existing output. With regularOnly, something other than a regular file there (a
    // FIFO, a device, a folder) is refused even with -y, for outputs written with seeks.
    int Check(const std::string& path, bool regularOnly) const;
};

// Progress of long work on stderr: percent, speed and time left. On when stderr is a
// terminal, forced by --progress, silenced by --quiet.
class Progress {
  public:
    Progress() { Configure(false, false); }
    void Configure(bool force, bool quiet);
    // Consumes --progress and --quiet.
    bool Parse(std::string_view arg);
    // With a picture count, the speed is shown in pictures per second, else in MB/s.
    void Update(uint64_t done, uint64_t total, int64_t pictures = -1);
    void Finish();

  private:
    bool m_force = false, m_quiet = false, m_enabled = false, m_shown = false;
    std::chrono::steady_clock::time_point m_start, m_last;
};

// Subcommands. Each returns an exit code.
int RunInfo(Args& args);
int RunUnits(Args& args);
int RunClip(Args& args);
int RunDecode(Args& args);
int RunEncode(Args& args);
int RunProbe(Args& args);
int RunRecord(Args& args);
int RunSeek(Args& args);
int RunActivity(Args& args);
int RunExport(Args& args);    // in zrf-export
int RunEvidence(Args& args);  // in zrf-evidence
int RunVerify(Args& args);    // in zrf-evidence
// Runs zrf-export from zrf's own folder with the arguments after "zrf export"; returns
// only when it cannot be run.
int ExecExport(int argc, char** argv);
// Runs the helper program from zrf's own folder with the arguments after "zrf", the
// subcommand's name among them when withName; returns only when it cannot be run.
int ExecHelper(const char* helper, int argc, char** argv, bool withName);

}  // namespace quorvan::zrf
