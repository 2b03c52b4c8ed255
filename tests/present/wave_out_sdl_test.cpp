// SPDX-License-Identifier: GPL-3.0-or-later
// The ring and flow control through the real SDL2 backend, on its dummy and disk drivers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "codec/g711.h"
#include "present/audio_decoder.h"
#include "present/wave_out.h"
#include "support/sdl_audio_test.h"

namespace quorvan {
namespace {

using Clock = std::chrono::steady_clock;

// One second of a 440 Hz tone as A-law at 16000 samples a second.
std::vector<uint8_t> OneSecondOfAlaw() {
    std::vector<uint8_t> codes(16000);
    for (size_t i = 0; i < codes.size(); ++i)
        codes[i] =
            LinearToAlaw(static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 16000.0)));
    return codes;
}

class WaveOutSdl : public fixtures::SdlAudioTest {
  protected:
    struct Played {
        uint32_t positionAtStart = 0, positionAtEnd = 0;
        std::vector<uint8_t> decoded;  // everything appended, in order
    };

    // Feeds the second of sound as a playback loop does: Flow once per pass, then retry the
    // unit until the ring takes it. Afterwards runs Flow until the device is held.
    Played Feed(WaveDevice& device, CWaveOut& wave) {
        Played result;
        CAudioDecoder decoder;
        const PcmFormat format = decoder.Setup(ZK_ALAW, 16000);
        EXPECT_EQ(wave.Open(format), 1);
        EXPECT_EQ(wave.Prime(), 1);
        wave.Flow();  // the first pass: nothing queued, the device is held at the start
        EXPECT_EQ(device.Position(result.positionAtStart), 1);

        const auto codes = OneSecondOfAlaw();
        uint8_t pcm[8192];
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        for (size_t at = 0; at < codes.size(); at += 320) {  // 20 ms units
            uint32_t length = 0;
            decoder.Decode(codes.data() + at, 320, pcm, sizeof pcm, length);
            result.decoded.insert(result.decoded.end(), pcm, pcm + length);
            wave.Flow();
            while (wave.Append(pcm, length) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (Clock::now() > deadline) {
                    ADD_FAILURE() << "the device stopped taking sound at " << at;
                    return result;
                }
            }
        }
        while (!wave.Paused() && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            wave.Flow();
        }
        EXPECT_TRUE(wave.Paused());
        EXPECT_EQ(device.Position(result.positionAtEnd), 1);
        return result;
    }
};

TEST_F(WaveOutSdl, ASecondOfAlawPlaysAboutASecondOfBytes) {
    auto device = CreateSdlWaveDevice();
    RecordingMessageSink sink;
    CWaveOut wave(device.get(), &sink);
    const auto start = Clock::now();
    const Played played = Feed(*device, wave);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_FALSE(wave.UsingStandIn());
    EXPECT_TRUE(sink.messages.empty());
    const uint32_t advance = played.positionAtEnd - played.positionAtStart;
    // 32000 bytes, less what was still below the restart margin when the sound ran out,
    // plus what the device took between two passes.
    EXPECT_GE(advance, 28000u);
    EXPECT_LE(advance, 40000u);
    RecordProperty("advance_bytes", static_cast<int>(advance));
    RecordProperty("elapsed_ms", static_cast<int>(seconds * 1000));
    std::printf("played %u bytes in %.0f ms\n", advance, seconds * 1000);
}

// Through the disk driver, what reaches the output is the appended sound, whole and in
// order: no stale ring content in between and nothing lost at the wraps.
TEST_F(WaveOutSdl, DiskDriverCapturesExactlyTheAppendedSound) {
    const std::string path =
        ::testing::TempDir() + "quorvan_waveout_capture_" + std::to_string(getpid()) + ".raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    Played played;
    {
        auto device = CreateSdlWaveDevice();
        RecordingMessageSink sink;
        CWaveOut wave(device.get(), &sink);
        played = Feed(*device, wave);
        EXPECT_TRUE(sink.messages.empty());
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    std::remove(path.c_str());
    // A-law never decodes to 0, so the zero samples are the device's silence (before the
    // start and while held); dropping them leaves what was played of the ring.
    std::vector<uint8_t> sound;
    for (size_t i = 0; i + 1 < file.size(); i += 2)
        if (file[i] || file[i + 1]) sound.insert(sound.end(), {file[i], file[i + 1]});
    // Flow holds the device while less than 1024 fresh bytes are ahead of it, so up to
    // that much of the end waits for sound that never comes; all else was played once.
    ASSERT_LE(sound.size(), played.decoded.size()) << "stale sound was played";
    ASSERT_GE(sound.size() + CWaveOut::kMargin, played.decoded.size())
        << "captured " << file.size() << " bytes";
    for (size_t i = 0; i < sound.size(); ++i)
        ASSERT_EQ(sound[i], played.decoded[i]) << "first difference at byte " << i;
}

}  // namespace
}  // namespace quorvan
