// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wave_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/sdl_audio_test.h"

namespace quorvan {
namespace {

using Clock = std::chrono::steady_clock;

// The derived fields follow from the arguments: 16 bits, 44100 and 2 channels give a blockAlign of
// 4 and 176400 bytes a second. formatTag keeps its default, which the playable cases depend on.
PcmFormat Pcm(uint16_t bits, uint32_t rate, uint16_t channels = 1) {
    PcmFormat f;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

TEST(PcmFormat, PlayableFormats) {
    PcmFormat wrongTag = Pcm(16, 16000);
    wrongTag.formatTag = 3;
    PcmFormat wrongAlign = Pcm(16, 16000);
    wrongAlign.blockAlign = 1;
    PcmFormat wrongRate = Pcm(16, 16000);
    wrongRate.avgBytesPerSec = 16000;
    // Each unplayable row has one thing wrong. The 24-bit row is consistent in itself (blockAlign
    // 3, 48000 bytes a second), so only its sample size can get it refused; wrongAlign claims 1
    // byte where 2 are due, and wrongRate claims 16000 where 32000 are due.
    const struct {
        PcmFormat format;
        bool playable;
    } cases[] = {
        {Pcm(16, 16000), true},  {Pcm(8, 8000), true}, {Pcm(16, 44100, 2), true},
        {Pcm(24, 16000), false}, {Pcm(16, 0), false},  {Pcm(8, 8000, 0), false},
        {wrongTag, false},       {wrongAlign, false},  {wrongRate, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(IsPlayablePcm(cases[i].format), cases[i].playable) << "case " << i;
}

TEST(TestWaveDevice, FollowsTheDeviceLifecycle) {
    TestWaveDevice device;
    // Starts at 99 so that the 0 read after Open must have been written by Position.
    uint32_t position = 99;
    EXPECT_EQ(device.Position(position), 0);  // not open
    // A refused Open leaves the device closed but still usable: the next Open on the same object
    // succeeds.
    EXPECT_EQ(device.Open(Pcm(24, 16000)), 0);
    EXPECT_FALSE(device.IsOpen());
    ASSERT_EQ(device.Open(Pcm(16, 16000)), 1);
    ASSERT_EQ(device.Position(position), 1);
    EXPECT_EQ(position, 0u);

    std::vector<uint8_t> ring(8192);
    EXPECT_EQ(device.Submit(), 0);                    // nothing prepared
    EXPECT_EQ(device.Prepare(ring.data(), 8191), 0);  // half a sample
    EXPECT_EQ(device.Prepare(nullptr, 8192), 0);
    ASSERT_EQ(device.Prepare(ring.data(), 8192), 1);
    EXPECT_FALSE(device.IsPlaying());
    ASSERT_EQ(device.Submit(), 1);
    EXPECT_TRUE(device.IsPlaying());
    EXPECT_EQ(device.Buffer(), ring.data());
    EXPECT_EQ(device.BufferSize(), 8192u);
    // Pausing ends IsPlaying but not IsLooping, so Restart can go on without another Prepare or
    // Submit.
    ASSERT_EQ(device.Pause(), 1);
    EXPECT_FALSE(device.IsPlaying());
    EXPECT_TRUE(device.IsLooping());
    ASSERT_EQ(device.Restart(), 1);
    EXPECT_TRUE(device.IsPlaying());

    // SetPosition is absolute and Advance adds to it: 1000 + 24 = 1024.
    device.SetPosition(1000);
    device.Advance(24);
    device.Position(position);
    EXPECT_EQ(position, 1024u);
    ASSERT_EQ(device.SetVolume(0x12341234), 1);
    EXPECT_EQ(device.Volume(), 0x12341234u);

    device.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.IsPlaying());
    EXPECT_EQ(device.Pause(), 0);
    // Reopening starts at position 0 and keeps the volume, like a mixer setting.
    ASSERT_EQ(device.Open(Pcm(8, 8000)), 1);
    device.Position(position);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(device.Volume(), 0x12341234u);
    EXPECT_EQ(device.Format(), Pcm(8, 8000));
}

TEST(TestWaveDevice, FailsAndCountsOnRequest) {
    TestWaveDevice device;
    std::vector<uint8_t> ring(8192);
    ASSERT_EQ(device.Open(Pcm(16, 16000)), 1);
    TestWaveDevice::Failures fail;
    fail.prepare = fail.position = fail.pause = true;
    // Set after Open, with only three calls told to fail; Restart still answers 1 below.
    device.SetFailures(fail);
    uint32_t position = 0;
    EXPECT_EQ(device.Prepare(ring.data(), 8192), 0);
    EXPECT_EQ(device.Position(position), 0);
    EXPECT_EQ(device.Pause(), 0);
    // A failed Pause must not leave the device marked as paused.
    EXPECT_FALSE(device.IsPaused());
    EXPECT_EQ(device.Restart(), 1);
    device.SetFailures({});
    EXPECT_EQ(device.Prepare(ring.data(), 8192), 1);
    const TestWaveDevice::Counts calls = device.Calls();
    EXPECT_EQ(calls.open, 1);
    // Refused calls count too: one failed Prepare and one good one make 2.
    EXPECT_EQ(calls.prepare, 2);
    EXPECT_EQ(calls.position, 1);
    EXPECT_EQ(calls.pause, 1);
    EXPECT_EQ(calls.restart, 1);
    EXPECT_EQ(calls.submit, 0);
}

// Uses EXPECT because gtest's fatal assertions need a function returning void. A failed read is
// reported and the caller carries on.
uint32_t PositionOf(WaveDevice& device) {
    uint32_t position = 0;
    EXPECT_EQ(device.Position(position), 1);
    return position;
}

TEST(NullWaveDevice, PlaysInRealTimeOnlyWhileRunning) {
    NullWaveDevice device;
    std::vector<uint8_t> ring(8192);
    ASSERT_EQ(device.Open(Pcm(16, 16000)), 1);
    ASSERT_EQ(device.Prepare(ring.data(), 8192), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(PositionOf(device), 0u);  // not submitted: nothing plays

    // The clock is read before Submit and again after Pause, so `seconds` covers at least the
    // whole playing time. That keeps the upper bound valid on a busy machine: 0.105 s allows 3360
    // bytes, plus one sample for rounding.
    const auto start = Clock::now();
    ASSERT_EQ(device.Submit(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(device.Pause(), 1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint32_t paused = PositionOf(device);
    EXPECT_EQ(paused % 2, 0u);  // whole 16-bit samples
    EXPECT_GE(paused, 3200u);   // at least 100 ms at 32000 bytes a second
    EXPECT_LE(paused, static_cast<uint32_t>(seconds * 32000) + 2);

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(PositionOf(device), paused);  // pause holds the position
    ASSERT_EQ(device.Restart(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // 20 ms at 32000 bytes a second is 640 bytes. There is no upper bound, since a sleep may run
    // long.
    EXPECT_GE(PositionOf(device), paused + 640);

    device.Close();
    ASSERT_EQ(device.Open(Pcm(16, 16000)), 1);
    EXPECT_EQ(PositionOf(device), 0u);
}

// The SDL backend, on SDL's dummy driver unless the environment picks another.
class SdlWaveDevice : public fixtures::SdlAudioTest {
  protected:
    // Polls every 5 ms and gives up after 10 seconds, so a device that stands still fails the test
    // instead of hanging it.
    static bool WaitForPosition(WaveDevice& device, uint32_t atLeast) {
        const auto start = Clock::now();
        while (PositionOf(device) < atLeast) {
            if (Clock::now() - start > std::chrono::seconds(10)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Plays `ring` through the disk driver until `bytes` have been played; returns the file.
    std::vector<uint8_t> CaptureWithDiskDriver(std::vector<uint8_t>& ring, const PcmFormat& format,
                                               uint32_t volume, uint32_t bytes) {
        // ctest runs tests side by side: one file per process.
        const std::string path =
            ::testing::TempDir() + "quorvan_wave_capture_" + std::to_string(getpid()) + ".raw";
        // SDL takes its driver and output file from the environment, so both must be set before
        // the device is created and opened.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        auto device = CreateSdlWaveDevice();
        EXPECT_EQ(device->Open(format), 1) << device->LastError();
        // EXPECT does not end the function, so a failed Open has to leave here. The empty result
        // then fails the callers' own checks.
        if (!device->IsOpen()) return {};
        EXPECT_EQ(device->SetVolume(volume), 1);
        EXPECT_EQ(device->Prepare(ring.data(), static_cast<uint32_t>(ring.size())), 1);
        EXPECT_EQ(device->Submit(), 1);
        EXPECT_TRUE(WaitForPosition(*device, bytes));
        // Closing comes before reading, so the device is no longer writing to the file.
        device->Close();
        std::ifstream in(path, std::ios::binary);
        // The empty braces stand for the end-of-stream iterator: the whole file is read.
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        std::remove(path.c_str());
        return data;
    }
};

TEST_F(SdlWaveDevice, PositionMovesOnlyWhileLoopingAndNotPaused) {
    auto device = CreateSdlWaveDevice();
    uint32_t position = 0;
    EXPECT_EQ(device->Position(position), 0);
    ASSERT_EQ(device->Open(Pcm(16, 16000)), 1) << device->LastError();
    std::vector<uint8_t> ring(8192, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(PositionOf(*device), 0u);  // open, but nothing submitted

    ASSERT_EQ(device->Prepare(ring.data(), 8192), 1);
    ASSERT_EQ(device->Submit(), 1);
    // Past the end of the buffer: it loops rather than stopping.
    ASSERT_TRUE(WaitForPosition(*device, 8192 + 2048));
    EXPECT_EQ(PositionOf(*device) % 2, 0u);

    ASSERT_EQ(device->Pause(), 1);
    const uint32_t paused = PositionOf(*device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Had it kept running, 100 ms would have added about 3200 bytes.
    EXPECT_EQ(PositionOf(*device), paused);
    ASSERT_EQ(device->Restart(), 1);
    EXPECT_TRUE(WaitForPosition(*device, paused + 1024));

    device->Close();
    EXPECT_FALSE(device->IsOpen());
    EXPECT_EQ(device->Position(position), 0);
    // And it opens again.
    ASSERT_EQ(device->Open(Pcm(8, 8000)), 1) << device->LastError();
    EXPECT_EQ(PositionOf(*device), 0u);
}

TEST_F(SdlWaveDevice, RefusesWhatItCannotPlay) {
    auto device = CreateSdlWaveDevice();
    EXPECT_EQ(device->Open(Pcm(24, 16000)), 0);
    EXPECT_FALSE(device->LastError().empty());
    ASSERT_EQ(device->Open(Pcm(16, 16000)), 1) << device->LastError();
    std::vector<uint8_t> ring(8192);
    EXPECT_EQ(device->Submit(), 0);
    EXPECT_EQ(device->Prepare(ring.data(), 8191), 0);
}

// Joins byte pairs low byte first, so 0x00 0x40 becomes 0x4000. An odd last byte is dropped.
std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return out;
}

// What the device plays is the looping buffer, in order, wrapping at its end.
TEST_F(SdlWaveDevice, PlaysTheBufferInAnEndlessLoop) {
    // The samples are all different and none is zero, so leading silence can be told from sound,
    // and a skipped, repeated or byte-swapped sample shows up where it happens.
    std::vector<uint8_t> ring(8192);
    for (size_t i = 0; i < 4096; ++i) {
        const int16_t s = static_cast<int16_t>(1 + i);
        ring[2 * i] = static_cast<uint8_t>(s & 0xFF);
        ring[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
    // Waits for three laps of the buffer although only two are checked, which leaves a lap to
    // spare.
    const auto captured =
        Samples(CaptureWithDiskDriver(ring, Pcm(16, 16000), kFullVolume, 3 * 8192));
    // Silence until the buffer was submitted, then 1..4096 over and over.
    size_t i = 0;
    while (i < captured.size() && captured[i] == 0) ++i;
    ASSERT_GE(captured.size() - i, 2u * 4096) << "too little played";
    EXPECT_EQ(captured[i], 1);
    size_t checked = 0;
    // At the seam `checked` is 4096, the remainder is 0 and the expected sample is 1 again.
    for (; i < captured.size() && checked < 2 * 4096; ++i, ++checked)
        ASSERT_EQ(captured[i], static_cast<int16_t>(1 + checked % 4096)) << "at " << checked;
}

TEST_F(SdlWaveDevice, ScalesSamplesByTheVolume) {
    // The negative row tells the rounding apart: -16384 * 32768 / 65535 is about -8192.1, which
    // gives -8192 towards zero but -8193 if rounded down. In the last row the low word 0x4000
    // gives 16384 * 16384 / 65535, or 4096 (0x1000).
    const struct {
        uint32_t volume;
        int16_t in, out;
    } cases[] = {
        {kFullVolume, 0x4000, 0x4000},
        {0x80008000, 0x4000, 0x2000},  // 16384 * 32768 / 65535, rounded towards zero
        {0x80008000, -0x4000, -0x2000},
        {0x00000000, 0x4000, 0},
        // Mono follows the left level, the low word.
        {0x4000FFFF, 0x4000, 0x4000},
        {0xFFFF4000, 0x4000, 0x1000},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> ring(8192);
        for (size_t i = 0; i < ring.size(); i += 2) {
            ring[i] = static_cast<uint8_t>(c.in & 0xFF);
            // The mask keeps one byte of the sign-extended value: -0x4000 is stored as 0x00 0xC0.
            ring[i + 1] = static_cast<uint8_t>((c.in >> 8) & 0xFF);
        }
        const auto captured = Samples(CaptureWithDiskDriver(ring, Pcm(16, 16000), c.volume, 4096));
        ASSERT_FALSE(captured.empty());
        // Everything played is silence from before the submit or the scaled sample.
        size_t scaled = 0;
        for (int16_t s : captured) {
            // Zeros are skipped only when the scaled sample is not zero itself; at volume 0 every
            // sample must be 0.
            if (s == 0 && c.out != 0) continue;
            ASSERT_EQ(s, c.out) << std::hex << "volume " << c.volume;
            ++scaled;
        }
        // A capture of nothing but silence would pass the loop above, so the scaled samples are
        // counted: 4096 bytes are 2048 samples. At volume 0 silence and sound look alike and the
        // count would prove nothing.
        if (c.out != 0) {
            EXPECT_GE(scaled, 2048u);
        }
    }
}

}  // namespace
}  // namespace quorvan
