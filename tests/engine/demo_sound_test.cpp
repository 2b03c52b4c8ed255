// SPDX-License-Identifier: GPL-3.0-or-later
// The demo's sound played by the engine through SDL's disk driver: once it has begun, what
// the device puts out is the recording's sound, without a gap and without a byte lost.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/player_engine.h"
#include "engine/video_display.h"
#include "frame/frame_model.h"
#include "media/record_reader.h"
#include "platform/message_sink.h"
#include "present/audio_decoder.h"
#include "support/sdl_audio_test.h"
#include "support/wait.h"

namespace quorvan {
namespace {

std::string DemoPath() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

// The decoded sound of audio channel 0, the one a four-camera view plays, from the start.
std::vector<uint8_t> DemoChannelZeroSound(size_t atLeast) {
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    std::vector<uint8_t> sound;
    if (!reader.Open(DemoPath(), 0)) return sound;
    CAudioDecoder decoder;
    decoder.Setup(ZK_ALAW, 16000);
    std::vector<uint8_t> unit(kMaxVideoUnit), pcm(2 * kMaxVideoUnit);
    while (sound.size() < atLeast) {
        const uint64_t before = reader.Position();
        const uint32_t n = reader.ReadNext(unit.data());
        if (n == 0 && reader.Position() <= before) break;
        if (n == 0 || !reader.Audio() || reader.Channel() != 0) continue;
        uint32_t length = 0;
        decoder.Decode(unit.data(), n, pcm.data(), uint32_t(pcm.size()), length);
        sound.insert(sound.end(), pcm.begin(), pcm.begin() + length);
    }
    return sound;
}

class DemoSound : public fixtures::SdlAudioTest {};

TEST_F(DemoSound, TheDiskDriverGetsTheSoundWithoutAGapFromItsStart) {
    ASSERT_TRUE(std::ifstream(DemoPath()).good())
        << DemoPath() << " is missing: build demo_recording";
    const std::string path =
        ::testing::TempDir() + "quorvan_demo_sound_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    constexpr uint32_t kPlayedBytes = 48000;  // 1.5 s at 32000 bytes a second
    {
        std::unique_ptr<WaveDevice> device = CreateSdlWaveDevice();
        RecordingMessageSink messages;
        EngineParts parts;
        parts.display = std::make_unique<NullVideoDisplay>();
        parts.waveDevice = device.get();
        parts.messages = &messages;
        CPlayerEngine engine(std::move(parts));
        engine.Configure(nullptr, DisplayRect{0, 0, 640, 448}, ZK_ZKC, ZK_ALAW, 4, 16000, 0);
        ASSERT_EQ(engine.SetMode(kModePlayer, -1), 1);
        engine.SetVolume(0xFFFF);
        engine.SetSpeed(1);
        ASSERT_EQ(engine.OpenRecording(DemoPath(), 0), 1);
        uint32_t position = 0;
        EXPECT_TRUE(fixtures::WaitUntil(
            [&] { return device->Position(position) && position >= kPlayedBytes; }, 30000))
            << "the device played " << position << " bytes";
        engine.CloseRecording();
        EXPECT_TRUE(messages.messages.empty());
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());

    // A-law never decodes to 0: zero samples are the device's own silence, before the sound
    // and after it was stopped, and must not appear in between.
    auto silent = [&](size_t i) { return file[i] == 0 && file[i + 1] == 0; };
    size_t first = 0, end = file.size() & ~size_t{1};
    while (first < end && silent(first)) first += 2;
    while (end > first && silent(end - 2)) end -= 2;
    ASSERT_GE(end - first, size_t{kPlayedBytes} / 2) << "captured " << file.size() << " bytes";
    for (size_t i = first; i < end; i += 2)
        ASSERT_FALSE(silent(i)) << "silence " << (i - first) / 2 << " samples into the sound";
    const std::vector<uint8_t> sound = DemoChannelZeroSound(end - first);
    ASSERT_GE(sound.size(), end - first);
    for (size_t i = first; i < end; ++i)
        ASSERT_EQ(file[i], sound[i - first]) << "first difference at byte " << i - first;
}

}  // namespace
}  // namespace quorvan
