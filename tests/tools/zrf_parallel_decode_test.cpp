// SPDX-License-Identifier: GPL-3.0-or-later
// zrf decode on several threads: the --framecrc lines of a 16-camera recording, whatever
// the thread count, are those of one thread, in the same order, and their CRCs are those of
// the pictures the one-thread raw output writes. The recording has the cameras' pictures in
// irregular runs, two picture sizes and damaged pictures, so that a picture decoded over
// another moment's or another camera's buffer, or a line out of order, shows.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "support/playback_recordings.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using fixtures::Lines;
using fixtures::RunProgram;
using fixtures::TempFile;

class ZrfParallelDecode : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_file = new TempFile("sixteen-bursts.zrf");
        fixtures::CameraRecordingPlan plan;
        plan.picturesPerChannel = 12;
        plan.fullEvery = 6;
        plan.bursts = true;
        plan.seed = 11;
        plan.mixedHeights = true;
        plan.damagedEvery = 23;
        std::string reason;
        ASSERT_TRUE(fixtures::WriteCameraRecording(s_file->path(), plan, &reason)) << reason;
    }
    static void TearDownTestSuite() {
        delete s_file;
        s_file = nullptr;
    }
    static fixtures::CommandResult Decode(std::vector<std::string> options) {
        options.insert(options.begin(), {"decode", s_file->path()});
        return RunProgram("zrf", options);
    }
    static TempFile* s_file;
};
TempFile* ZrfParallelDecode::s_file = nullptr;

TEST_F(ZrfParallelDecode, EveryThreadCountGivesTheOneThreadLinesInOrder) {
    const auto one = Decode({"--framecrc", "--threads", "1"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    const std::vector<std::string> lines = Lines(one.out);
    ASSERT_GE(lines.size(), 150u);
    // The damaged pictures fail on one thread as on many, and are said to.
    ASSERT_NE(one.err.find("failed to decode"), std::string::npos) << one.err;

    // Each line's CRC is that of the picture the one-thread raw output holds at its place.
    const auto raw = Decode({"--yuv", "--threads", "1"});
    ASSERT_EQ(raw.exitCode, 0) << raw.err;
    size_t offset = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        unsigned long long index = 0, position = 0;
        int channel = 0;
        unsigned w = 0, h = 0, crc = 0;
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "%llu, %d, %u, %u, 0x%x, %llu", &index, &channel,
                              &w, &h, &crc, &position),
                  6)
            << lines[i];
        ASSERT_EQ(index, i);
        const size_t bytes = size_t(w) * h * 3 / 2;
        ASSERT_LE(offset + bytes, raw.out.size());
        EXPECT_EQ(crc, uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(raw.out.data() + offset),
                                      uInt(bytes))))
            << "picture " << i;
        offset += bytes;
    }
    EXPECT_EQ(offset, raw.out.size());

    struct Case {
        const char* threads;
        const char* channel;  // nullptr: every channel
    };
    const Case cases[] = {{"2", nullptr}, {"5", nullptr}, {"16", nullptr},
                          {"0", nullptr}, {"7", "9"},     {"3", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("--threads ") + c.threads +
                     (c.channel ? std::string(" --channel ") + c.channel : ""));
        std::vector<std::string> options{"--framecrc", "--threads", c.threads};
        std::vector<std::string> reference{"--framecrc", "--threads", "1"};
        if (c.channel) {
            options.insert(options.end(), {"--channel", c.channel});
            reference.insert(reference.end(), {"--channel", c.channel});
        }
        const auto expected = c.channel ? Decode(reference) : one;
        ASSERT_EQ(expected.exitCode, 0) << expected.err;
        // Repeated: a race shows now and then, not every time.
        for (int round = 0; round < 3; ++round) {
            const auto got = Decode(options);
            ASSERT_EQ(got.exitCode, 0) << got.err;
            ASSERT_EQ(got.out, expected.out);
            EXPECT_EQ(got.err, expected.err);
        }
    }
}

TEST_F(ZrfParallelDecode, NullCountsTheSamePicturesAndBadThreadCountsAreRefused) {
    auto count = [](const std::string& out) {
        unsigned long long n = 0;
        return std::sscanf(out.c_str(), "%llu pictures", &n) == 1 ? n : ~0ull;
    };
    const auto one = Decode({"--null", "--threads", "1"});
    const auto all = Decode({"--null"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    ASSERT_EQ(all.exitCode, 0) << all.err;
    EXPECT_EQ(count(one.out), count(all.out));
    EXPECT_EQ(count(one.out), Lines(Decode({"--framecrc"}).out).size());
    for (const char* bad : {"-1", "65", "x"}) {
        const auto refused = Decode({"--null", "--threads", bad});
        EXPECT_EQ(refused.exitCode, 2) << bad;
        EXPECT_NE(refused.err.find("thread"), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace quorvan
