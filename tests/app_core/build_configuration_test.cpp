// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/build_configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvan {
namespace {

// The overload without names takes the pair this build was set up with. By the tables in the next
// test, 6 is the video code of ZK_ZKC and 5 the audio code of ZK_ALAW, so a build set up with
// another pair fails here.
TEST(BuildConfiguration, ThisBuildIsZkcWithALaw) {
    RecordingMessageSink sink;
    const BuildConfiguration c = ResolveBuildConfiguration(sink);
    EXPECT_EQ(c.videoFormat, 6);
    EXPECT_EQ(c.audioFormat, 5);
    EXPECT_EQ(c.channelCount, 4);
    EXPECT_EQ(c.sampleRate, 16000);
    EXPECT_EQ(c.spare, 4);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(BuildConfiguration, NamesMapByTheTables) {
    // The order carries the expected codes: a video name's code is its index, an audio name's is
    // its index plus one. ZK_ZK4 therefore has code 0, which an unknown video name gives too; only
    // the message tells the two apart.
    const char* video[] = {"ZK_ZK4", "ZK_ZK9", "ZK_ZKN", "ZK_ZKT", "ZK_ZKT2", "ZK_ZKT3", "ZK_ZKC"};
    const char* audio[] = {"ZK_UPCM8", "ZK_SPCM8", "ZK_UPCM16", "ZK_SPCM16", "ZK_ALAW", "ZK_MLAW"};
    for (int i = 0; i < 7; ++i) {
        RecordingMessageSink sink;
        // The six audio names wrap round under seven video names: at i = 6, ZK_ZKC goes with
        // ZK_UPCM8 and the codes are 6 and 1.
        const BuildConfiguration c = ResolveBuildConfiguration(video[i], audio[i % 6], sink);
        EXPECT_EQ(c.videoFormat, i) << video[i];
        EXPECT_EQ(c.audioFormat, i % 6 + 1) << audio[i % 6];
        EXPECT_TRUE(sink.messages.empty());
    }
}

TEST(BuildConfiguration, AnUnknownNameIsReportedAndGivesZero) {
    const struct {
        const char* video;
        const char* audio;
        std::vector<std::string> texts;
        int videoCode, audioCode;
    } cases[] = {
        {"ZK_ZKX", "ZK_ALAW", {"Unkown Video Format"}, 0, 5},
        {"ZK_ZKC", "zk_alaw", {"Unkown Audio Format"}, 6, 0},
        {"", "", {"Unkown Video Format", "Unkown Audio Format"}, 0, 0},
    };
    for (const auto& c : cases) {
        RecordingMessageSink sink;
        const BuildConfiguration got = ResolveBuildConfiguration(c.video, c.audio, sink);
        EXPECT_EQ(got.videoFormat, c.videoCode) << c.video;
        EXPECT_EQ(got.audioFormat, c.audioCode) << c.audio;
        std::vector<std::string> texts;
        for (const UserMessage& m : sink.messages) texts.push_back(m.text);
        // Comparing the whole list also checks that video is reported before audio and that a good
        // name adds no message.
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(got.channelCount, 4);  // start-up goes on with the rest
    }
}

}  // namespace
}  // namespace quorvan
