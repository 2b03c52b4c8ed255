// SPDX-License-Identifier: GPL-3.0-or-later
// Where zrf's outputs go: into whatever the output path names without replacing it, never
// half-written, never left behind by a signal, and every failure with its reason.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "media/block_format.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::ReadText;
using fixtures::RunProgram;
using fixtures::StartedProgram;
using fixtures::TempFolder;

// Runs zrf clip and zrf decode against different output targets and checks the bytes, file type,
// mode, stderr and leftover files. ClipTo and DecodeTo build the argument lists around the demo
// recording; where a tool must be caught at work, a SparseRecording takes the demo's place. The
// expected clip is cut from the demo's first blocks, while the expected decode output comes from a
// reference run into a new file. The last test sends signals to a running tool and looks at what
// remains in its folder.
std::string DemoPath() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

// The end block is not included: --from-block 0 --to-block 4 gives blocks 0 to 3, which is 4 *
// kBlockSize bytes.
constexpr int kClipBlocks = 4;

// Both commands write a small output (under a pipe's 64 KiB, so that a FIFO takes it
// without a reader running alongside). A clip replaces what is there only with -y.
std::vector<std::string> ClipTo(const std::string& out, const char* overwrite = "-y") {
    // The input must stay at index 1, because a later test puts another recording there by
    // position.
    std::vector<std::string> args = {"clip", DemoPath(),   "--from-block",
                                     "0",    "--to-block", std::to_string(kClipBlocks),
                                     "-o",   out};
    // An empty string adds no option at all. The pointer is read here, so it must not be null.
    if (*overwrite) args.push_back(overwrite);
    return args;
}
std::vector<std::string> DecodeTo(const std::string& out) {
    return {"decode", DemoPath(), "--channel", "0", "--framecrc", "-o", out};
}

// The mode is set by chmod at the end, because open applies the umask to it and leaves the mode of
// an existing file as it was. A failed ASSERT returns from this helper only; the calling test goes
// on.
void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// Compares outputs without printing binary bytes.
testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    // If one output is the beginning of the other, the difference is reported at the shorter
    // length: 10 for outputs of 10 and 12 bytes that agree so far.
    return testing::AssertionFailure()
           << got.size() << " bytes instead of " << want.size() << ", first difference at " << at;
}

// Gives type and permission bits together, following symlinks. The 0 for a failed stat equals no
// mode expected here, since those all carry type bits.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The umask can be read only by setting it, so it is put back at once. It belongs to the whole
// process: a file made by another thread in between would get the wrong mode. A umask of 022 gives
// 0644.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Names of temporary files left in a folder.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> parts;
    // Looks at this folder only, not below it, so the symlink case has to check both of its
    // folders.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".part") != std::string::npos) parts.push_back(name);
    }
    return parts;
}

// A device node to write into: one of our own where we may make it, else the system's when
// we are not root. Never the system's as root, which a faulty rename would replace. Empty
// when there is neither.
std::string DeviceNode(const TempFolder& folder, const char* name, unsigned minor) {
    const std::string own = folder / name;
    // Major 1 holds Linux's memory devices, with null at minor 3 and full at minor 7. Name and
    // minor must belong together, because the fallback goes by the name alone.
    if (mknod(own.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return own;
    return geteuid() == 0 ? std::string() : std::string("/dev/") + name;
}

enum class Target { NewFile, RegularFile, Symlink, Fifo, CharDevice, Stdout };

struct TargetCase {
    const char* name;
    Target target;
};

TEST(ZrfOutput, EveryKindOfTargetGetsTheBytesAndStaysWhatItWas) {
    const std::string demo = ReadText(DemoPath());
    // The demo must be longer than the clip, or a copy of the whole recording would pass for one.
    ASSERT_GT(demo.size(), size_t(kClipBlocks) * kBlockSize);
    const std::string clip = demo.substr(0, size_t(kClipBlocks) * kBlockSize);
    TempFolder reference;
    ASSERT_EQ(RunProgram("zrf", DecodeTo((reference / "crc"))).exitCode, 0);
    const std::string crcs = ReadText((reference / "crc"));
    ASSERT_FALSE(crcs.empty());
    // The FIFO is read only after zrf has ended, so an output larger than the pipe holds would
    // block zrf in its write.
    ASSERT_LT(crcs.size(), 65536u);

    const TargetCase cases[] = {
        {"new file", Target::NewFile},       {"file of mode 0600", Target::RegularFile},
        {"symlink", Target::Symlink},        {"FIFO with a reader", Target::Fifo},
        {"null device", Target::CharDevice}, {"-", Target::Stdout},
    };
    for (const auto& c : cases) {
        for (bool decode : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (decode ? ", decode" : ", clip"));
            const std::string& want = decode ? crcs : clip;
            TempFolder folder;
            std::string out = folder / "out";
            const std::string target = folder / "sub/target";
            int fifoReader = -1;
            switch (c.target) {
                case Target::NewFile:
                    break;
                case Target::RegularFile:
                    // Longer than any output: a file written in place would keep its tail.
                    WriteFile(out, std::string(100000, 'x'), 0600);
                    break;
                case Target::Symlink:
                    // A relative link into another folder: the file is made beside the target.
                    ASSERT_EQ(mkdir((folder / "sub").c_str(), 0755), 0);
                    WriteFile(target, "old", 0640);
                    // A relative link is resolved from the folder it lies in, not from the working
                    // directory.
                    ASSERT_EQ(symlink("sub/target", out.c_str()), 0);
                    break;
                case Target::Fifo:
                    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
                    // O_NONBLOCK lets this open succeed with no writer yet; a plain open would
                    // wait here for one and the test would hang. With the reader in place, zrf's
                    // own open for writing need not wait.
                    fifoReader = open(out.c_str(), O_RDONLY | O_NONBLOCK);
                    ASSERT_GE(fifoReader, 0);
                    break;
                case Target::CharDevice:
                    out = DeviceNode(folder, "null", 3);
                    if (out.empty()) {
                        std::printf("no device node can be made here: case left out\n");
                        // This continues the loop over clip and decode, not the switch, so the run
                        // and its checks are passed over.
                        continue;
                    }
                    break;
                case Target::Stdout:
                    out = "-";
                    break;
            }

            auto result = RunProgram("zrf", decode ? DecodeTo(out) : ClipTo(out));
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_TRUE(result.err.empty()) << result.err;
            switch (c.target) {
                case Target::NewFile:
                    EXPECT_TRUE(SameBytes(ReadText(out), want));
                    // The whole mode is compared, so a temporary file's narrower permissions must
                    // not remain on the finished output.
                    EXPECT_EQ(ModeOf(out), S_IFREG | NewFileMode());
                    break;
                case Target::RegularFile:
                    EXPECT_TRUE(SameBytes(ReadText(out), want));
                    // 0600 is the old file's mode; a replacement made with the default mode would
                    // show here.
                    EXPECT_EQ(ModeOf(out), S_IFREG | 0600);
                    break;
                case Target::Symlink: {
                    char link[256] = {};
                    // "sub/target" has 10 characters. readlink adds no terminator, so the zeroed
                    // buffer and the byte held back supply it for the comparison below.
                    EXPECT_EQ(readlink(out.c_str(), link, sizeof link - 1), 10) << "link kept";
                    EXPECT_STREQ(link, "sub/target");
                    EXPECT_TRUE(SameBytes(ReadText(target), want));
                    EXPECT_EQ(ModeOf(target), S_IFREG | 0640);
                    EXPECT_EQ(Leftovers(folder / "sub"), std::vector<std::string>());
                    break;
                }
                case Target::Fifo: {
                    std::string got;
                    char buffer[4096];
                    // The writer has gone, so read returns 0 once the FIFO is drained. An error
                    // would end the loop too, and the byte comparison would then show what is
                    // lacking.
                    for (ssize_t n; (n = read(fifoReader, buffer, sizeof buffer)) > 0;)
                        got.append(buffer, size_t(n));
                    close(fifoReader);
                    EXPECT_TRUE(SameBytes(got, want));
                    EXPECT_TRUE(S_ISFIFO(ModeOf(out)));
                    break;
                }
                case Target::CharDevice:
                    // The null device keeps no bytes to compare. A rename over it would have left
                    // a regular file.
                    EXPECT_TRUE(S_ISCHR(ModeOf(out)));
                    break;
                case Target::Stdout:
                    EXPECT_TRUE(SameBytes(result.out, want));
                    break;
            }
            EXPECT_EQ(Leftovers(folder.path()), std::vector<std::string>());
        }
    }
}

// zrf clip keeps what is there unless -y says otherwise, and never replaces its input, by
// whatever name it is given.
TEST(ZrfOutput, AClipReplacesAnOutputOnlyWithYesAndNeverItsInput) {
    const std::string demo = ReadText(DemoPath());
    const std::string clip = demo.substr(0, size_t(kClipBlocks) * kBlockSize);
    TempFolder folder;
    const std::string input = folder / "self.zrf";
    WriteFile(input, demo, 0644);
    // A hard link shares the inode but not the path, so comparing names would not reveal it as the
    // input.
    ASSERT_EQ(link(input.c_str(), (folder / "hard.zrf").c_str()), 0);
    ASSERT_EQ(symlink("self.zrf", (folder / "soft.zrf").c_str()), 0);
    const std::string old = "an older file";
    const std::string exists = "exists; -y overwrites it\n";
    const std::string itself = "is the input recording; a clip never replaces it\n";
    struct Case {
        const char* name;
        const char* output;  // in the folder
        bool existing;       // "old" is there first
        const char* overwrite;
        int exitCode;
        std::string err;  // after "zrf: OUT: "; for a usage error the whole first line
    };
    const Case cases[] = {
        {"new file", "new.zrf", false, "", 0, ""},
        {"new file, -n", "new.zrf", false, "-n", 0, ""},
        {"existing file", "out.zrf", true, "", 1, exists},
        {"existing file, -n", "out.zrf", true, "-n", 1, "exists; not overwritten (-n)\n"},
        {"existing file, -y", "out.zrf", true, "-y", 0, ""},
        {"the input", "self.zrf", false, "", 1, itself},
        {"the input, -y", "self.zrf", false, "-y", 1, itself},
        {"a hard link to the input, -y", "hard.zrf", false, "-y", 1, itself},
        {"a symlink to the input, -y", "soft.zrf", false, "-y", 1, itself},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder / c.output;
        if (c.existing) WriteFile(out, old, 0644);
        std::vector<std::string> args = ClipTo(out, c.overwrite);
        // The clip has to read the copy in this folder, or the links would not lead to its input.
        args[1] = input;
        auto result = RunProgram("zrf", args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // The whole of stderr is compared, so a successful run must also be silent.
        EXPECT_EQ(result.err, c.err.empty() ? "" : "zrf: " + out + ": " + c.err);
        if (c.exitCode == 0)
            EXPECT_TRUE(SameBytes(ReadText(out), clip));
        else if (c.existing)
            EXPECT_EQ(ReadText(out), old);
        // Runs that name the input itself match neither branch above; this is the check on their
        // bytes.
        EXPECT_TRUE(SameBytes(ReadText(input), demo)) << "the input is kept";
        // Both names are cleared so that the next case starts from the input and its two links. A
        // name that isn't there makes remove fail, which does no harm.
        std::remove((folder / "new.zrf").c_str());
        std::remove((folder / "out.zrf").c_str());
    }
    std::vector<std::string> both = ClipTo(folder / "x.zrf", "-n");
    both.push_back("-y");
    const auto usage = RunProgram("zrf", both);
    EXPECT_EQ(usage.exitCode, 2);
    // Only the first line is compared; more may follow it in a usage error.
    EXPECT_EQ(usage.err.substr(0, usage.err.find('\n')), "zrf: clip: -y and -n together");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"hard.zrf", "self.zrf", "soft.zrf"}));
}

// The demo followed by 64 GiB of holes: the reader needs many seconds to cross it, which
// holds the tools in their work, yet it takes almost no disk.
class SparseRecording {
  public:
    SparseRecording() : m_path(fixtures::UniqueTempPath("sparse") + ".zrf") {
        const std::string demo = ReadText(DemoPath());
        const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // A constructor can't use ASSERT, so the outcome is kept for the tests to check through
        // ok(). ftruncate lengthens the file without writing data. The cast comes before the shift
        // because 64 << 30 is 68719476736, more than an int holds.
        m_ok = fd >= 0 && write(fd, demo.data(), demo.size()) == ssize_t(demo.size()) &&
               ftruncate(fd, off_t(64) << 30) == 0;
        if (fd >= 0) close(fd);
    }
    ~SparseRecording() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }
    bool ok() const { return m_ok; }

  private:
    std::string m_path;
    bool m_ok = false;
};

struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    // Set in the cases where stdout is what fails, and empty where the fault lies with the -o
    // path.
    std::string stdoutPath;
    std::string err;  // the whole of stderr
};

TEST(ZrfOutput, FailuresExitWithOneAndTheSystemsReason) {
    SparseRecording sparse;
    ASSERT_TRUE(sparse.ok());
    // The device node gets a folder of its own, so that the other one can be expected empty at the
    // end.
    TempFolder folder, devices;
    const std::string dir = folder.path();
    const std::string fullDevice = DeviceNode(devices, "full", 7);
    // Unlike the null device case, this one isn't left out when there is no node: the test fails.
    ASSERT_FALSE(fullDevice.empty()) << "no device that is always full";
    const std::string missing = folder / "none/clip.zrf";
    const std::string full = "No space left on device";
    const ErrorCase cases[] = {
        {"decode --null, stdout full",
         {"decode", DemoPath(), "--null"},
         "/dev/full",
         "zrf: stdout: cannot write (" + full + ")\n"},
        {"units, stdout full",
         {"units", DemoPath()},
         "/dev/full",
         "zrf: stdout: cannot write (" + full + ")\n"},
        {"decode into a full device", DecodeTo(fullDevice), "",
         "zrf: " + fullDevice + ": cannot write (" + full + ")\n"},
        {"clip into a full device", ClipTo(fullDevice), "",
         "zrf: " + fullDevice + ": cannot write the clip (" + full + ")\n"},
        {"clip into a missing folder", ClipTo(missing), "",
         "zrf: " + missing + ": cannot write the clip (No such file or directory)\n"},
        {"clip onto a folder", ClipTo(dir), "",
         "zrf: " + dir + ": cannot write the clip (Is a directory)\n"},
        // Checked before the work: no progress is shown, although it would take many seconds.
        {"decode onto a folder",
         {"decode", sparse.path(), "--progress", "-o", dir},
         "",
         "zrf: " + dir + ": cannot create (Is a directory)\n"},
        {"decode into ''",
         {"decode", sparse.path(), "--progress", "-o", ""},
         "",
         "zrf: '': cannot create (No such file or directory)\n"},
    };
    for (const auto& c : cases) {
        auto result = RunProgram("zrf", c.args, {}, c.stdoutPath);
        EXPECT_EQ(result.exitCode, 1) << c.name;
        // Equality also proves that --progress printed nothing before the refusal.
        EXPECT_EQ(result.err, c.err) << c.name;
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>()) << "nothing left behind";
}

struct SignalCase {
    const char* command;
    int signal;
};

// Each round starts a tool, waits until its temporary file shows, sends the signal and then lists
// the folder. That order makes sure the signal arrives when there is something to remove.
TEST(ZrfSignals, EndingSignalsRemoveTheTemporaryFile) {
    SparseRecording sparse;
    ASSERT_TRUE(sparse.ok());
    const SignalCase cases[] = {{"decode", SIGINT}, {"decode", SIGTERM}, {"decode", SIGHUP},
                                {"clip", SIGINT},   {"clip", SIGTERM},   {"clip", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + strsignal(c.signal));
        const bool decode = std::string(c.command) == "decode";
        // A clip (1 GiB at most) may end before the signal comes; then it is tried again.
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            TempFolder folder;
            const std::string out = folder / "out.zrf";
            std::vector<std::string> args = {c.command, sparse.path(), "-o", out};
            if (!decode) {
                // The largest clip allowed keeps the tool busy longest, which gives the signal the
                // best chance to arrive in time.
                args.insert(args.end(), {"--from-block", "0", "--to-block",
                                         std::to_string(kMaxClipBytes / kBlockSize)});
            }
            StartedProgram zrf("zrf", args);
            ASSERT_TRUE(zrf.Started());
            bool working = false;
            // Looks about once a millisecond, up to 10000 times, so the wait is at least ten
            // seconds before it gives up.
            for (int waited = 0; waited < 10000 && !working; ++waited) {
                working = !Leftovers(folder.path()).empty();
                if (!working) usleep(1000);
            }
            // A clip can finish between two looks, its temporary file gone again, so only decode
            // must be seen at work.
            ASSERT_TRUE(working || !decode) << "no temporary file appeared " << zrf.Stderr();
            if (!working) continue;
            zrf.Signal(c.signal);
            const int code = zrf.Wait(20000);
            const auto names = folder.Names();
            // A finished output means the signal came too late. This has to come before the exit
            // code check, which would fail for a run that ended normally.
            if (names == std::vector<std::string>{"out.zrf"}) continue;  // done before it
            caught = true;
            // The shell's convention for death by signal: 130 for SIGINT, 143 for SIGTERM, 129 for
            // SIGHUP.
            EXPECT_EQ(code, 128 + c.signal) << zrf.Stderr();
            EXPECT_EQ(names, std::vector<std::string>()) << "the temporary file is removed";
        }
        // Without this, five attempts that all came too late would pass with nothing checked.
        EXPECT_TRUE(caught) << "the program always ended before the signal";
    }
}

}  // namespace
}  // namespace quorvan
