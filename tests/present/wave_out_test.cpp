// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/wave_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "present/audio_decoder.h"

namespace quorvan {
namespace {

PcmFormat Format(int audioFormat) {
    CAudioDecoder decoder;
    return decoder.Setup(audioFormat, 16000);
}

std::vector<uint8_t> Pattern(uint32_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    uint32_t x = seed;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>((x >> 16) | 1);  // never 0, so it differs from silence
    }
    return bytes;
}

// The ring as the device would play it from `position`, `n` bytes.
std::vector<uint8_t> RingFrom(const CWaveOut& wave, uint32_t position, uint32_t n) {
    std::vector<uint8_t> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = wave.Ring()[(position + i) % CWaveOut::kRingSize];
    return out;
}

class WaveOutTest : public ::testing::Test {
  protected:
    WaveOutTest() {
        wave.SetClock([] { return s_now; });
    }
    void OpenAndPrime(int audioFormat = ZK_ALAW) {
        ASSERT_EQ(wave.Open(Format(audioFormat)), 1);
        ASSERT_EQ(wave.Prime(), 1);
    }
    int Append(const std::vector<uint8_t>& bytes) {
        return wave.Append(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    // Flow while the primed device waits for more than its first block: the wait runs out.
    void FlowPastTheStartWait() {
        wave.Flow();
        s_now += 1000;
        wave.Flow();
    }

    static inline uint32_t s_now = 0;
    TestWaveDevice device;
    RecordingMessageSink sink;
    CWaveOut wave{&device, &sink};
};

TEST_F(WaveOutTest, OpenAndPrimeStartTheLoopOverTheRing) {
    ASSERT_EQ(wave.Open(Format(ZK_ALAW)), 1);
    EXPECT_TRUE(device.IsOpen());
    EXPECT_EQ(device.Format(), Format(ZK_ALAW));
    EXPECT_FALSE(device.IsLooping());
    EXPECT_TRUE(wave.FirstSync());
    EXPECT_EQ(wave.Written(), 0u);
    ASSERT_EQ(wave.Prime(), 1);
    EXPECT_TRUE(device.IsPlaying());
    EXPECT_EQ(device.Buffer(), wave.Ring());
    EXPECT_EQ(device.BufferSize(), 8192u);
    for (uint32_t i = 0; i < 8192; ++i) ASSERT_EQ(wave.Ring()[i], 0) << i;
    EXPECT_TRUE(sink.messages.empty());
}

// A block fits when queued + n + 1024 <= 8192, queued being written minus played.
TEST_F(WaveOutTest, AcceptsABlockOnlyWithTheMarginToSpare) {
    const struct {
        uint32_t before;    // bytes appended first, at position 0
        uint32_t position;  // then the device is here
        uint32_t n;
        int accepted;
    } cases[] = {
        {0, 0, 7168, 1},       {0, 0, 2, 1},          {4000, 0, 3168, 1},
        {4000, 0, 3170, 0},    {7168, 0, 2, 0},       {7168, 2, 2, 1},
        {7168, 1000, 1000, 1}, {7168, 1000, 1002, 0}, {6000, 6000, 7168, 1},
    };
    for (const auto& c : cases) {
        device.SetPosition(0);
        OpenAndPrime();
        if (c.before) {
            ASSERT_EQ(Append(Pattern(c.before, 1)), 1);
        }
        device.SetPosition(c.position);
        const uint32_t writtenBefore = wave.Written();
        EXPECT_EQ(Append(Pattern(c.n, 2)), c.accepted)
            << "after " << c.before << " at " << c.position << " block " << c.n;
        EXPECT_EQ(wave.Written(), writtenBefore + (c.accepted ? c.n : 0));
    }
}

TEST_F(WaveOutTest, LargestBlockIs7168AndTheNextSizeUpIsRefused) {
    for (int audioFormat : {ZK_UPCM8, ZK_ALAW}) {
        const uint32_t next = audioFormat == ZK_UPCM8 ? 7169 : 7170;  // one sample more
        device.SetPosition(0);
        OpenAndPrime(audioFormat);
        EXPECT_EQ(Append(Pattern(7168, 3)), 1);
        EXPECT_EQ(RingFrom(wave, 0, 7168), Pattern(7168, 3));
        device.SetPosition(0);
        OpenAndPrime(audioFormat);
        const auto block = Pattern(next, 4);
        EXPECT_EQ(Append(block), 0) << "format " << audioFormat;
        // Nor once the device has played on: a running device never has more room.
        device.SetPosition(next - 7168);
        EXPECT_EQ(Append(block), 0);
        EXPECT_EQ(wave.Written(), next - 7168);  // only caught up with the device
    }
}

// A block goes into the ring whole or not at all. A refused one leaves no trace, so a retry
// after any number of flow-control passes cannot place any of it twice. Blocks a running
// device can never take at once (a 4088-byte A-law unit of an old-style recording decodes
// to 8176 bytes) are refused every time; a paused device takes whatever fits the ring.
TEST_F(WaveOutTest, ABlockIsTakenWholeOrNotAtAll) {
    const struct {
        uint32_t before;  // appended first, at position 0
        bool paused;      // flow control has stopped the device before the block comes
        uint32_t n;
        int accepted;
    } cases[] = {
        {0, false, 7170, 0},    {0, false, 8176, 0},  {0, false, 8192, 0}, {0, false, 16384, 0},
        {4000, false, 3170, 0}, {0, true, 8176, 1},   {0, true, 8192, 1},  {0, true, 8194, 0},
        {600, true, 7594, 0},   {600, true, 7592, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << (c.paused ? " paused " : " ") << c.n);
        device.SetPosition(0);
        OpenAndPrime();
        wave.Flow();  // nothing queued: paused, written synchronised with the device
        if (c.before) {
            ASSERT_EQ(Append(Pattern(c.before, 1)), 1);
        }
        if (!c.paused) {
            ASSERT_EQ(Append(Pattern(1024 - c.before % 1024, 2)), 1);  // enough to run
            FlowPastTheStartWait();
            ASSERT_FALSE(wave.Paused());
        }
        ASSERT_EQ(wave.Paused(), c.paused);
        const std::vector<uint8_t> ring(wave.Ring(), wave.Ring() + CWaveOut::kRingSize);
        const uint32_t written = wave.Written();
        const auto block = Pattern(c.n, c.n);
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(Append(block), c.accepted) << "attempt " << attempt;
            if (c.accepted) break;
            wave.Flow();  // a pass between retries
        }
        if (c.accepted) {
            EXPECT_EQ(wave.Written(), written + c.n);
            EXPECT_EQ(RingFrom(wave, written, c.n),
                      std::vector<uint8_t>(block.end() - std::min(c.n, 8192u), block.end()));
        } else {
            EXPECT_EQ(wave.Written(), written);
            EXPECT_EQ(wave.WriteOffset(), written % CWaveOut::kRingSize);
            EXPECT_EQ(std::vector<uint8_t>(wave.Ring(), wave.Ring() + CWaveOut::kRingSize), ring);
        }
    }
}

// How long a loop may wait before Flow must look again: until fewer than 1024 fresh bytes
// are ahead of the running device.
TEST_F(WaveOutTest, FlowIsDueWhenTheFreshSoundIsAboutToRunOut) {
    OpenAndPrime();                   // 16-bit at 16000 a second: 32 bytes a millisecond
    EXPECT_EQ(wave.FlowDueMs(), 0u);  // running over silence: stop it now
    wave.Flow();                      // paused
    EXPECT_EQ(wave.FlowDueMs(), CWaveOut::kNoFlowDue);
    ASSERT_EQ(Append(Pattern(4224, 3)), 1);
    EXPECT_EQ(wave.FlowDueMs(), CWaveOut::kNoFlowDue);  // still paused: nothing plays
    FlowPastTheStartWait();                             // restarted
    EXPECT_EQ(wave.FlowDueMs(), 100u);                  // (4224 - 1024) / 32
    device.SetPosition(1600);
    EXPECT_EQ(wave.FlowDueMs(), 50u);
    device.SetPosition(3170);  // 30 bytes, less than a millisecond: rounded down
    EXPECT_EQ(wave.FlowDueMs(), 0u);
    device.SetPosition(5000);  // overtaken
    EXPECT_EQ(wave.FlowDueMs(), 0u);
    wave.Close();
    EXPECT_EQ(wave.FlowDueMs(), CWaveOut::kNoFlowDue);
}

// A 16-bit stream rounds the play position down to a whole sample.
TEST_F(WaveOutTest, PlayPositionIsRoundedToAWholeSample) {
    const struct {
        int audioFormat;
        uint32_t queuedAt1001;
    } cases[] = {{ZK_ALAW, 3000}, {ZK_SPCM16, 3000}, {ZK_UPCM8, 2999}};
    for (const auto& c : cases) {
        device.SetPosition(0);
        OpenAndPrime(c.audioFormat);
        ASSERT_EQ(Append(Pattern(4000, 5)), 1);
        device.SetPosition(1001);
        wave.Flow();
        EXPECT_EQ(wave.Queued(), c.queuedAt1001) << "format " << c.audioFormat;
    }
}

TEST_F(WaveOutTest, FlowPausesBelowTheMarginAndRestartsAboveIt) {
    OpenAndPrime();
    wave.Flow();  // nothing queued yet: paused
    EXPECT_TRUE(wave.Paused());
    ASSERT_EQ(Append(Pattern(3000, 6)), 1);
    FlowPastTheStartWait();
    EXPECT_FALSE(wave.Paused());
    EXPECT_FALSE(device.IsPaused());
    EXPECT_EQ(device.Calls().restart, 1);

    device.SetPosition(2000);  // 1000 left
    wave.Flow();
    EXPECT_TRUE(wave.Paused());
    EXPECT_TRUE(device.IsPaused());
    EXPECT_EQ(wave.Queued(), 1000u);
    wave.Flow();
    EXPECT_EQ(device.Calls().pause, 2);  // paused once more, not again

    ASSERT_EQ(Append(Pattern(22, 7)), 1);  // 1022 queued: still too little
    wave.Flow();
    EXPECT_TRUE(wave.Paused());
    EXPECT_EQ(device.Calls().restart, 1);
    ASSERT_EQ(Append(Pattern(2, 8)), 1);  // 1024
    wave.Flow();
    EXPECT_FALSE(wave.Paused());
    EXPECT_FALSE(device.IsPaused());
    EXPECT_EQ(device.Calls().restart, 2);
}

// A primed device first plays once the margin and the largest block so far are queued, so
// that the next block comes before it runs below the margin; later restarts need only the
// margin. A single block with nothing after it, or one that only a playing device makes room
// for, starts it all the same.
TEST_F(WaveOutTest, TheFirstStartWaitsForMoreThanOneBlock) {
    OpenAndPrime();  // 16-bit at 16000 a second: a 2400-byte block plays 75 ms
    wave.Flow();
    ASSERT_EQ(Append(Pattern(2400, 30)), 1);
    wave.Flow();
    EXPECT_TRUE(wave.Paused());
    s_now += 149;
    wave.Flow();
    EXPECT_TRUE(wave.Paused());
    ASSERT_EQ(Append(Pattern(2400, 31)), 1);  // 4800 >= 1024 + 2400
    wave.Flow();
    EXPECT_FALSE(wave.Paused());
    EXPECT_EQ(device.Calls().restart, 1);
    device.SetPosition(3900);  // 900 left
    wave.Flow();
    ASSERT_TRUE(wave.Paused());
    ASSERT_EQ(Append(Pattern(200, 32)), 1);  // 1100: the margin is enough now
    wave.Flow();
    EXPECT_FALSE(wave.Paused());

    // One block and nothing after it: heard once it is overdue, twice its 75 ms.
    OpenAndPrime();
    device.SetPosition(0);
    wave.Flow();
    ASSERT_EQ(Append(Pattern(2400, 33)), 1);
    wave.Flow();
    s_now += 149;
    wave.Flow();
    EXPECT_TRUE(wave.Paused());
    s_now += 1;
    wave.Flow();
    EXPECT_FALSE(wave.Paused());

    // A block the held ring cannot take: only playing makes room for it.
    OpenAndPrime();
    device.SetPosition(0);
    wave.Flow();
    ASSERT_EQ(Append(Pattern(4000, 34)), 1);
    wave.Flow();
    ASSERT_TRUE(wave.Paused());
    EXPECT_EQ(Append(Pattern(5000, 35)), 0);
    wave.Flow();
    EXPECT_FALSE(wave.Paused());
}

// The first pause after Open moves the write point to the device; later pauses do not.
TEST_F(WaveOutTest, FirstPauseAfterOpenResynchronises) {
    OpenAndPrime();
    ASSERT_EQ(Append(Pattern(500, 9)), 1);
    device.SetPosition(200);
    wave.Flow();  // 300 queued: pause, and start writing at the play point
    EXPECT_TRUE(wave.Paused());
    EXPECT_EQ(wave.Written(), 200u);
    EXPECT_EQ(wave.WriteOffset(), 200u);
    EXPECT_FALSE(wave.FirstSync());

    ASSERT_EQ(Append(Pattern(2000, 10)), 1);
    wave.Flow();               // restarted
    device.SetPosition(1500);  // 700 left
    wave.Flow();
    EXPECT_TRUE(wave.Paused());
    EXPECT_EQ(wave.Written(), 2200u);  // kept: the 700 bytes still play later
    EXPECT_EQ(wave.Queued(), 700u);
}

// The device ran past the data (the loop stopped feeding it): the next samples must go
// where it plays next, not where the last ones ended.
TEST_F(WaveOutTest, OvertakenDeviceGetsTheNextSamplesAtItsPlayPoint) {
    OpenAndPrime();
    wave.Flow();  // first sync at 0, paused
    ASSERT_EQ(Append(Pattern(2000, 11)), 1);
    FlowPastTheStartWait();  // restarted
    ASSERT_FALSE(wave.Paused());

    device.SetPosition(5000);  // overtook the 2000 bytes
    wave.Flow();
    EXPECT_EQ(wave.Written(), 5000u);
    EXPECT_EQ(wave.Queued(), 0u);
    EXPECT_TRUE(wave.Paused());  // paused until enough is queued again
    const auto fresh = Pattern(3000, 12);
    ASSERT_EQ(Append(fresh), 1);
    EXPECT_EQ(RingFrom(wave, 5000, 3000), fresh);
    wave.Flow();
    EXPECT_FALSE(wave.Paused());

    // The live loop never runs Flow; Append itself notices the overtaking.
    device.SetPosition(9000);
    const auto live = Pattern(1000, 13);
    ASSERT_EQ(Append(live), 1);
    EXPECT_EQ(wave.Written(), 10000u);
    EXPECT_EQ(RingFrom(wave, 9000, 1000), live);
}

// While flow control holds the device, a block that fits the ring is taken even inside
// the margin: the paused device does not move, so waiting for it would never end.
TEST_F(WaveOutTest, PausedDeviceTakesABlockThatFitsTheRing) {
    OpenAndPrime();
    wave.Flow();
    ASSERT_EQ(Append(Pattern(600, 14)), 1);
    wave.Flow();  // 600 queued: stays paused
    ASSERT_TRUE(wave.Paused());
    EXPECT_EQ(Append(Pattern(7168, 15)), 1);  // 600 + 7168 <= 8192
    EXPECT_EQ(Append(Pattern(500, 16)), 0);   // but never over unplayed sound
    wave.Flow();
    EXPECT_FALSE(wave.Paused());
}

// Byte counters are 32-bit and wrap after some 37 hours of sound; distances still hold.
TEST_F(WaveOutTest, CountersWrapWithoutLosingTrack) {
    OpenAndPrime();
    device.SetPosition(0xFFFF0000u);  // far from anything written: taken as the new start
    wave.Flow();
    EXPECT_EQ(wave.Written(), 0xFFFF0000u);
    device.SetPosition(0xFFFFF000u);
    wave.Flow();
    EXPECT_EQ(wave.Written(), 0xFFFFF000u);
    ASSERT_EQ(Append(Pattern(6000, 17)), 1);
    EXPECT_EQ(wave.Written(), 0xFFFFF000u + 6000u);  // wrapped past zero
    device.SetPosition(0xFFFFF000u + 2000u);
    wave.Flow();
    EXPECT_EQ(wave.Queued(), 4000u);  // not mistaken for an overtaken device
    EXPECT_EQ(wave.Written(), 0xFFFFF000u + 6000u);
    device.SetPosition(0xFFFFF000u + 7000u);  // this one has overtaken, across the wrap
    wave.Flow();
    EXPECT_EQ(wave.Written(), 0xFFFFF000u + 7000u);
    EXPECT_EQ(wave.Queued(), 0u);
}

TEST_F(WaveOutTest, VolumeAndMute) {
    OpenAndPrime();
    wave.SetVolume(0x8000);
    EXPECT_EQ(wave.Volume(), 0x8000u);
    EXPECT_EQ(device.Volume(), 0x80008000u);
    wave.SetVolume(0x12345);  // only 16 bits count
    EXPECT_EQ(wave.Volume(), 0x2345u);
    EXPECT_EQ(device.Volume(), 0x23452345u);

    wave.SetMute(1);
    EXPECT_EQ(wave.Mute(), 1);
    EXPECT_EQ(device.Volume(), 0u);
    wave.SetVolume(0x8000);  // muted: the device stays silent
    EXPECT_EQ(device.Volume(), 0u);
    EXPECT_EQ(wave.Volume(), 0x8000u);
    wave.SetMute(0);
    EXPECT_EQ(device.Volume(), 0x80008000u);

    // Reopening (a mode switch) keeps both.
    wave.SetMute(1);
    ASSERT_EQ(wave.Open(Format(ZK_ALAW)), 1);
    EXPECT_EQ(device.Volume(), 0u);
    wave.SetMute(0);
    EXPECT_EQ(device.Volume(), 0x80008000u);
}

TEST(WaveOut, VolumeIsKeptBeforeTheDeviceOpens) {
    TestWaveDevice device;
    RecordingMessageSink sink;
    CWaveOut wave(&device, &sink);
    EXPECT_EQ(wave.Volume(), 0xFFFFu);
    EXPECT_EQ(wave.Mute(), 0);
    wave.SetVolume(0x1000);
    EXPECT_EQ(device.Calls().volume, 0);  // nothing open to tell
    ASSERT_EQ(wave.Open(Format(ZK_ALAW)), 1);
    EXPECT_EQ(device.Volume(), 0x10001000u);
}

TEST(WaveOut, MissingDeviceIsReportedOnceAndSoundKeepsItsPace) {
    TestWaveDevice device;
    TestWaveDevice::Failures fail;
    fail.open = true;
    device.SetFailures(fail);
    RecordingMessageSink sink;
    CWaveOut wave(&device, &sink);
    EXPECT_EQ(wave.Open(Format(ZK_ALAW)), 0);
    EXPECT_EQ(wave.Open(Format(ZK_ALAW)), 0);  // a mode switch opens again
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, "Sound device open error !");
    EXPECT_TRUE(wave.UsingStandIn());
    EXPECT_EQ(wave.Prime(), 1);
    wave.SetVolume(0x4000);
    wave.SetMute(1);

    // Appending works, at the real-time pace of the stand-in, so a loop that retries until
    // the ring takes a block is neither stuck nor spinning through the sound.
    const auto block = Pattern(6400, 18);  // 200 ms of 16-bit sound at 16000 a second
    const auto start = std::chrono::steady_clock::now();
    int accepted = 0;
    while (accepted < 3) {
        wave.Flow();
        if (wave.Append(block.data(), static_cast<uint32_t>(block.size()))) ++accepted;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    // The third block needed the first to be played: at least 200 ms went by.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
    EXPECT_EQ(sink.messages.size(), 1u);

    // Once a device opens again, a later failure is worth a message again.
    device.SetFailures({});
    EXPECT_EQ(wave.Open(Format(ZK_ALAW)), 1);
    EXPECT_FALSE(wave.UsingStandIn());
    device.SetFailures(fail);
    EXPECT_EQ(wave.Open(Format(ZK_ALAW)), 0);
    EXPECT_EQ(sink.messages.size(), 2u);
}

TEST(WaveOut, PrimeFailuresShowTheirTexts) {
    const struct {
        TestWaveDevice::Failures fail;
        const char* text;
    } cases[] = {{{.prepare = true}, "Preapre Header Error !"},
                 {{.submit = true}, "Sound out fail !"}};
    for (const auto& c : cases) {
        TestWaveDevice device;
        RecordingMessageSink sink;
        CWaveOut wave(&device, &sink);
        ASSERT_EQ(wave.Open(Format(ZK_ALAW)), 1);
        device.SetFailures(c.fail);
        EXPECT_EQ(wave.Prime(), 0);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, c.text);
    }
}

TEST(WaveOut, UnreadablePositionRefusesAndFlowDoesNothing) {
    TestWaveDevice device;
    RecordingMessageSink sink;
    CWaveOut wave(&device, &sink);
    ASSERT_EQ(wave.Open(Format(ZK_ALAW)), 1);
    ASSERT_EQ(wave.Prime(), 1);
    TestWaveDevice::Failures fail;
    fail.position = true;
    device.SetFailures(fail);
    const auto block = Pattern(100, 19);
    EXPECT_EQ(wave.Append(block.data(), 100), 0);
    wave.Flow();
    EXPECT_EQ(device.Calls().pause, 0);
    EXPECT_EQ(wave.Written(), 0u);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(WaveOut, WithoutAnOpenDeviceSoundIsDiscarded) {
    TestWaveDevice device;
    RecordingMessageSink sink;
    CWaveOut wave(&device, &sink);
    const auto block = Pattern(8000, 20);
    EXPECT_EQ(wave.Append(block.data(), 8000), 1);  // nothing to wait for
    EXPECT_EQ(wave.Prime(), 1);
    wave.Flow();
    EXPECT_EQ(device.Calls().position, 0);
    ASSERT_EQ(wave.Open(Format(ZK_ALAW)), 1);
    wave.Close();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(wave.Append(block.data(), 8000), 1);
    EXPECT_TRUE(sink.messages.empty());
}

TEST(WaveOut, EightBitSilenceIsTheMidLevel) {
    TestWaveDevice device;
    CWaveOut wave(&device, nullptr);
    ASSERT_EQ(wave.Open(Format(ZK_UPCM8)), 1);
    ASSERT_EQ(wave.Prime(), 1);
    for (uint32_t i = 0; i < CWaveOut::kRingSize; ++i) ASSERT_EQ(wave.Ring()[i], 0x80) << i;
}

}  // namespace
}  // namespace quorvan
