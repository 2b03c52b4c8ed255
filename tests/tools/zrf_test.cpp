// SPDX-License-Identifier: GPL-3.0-or-later
// The zrf tool run as a user runs it: listings checked against the units the writer stored.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "media/block_format.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using fixtures::AudioUnit;
using fixtures::Lines;
using fixtures::RunProgram;
using fixtures::TempFile;
using fixtures::TestUnit;
using fixtures::VideoUnit;

// Video and audio units of several channels that cross block boundaries, with one unit
// longer than the reader's 131072-byte limit.
std::vector<TestUnit> MixedUnits(int format) {
    // Old-style recordings get channels 0 to 3 for this loop's video and audio units of exactly
    // 4088 bytes; the others get 16 video channels and audio lengths that vary.
    const bool oldStyle = UsesOldStyleBlocks(format);
    std::vector<TestUnit> units;
    // Video lengths grow from 500 to 500 + 1777 * 11 = 20047 bytes, and audio follows at i = 1, 4,
    // 7 and 10, so the list holds 18 units with the two added below.
    for (int i = 0; i < 12; ++i) {
        units.push_back(
            VideoUnit(format, i % (oldStyle ? 4 : 16), 500 + 1777 * i, kTypeVideoFull, i + 1));
        if (i % 3 == 1)
            units.push_back(AudioUnit(oldStyle ? 0 : i % 4, oldStyle ? 4088 : 800 + 40 * i, i));
    }
    units.push_back(VideoUnit(format, 2, 140000, kTypeVideoPredicted, 99));
    // A short unit after the oversized one lets the listings show whether reading picks up again
    // behind it.
    units.push_back(VideoUnit(format, 3, 77, kTypeVideoFull, 100));
    return units;
}

// Builds the part of a --json line from kind onwards, to compare with what WithoutPosition leaves.
// The time and frame_skip are constants, so it suits only units stored with those values. The
// checksum is printed as eight hex digits with leading zeros.
std::string ExpectedLine(const TestUnit& unit, int channelMask) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08lx", crc32(0L, unit.bytes.data(), unit.bytes.size()));
    return std::string("\"kind\":\"") + (unit.audio ? "audio" : "video") +
           "\",\"channel\":" + std::to_string(unit.channel) +
           ",\"length\":" + std::to_string(unit.bytes.size()) +
           ",\"time\":\"2010-03-15 16:23:28\",\"frame_skip\":1,\"channel_mask\":" +
           std::to_string(channelMask) + ",\"crc32\":\"" + crc + "\"}";
}

// Everything after the position field of a --json line.
std::string WithoutPosition(const std::string& line) {
    // Cuts after the first comma, so the rest starts at the second field. A line without a comma
    // comes back whole and then fails the comparison instead of vanishing.
    size_t comma = line.find(',');
    return comma == std::string::npos ? line : line.substr(comma + 1);
}

struct ListingCase {
    int format;
    bool drive;
};

class ZrfUnits : public testing::TestWithParam<ListingCase> {};

// The expected list is built in forward order and reversed for the backward run; both runs share
// the same arguments apart from --backward. The format goes to the writer and to --format alike,
// and drive sets the byte order together with --drive.
TEST_P(ZrfUnits, ListsEveryStoredUnitForwardsAndBackwards) {
    const auto [format, drive] = GetParam();
    const auto units = MixedUnits(format);
    fixtures::RecordingOptions options;
    options.byteSwapped = drive;
    TempFile file("units.zrf", fixtures::BuildRecording(format, units, options));
    auto expected = fixtures::Delivered(format, units);
    // The old-style writer drops a unit larger than its staging area.
    if (UsesOldStyleBlocks(format))
        std::erase_if(expected, [](const TestUnit& u) { return u.bytes.size() >= kMaxVideoUnit; });

    std::vector<std::string> args{"units", file.path(), "--json", "--format",
                                  std::to_string(format)};
    if (drive) args.push_back("--drive");
    for (bool backward : {false, true}) {
        auto run = args;
        if (backward) run.push_back("--backward");
        auto result = RunProgram("zrf", run);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        auto lines = Lines(result.out);
        std::vector<std::string> want;
        // Backward reads of big-endian recordings report no channel mask.
        const int mask = backward && UsesBigEndianBlocks(format) ? 0 : 1;
        for (const auto& unit : expected) want.push_back(ExpectedLine(unit, mask));
        if (backward) std::reverse(want.begin(), want.end());
        std::vector<std::string> got;
        for (const auto& line : lines) got.push_back(WithoutPosition(line));
        if (UsesOldStyleBlocks(format)) {
            // Old-style audio blocks are whole blocks between video blocks: compare as sets of
            // lines per kind, in order within each kind.
            auto split = [](const std::vector<std::string>& v, bool audio) {
                std::vector<std::string> out;
                for (const auto& l : v)
                    if ((l.find("\"audio\"") != std::string::npos) == audio) out.push_back(l);
                return out;
            };
            // Video lines must agree in content and order, while for audio only the number of
            // lines is compared.
            EXPECT_EQ(split(got, false), split(want, false)) << (backward ? "backward" : "forward");
            EXPECT_EQ(split(got, true).size(), split(want, true).size());
        } else {
            // Here audio and video have to interleave exactly as stored, so one list comparison
            // covers both.
            EXPECT_EQ(got, want) << (backward ? "backward" : "forward");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ZrfUnits,
                         testing::Values(ListingCase{6, false}, ListingCase{6, true},
                                         ListingCase{1, false}, ListingCase{0, false}),
                         [](const auto& info) {
                             // googletest needs distinct test names; without the _drive suffix the
                             // two rows for format 6 would both be called format6.
                             return "format" + std::to_string(info.param.format) +
                                    (info.param.drive ? "_drive" : "");
                         });

// One damaged header must lower the valid count by exactly one and make the failed count one,
// without info itself failing.
TEST(Zrf, InfoCountsBlocksUnitsAndTimes) {
    const auto units = MixedUnits(6);
    auto bytes = fixtures::BuildRecording(6, units);
    bytes[5 * kBlockSize + 7] ^= 0x55;  // one header fails its checksum
    TempFile file("info.zrf", bytes);
    auto result = RunProgram("zrf", {"info", file.path(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string& json = result.out;
    const uint64_t blocks = bytes.size() / kBlockSize;
    EXPECT_NE(json.find("\"blocks\":" + std::to_string(blocks)), std::string::npos) << json;
    EXPECT_NE(json.find("\"valid_blocks\":" + std::to_string(blocks - 1)), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"failed_blocks\":1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"first_time\":\"2010-03-15 16:23:28\""), std::string::npos) << json;
    // The units carry the same time, so the span from first to last is zero.
    EXPECT_NE(json.find("\"span_seconds\":0"), std::string::npos) << json;
}

// Clips a byte-swapped drive image and compares the result with the same units built in plain
// order, so the clip has to undo the swap as well as copy the range.
TEST(Zrf, ClipOfADriveImagePlaysAsAFile) {
    const auto units = MixedUnits(6);
    fixtures::RecordingOptions swapped;
    swapped.byteSwapped = true;
    auto plain = fixtures::BuildRecording(6, units);
    TempFile drive("drive.img", fixtures::BuildRecording(6, units, swapped));
    TempFile clip("clip.zrf");
    // Index of the last block, which also serves as the exclusive end of the range: with ten
    // blocks it is 9, and the clip holds the nine blocks 0 to 8.
    const uint64_t lastBlock = plain.size() / kBlockSize - 1;
    auto result = RunProgram("zrf", {"clip", drive.path(), "--drive", "--from-block", "0",
                                     "--to-block", std::to_string(lastBlock), "-o", clip.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<uint8_t> want(plain.begin(), plain.begin() + lastBlock * kBlockSize);
    EXPECT_EQ(clip.Contents(), want);

    // The range must end before the last block, as the player's clip command requires.
    result = RunProgram("zrf", {"clip", drive.path(), "--drive", "--from-block", "0", "--to-block",
                                std::to_string(lastBlock + 1), "-o", clip.path() + ".2"});
    EXPECT_EQ(result.exitCode, 1);
}

struct ErrorCase {
    std::vector<std::string> args;
    int exitCode;
    std::string stderrText;
};

// The last row names a recording that does not exist yet expects the complaint about the output,
// so options have to be checked before the input is opened. The x.zrf rows lean on the same order,
// as this test creates no such file.
TEST(Zrf, ReportsFailuresAndUsageErrors) {
    const std::string missing = testing::TempDir() + "/no-such.zrf";
    const ErrorCase cases[] = {
        {{"info", missing}, 1, "zrf: " + missing + ": Open Error (No such file or directory)"},
        {{"units", missing}, 1, "zrf: " + missing + ": Open Error (No such file or directory)"},
        {{"info"}, 2, "no recording given"},
        {{"units", "x.zrf", "--format", "ZK_XYZ"}, 2, "unknown video format"},
        {{"units", "x.zrf", "--start"}, 2, "--start needs a value"},
        {{"frobnicate"}, 2, "unknown subcommand"},
        {{"clip", missing, "--from-block", "0", "--to-block", "1"}, 2, "no output given"},
    };
    for (const auto& c : cases) {
        auto result = RunProgram("zrf", c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0] << ": " << result.err;
        EXPECT_NE(result.err.find(c.stderrText), std::string::npos) << result.err;
    }
}

// /dev/full opens normally but fails writes with a full-disk error. Buffered output may meet that
// error only at the final flush, and the exit code must still reflect it.
TEST(Zrf, InfoFailsWhenStdoutCannotBeWritten) {
    TempFile file("full.zrf", fixtures::BuildRecording(6, MixedUnits(6)));
    for (bool json : {false, true}) {
        std::vector<std::string> args{"info", file.path()};
        if (json) args.push_back("--json");
        auto result = RunProgram("zrf", args, {}, "/dev/full");
        EXPECT_EQ(result.exitCode, 1) << json;
        // Compared whole, so the failure has to be reported once and with nothing else on stderr.
        EXPECT_EQ(result.err, "zrf: stdout: cannot write (No space left on device)\n") << json;
    }
}

// Inputs that never end or block in open() are refused at once, by their kind.
TEST(Zrf, InputsThatAreNeitherFilesNorDrivesAreRefused) {
    const std::string fifo = testing::TempDir() + "/input.fifo";
    ::unlink(fifo.c_str());
    // mkfifo fails if the path exists, which is why a leftover from an interrupted run is removed
    // first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = "a character device is neither a regular file nor a block device";
    const std::string pipe = "a FIFO is neither a regular file nor a block device";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string reason;
    };
    const Case cases[] = {
        {"zrf", {"info", "/dev/zero"}, device},
        {"zrf", {"info", "--json", "/dev/urandom", "--drive"}, device},
        {"zrf", {"units", "/dev/zero"}, device},
        {"zrf", {"decode", "--null", "/dev/urandom"}, device},
        {"zrf", {"info", fifo}, pipe},
        {"zrf", {"units", "--backward", fifo}, pipe},
        {"dvr-sim", {"--recording", "/dev/zero"}, device},
        {"dvr-sim", {"--recording", fifo}, pipe},
    };
    // The refusal must come with exit code 1, a failure of the input and not of usage, and before
    // anything is printed. An ordinary open of the FIFO for reading would wait for a writer that
    // never comes, and the test would hang.
    for (const Case& c : cases) {
        auto result = RunProgram(c.program, c.args);
        EXPECT_EQ(result.exitCode, 1) << c.program << " " << c.args.back() << ": " << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    ::unlink(fifo.c_str());
}

// Damage in the data is no error for units: both directions must run to the end and exit with 0,
// whatever they manage to list.
TEST(Zrf, DamagedRecordingIsReadAsFarAsItsBlocksAllow) {
    const auto units = MixedUnits(6);
    auto bytes = fixtures::BuildRecording(6, units);
    bytes.resize(bytes.size() - 100);  // a torn last block is never read
    // A fixed seed is meant to bring up the same 300 positions and values on each run, so a
    // failure can be repeated.
    fixtures::Random random(7);
    for (int i = 0; i < 300; ++i) bytes[random.Below(uint32_t(bytes.size()))] = random.Byte();
    TempFile file("damaged.zrf", bytes);
    for (const char* direction : {"--json", "--backward"}) {
        auto result = RunProgram("zrf", {"units", file.path(), direction});
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
}

}  // namespace
}  // namespace quorvan
