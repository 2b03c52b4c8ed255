// SPDX-License-Identifier: GPL-3.0-or-later
// zrf seek and zrf info's stretches, run as a user runs them on disk images made in code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/block_format.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/synthetic_disk.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::DiskShape;
using fixtures::RunProgram;
using fixtures::SyntheticDisk;
using fixtures::TempFile;

// Runs the zrf program on generated disk images and compares its text and JSON output with what
// the SyntheticDisk behind the image gives. Each test fills a DiskShape, builds the disk, writes
// it to a temporary path and takes the expected block times from that same disk object. Two tests
// cover seek, two the stretch lists of info. TimeText writes times in the one form, such as
// 2010-03-15 16:23:28, that both the command line and the output use.
std::string TimeText(const FrameTime& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// One row of the seek table: the disk to build and the moment to look for. drive sets both the
// byte order of the image and the --drive option, so the two agree.
struct SeekCase {
    const char* name;
    int videoFormat;
    bool drive;
    uint64_t writePoint;    // 0: written from the start with a quarter unused
    int64_t offsetSeconds;  // from the oldest block's time
};

TEST(ZrfSeek, PrintsTheBlockItsTimeAndTheReads) {
    const SeekCase cases[] = {
        {"wrapped drive, inside", ZK_ZKC, true, 1234, 50},
        {"wrapped drive, before the first", ZK_ZKC, true, 1234, -3600},
        {"wrapped drive, at the newest", ZK_ZKC, true, 1234, 159},
        {"from the start, old style", ZK_ZK4, false, 0, 70},
        {"from the start, little-endian", ZK_ZKN, false, 0, 0},
    };
    for (const SeekCase& c : cases) {
        DiskShape shape;
        shape.videoFormat = c.videoFormat;
        shape.byteSwapped = c.drive;
        shape.blocks = 4000;
        shape.recorded = c.writePoint ? 4000 : 3000;
        shape.writePoint = c.writePoint;
        SyntheticDisk disk(shape);
        TempFile file("seek.img", disk.Bytes());
        const int64_t seconds = shape.startSeconds + c.offsetSeconds;
        const fixtures::ExpectedSeek want = disk.Expected(seconds);
        ASSERT_TRUE(want.found) << c.name;
        // The printed time is that of the block found, not the time asked for: a search an hour
        // before the oldest block still has to find a block, with its own later time.
        const std::string wantTime = TimeText(disk.TimeOfSeconds(disk.SecondsOf(want.block)));

        std::vector<std::string> args{"seek", file.path(), TimeText(disk.TimeOfSeconds(seconds)),
                                      "--format", std::to_string(c.videoFormat)};
        if (c.drive) args.push_back("--drive");
        auto text = RunProgram("zrf", args);
        ASSERT_EQ(text.exitCode, 0) << c.name << ": " << text.err;
        const auto lines = fixtures::Lines(text.out);
        ASSERT_EQ(lines.size(), 3u) << text.out;
        EXPECT_EQ(lines[0], "block         " + std::to_string(want.block)) << c.name;
        EXPECT_EQ(lines[1], "time          " + wantTime) << c.name;
        EXPECT_EQ(lines[2].rfind("reads         ", 0), 0u) << lines[2];
        // The label is padded to 14 characters, five letters and nine spaces, and the number
        // follows it.
        const int reads = std::stoi(lines[2].substr(14));
        EXPECT_GT(reads, 0) << c.name;
        // The limit fails a search that walks the blocks one by one: halving 4000 blocks takes
        // about 12 steps, a scan can take thousands of reads.
        EXPECT_LT(reads, 64) << c.name;

        // The JSON run repeats the same search and must report the same number of reads, so the
        // count has to be repeatable.
        args.push_back("--json");
        auto json = RunProgram("zrf", args);
        ASSERT_EQ(json.exitCode, 0) << c.name << ": " << json.err;
        EXPECT_EQ(json.out, "{\"block\":" + std::to_string(want.block) + ",\"time\":\"" + wantTime +
                                "\",\"reads\":" + std::to_string(reads) + "}\n")
            << c.name;
    }
}

// Exit code 1 goes with a well-formed request that cannot be met, 2 with a command line that is
// wrong in itself. Each row must also leave stdout empty, so a caller reading it gets no partial
// result.
TEST(ZrfSeek, FailsAfterTheLastBlockAndOnBadUsage) {
    DiskShape shape;
    shape.blocks = 2000;
    shape.recorded = 1500;
    SyntheticDisk disk(shape);
    TempFile file("seek-errors.zrf", disk.Bytes());
    // This must lie past the last of the 1500 recorded blocks, so the 61 seconds depend on how
    // DiskShape spaces block times; change the count and the offset together.
    const std::string after = TimeText(disk.TimeOfSeconds(shape.startSeconds + 61));
    const std::string inside = TimeText(disk.TimeOfSeconds(shape.startSeconds + 10));
    const std::string missing = testing::TempDir() + "/no-such.zrf";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string stderrText;
    };
    const Case cases[] = {
        {{"seek", file.path(), after}, 1, after + " is after the last recorded block"},
        {{"seek", file.path(), after, "--json"}, 1, "is after the last recorded block"},
        {{"seek", missing, inside}, 1, "zrf: " + missing + ": Open Error (No such file"},
        {{"seek", file.path(), "2026-02-30 10:00:00"}, 2, "bad time '2026-02-30 10:00:00'"},
        {{"seek", file.path(), "yesterday"}, 2, "bad time 'yesterday'"},
        {{"seek", file.path()}, 2, "no time given"},
        {{"seek"}, 2, "no recording given"},
        {{"seek", file.path(), inside, "extra"}, 2, "one recording at a time"},
        {{"seek", file.path(), inside, "--format", "9"}, 2, "unknown video format"},
        {{"seek", file.path(), inside, "--fast"}, 2, "unknown option '--fast'"},
    };
    for (const Case& c : cases) {
        auto result = RunProgram("zrf", c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back() << ": " << result.err;
        EXPECT_NE(result.err.find(c.stderrText), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

// A disk image written from its start, a damaged stretch in the middle and the rest unused:
// zrf info lists two recorded stretches and two gaps, exactly, since every block is sampled.
TEST(ZrfInfo, ListsRecordedStretchesAndGaps) {
    // Blocks 1000 to 1199 stay unused and 400 to 499 fail, which makes the 300 failed blocks
    // checked at the end: 200 plus 100.
    DiskShape shape;
    shape.blocks = 1200;
    shape.recorded = 1000;
    shape.byteSwapped = true;
    for (uint64_t b = 400; b < 500; ++b) shape.failing.insert(b);
    SyntheticDisk disk(shape);
    TempFile file("stretches.img", disk.Bytes());
    auto timeOf = [&](uint64_t block) {
        return TimeText(disk.TimeOfSeconds(disk.SecondsOf(block)));
    };

    auto text = RunProgram("zrf", {"info", file.path(), "--drive"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // One unbroken string, so a match also proves the order of the stretches and that nothing is
    // printed between them.
    const std::string wantText =
        "stretches     sampled at 1200 of 1200 blocks\n"
        "  recorded    blocks 0-399  " +
        timeOf(0) + " - " + timeOf(399) +
        "\n  gap         blocks 400-499\n"
        "  recorded    blocks 500-999  " +
        timeOf(500) + " - " + timeOf(999) + "\n  gap         blocks 1000-1199\n";
    EXPECT_NE(text.out.find(wantText), std::string::npos) << text.out;

    auto json = RunProgram("zrf", {"info", file.path(), "--drive", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The string ends with the closing brace and newline of the whole object, so these lists have
    // to be the last fields printed.
    const std::string wantJson =
        ",\"timeline_samples\":1200,\"recorded\":[{\"first_block\":0,\"last_block\":399,"
        "\"first_time\":\"" +
        timeOf(0) + "\",\"last_time\":\"" + timeOf(399) +
        "\"},{\"first_block\":500,\"last_block\":999,\"first_time\":\"" + timeOf(500) +
        "\",\"last_time\":\"" + timeOf(999) +
        "\"}],\"gaps\":[{\"first_block\":400,\"last_block\":499},{\"first_block\":1000,"
        "\"last_block\":1199}]}\n";
    EXPECT_NE(json.out.find(wantJson), std::string::npos) << json.out;
    // The fields from the pass over the units are still there.
    EXPECT_NE(json.out.find("\"failed_blocks\":300,"), std::string::npos) << json.out;
}

// --quick on a sparse 2 TiB image of three stretches apart, the smallest of 1819 blocks near
// the end: each stretch exact, the first and last time those of its ends, from a few reads.
TEST(ZrfInfo, QuickFindsEveryStretchOfASparseImage) {
    DiskShape shape;
    shape.blocks = (uint64_t{2} << 40) / kBlockSize;
    const uint64_t n = shape.blocks;
    shape.recorded = n - 5000;
    shape.byteSwapped = true;
    // Each pair is a first unused block and the block after the last unused one. What stays
    // recorded is 0 to 4095, then 3000 blocks from n / 10 * 4, then the 1819 blocks from n - 6819
    // to n - 5001.
    shape.unused = {{4096, n / 10 * 4}, {n / 10 * 4 + 3000, n - 5000 - 1819}};
    SyntheticDisk disk(shape);
    fixtures::TempFolder folder;
    const std::string path = folder / "disk.img";
    ASSERT_TRUE(disk.WriteSparseImage(path));
    auto timeOf = [&](uint64_t block) {
        return TimeText(disk.TimeOfSeconds(disk.SecondsOf(block)));
    };

    auto json = RunProgram("zrf", {"info", path, "--drive", "--quick", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    std::string recorded = ",\"recorded\":[";
    for (const fixtures::RecordedRun& run : disk.RecordedRuns()) {
        // The text ends in [ before the first run and in } after each one, so a comma goes only
        // between runs.
        if (recorded.back() == '}') recorded += ",";
        recorded += "{\"first_block\":" + std::to_string(run.first) +
                    ",\"last_block\":" + std::to_string(run.end - 1) + ",\"first_time\":\"" +
                    timeOf(run.first) + "\",\"last_time\":\"" + timeOf(run.end - 1) + "\"}";
    }
    // With the brackets at both ends, an extra or missing stretch breaks the match.
    recorded += "]";
    EXPECT_NE(json.out.find(recorded), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"quick\":true"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"first_time\":\"" + timeOf(0) + "\""), std::string::npos);
    // The trailing span ties the match to the summary field, because last_time inside a stretch is
    // followed by a closing brace.
    EXPECT_NE(json.out.find("\"last_time\":\"" + timeOf(n - 5001) + "\",\"span"), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"size\":" + std::to_string(n * kBlockSize) + ","), std::string::npos);

    auto text = RunProgram("zrf", {"info", path, "--drive", "--quick"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The text run is checked for the smallest stretch, the one a coarse search would most easily
    // step over.
    const std::string wantText = "  recorded    blocks " + std::to_string(n - 5000 - 1819) + "-" +
                                 std::to_string(n - 5001) + "  " + timeOf(n - 5000 - 1819) + " - " +
                                 timeOf(n - 5001) + "\n";
    EXPECT_NE(text.out.find(wantText), std::string::npos) << text.out;
}

}  // namespace
}  // namespace quorvan
