// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The media formats this program is built for, by name, and what start-up hands the engine.

#include <string_view>

#include "frame/frame_model.h"
#include "platform/message_sink.h"

namespace quorvan {

constexpr std::string_view kBuildVideoFormatName = "ZK_ZKC";
constexpr std::string_view kBuildAudioFormatName = "ZK_ALAW";
constexpr int kBuildSpare = 4;
static_assert(VideoFormatFromName(kBuildVideoFormatName) == kConfiguredVideoFormat);
static_assert(AudioFormatFromName(kBuildAudioFormatName) == kConfiguredAudioFormat);

// The arguments of the engine's Configure after the window and the video area.
struct BuildConfiguration {
    int videoFormat = 0;
    int audioFormat = 0;
    int channelCount = kConfiguredChannelCount;
    int sampleRate = kConfiguredSampleRate;
    int spare = kBuildSpare;
};

// Maps the names by the format tables. A name outside them is reported to sink with
// "Unkown Video Format" or "Unkown Audio Format" and gives the code 0; start-up goes on.
BuildConfiguration ResolveBuildConfiguration(std::string_view videoFormatName,
                                             std::string_view audioFormatName, MessageSink& sink);
// The same for the names this program is built with.
BuildConfiguration ResolveBuildConfiguration(MessageSink& sink);

}  // namespace quorvan
