// SPDX-License-Identifier: GPL-3.0-or-later
// The file playback loop, through the engine: what it presents in each play state, where
// it jumps, when it pauses, and what sound reaches the device. Recordings are built here
// with the writer and the encoder; the demo recording is checked against its golden list.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec/video_encoder.h"
#include "engine/file_playback_picture.h"
#include "engine/file_playback_timing.h"
#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "media/record_writer.h"
#include "present/audio_decoder.h"
#include "support/partial_picture.h"
#include "support/recording_fixtures.h"
#include "support/sound_fixtures.h"
#include "support/test_pictures.h"
#include "support/wait.h"

namespace quorvan {
namespace {

using fixtures::Alaw;
using fixtures::ClockedWaveDevice;
using fixtures::Crc32;
using fixtures::PlayingWaveDevice;
using fixtures::WaitUntil;

using fixtures::TempFile;

// --- Helpers -------------------------------------------------------------------------------

// One picture as the display received it, with the loop's state and the reader's position
// at that moment.
struct Shown {
    int channel = 0;
    FrameTime time;
    unsigned width = 0;
    unsigned height = 0;
    uint32_t crc = 0;
    int state = 0;
    uint64_t position = 0;
    std::chrono::steady_clock::time_point at;
};

// A picture the loop should present.
struct Expected {
    int channel = 0;
    unsigned width = 0;
    unsigned height = 0;
    uint32_t crc = 0;
};

void ExpectShownAre(const std::vector<Shown>& shown, const std::vector<Expected>& expected) {
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        EXPECT_EQ(shown[i].channel, expected[i].channel);
        EXPECT_EQ(shown[i].width, expected[i].width);
        EXPECT_EQ(shown[i].height, expected[i].height);
        EXPECT_EQ(shown[i].crc, expected[i].crc);
    }
}

// Records every present. The hook runs on the worker, after the record is taken, with the
// number of records so far; it may give the engine commands.
class PresentLog final : public PresentObserver {
  public:
    void OnPresent(int channel, const FrameTime& time, const uint8_t* picture, unsigned width,
                   unsigned height) override {
        Shown s;
        s.channel = channel;
        s.time = time;
        s.width = width;
        s.height = height;
        s.crc = Crc32(picture, PictureBytes(width, height));
        s.at = std::chrono::steady_clock::now();
        if (engine) {
            s.state = engine->PlayState();
            s.position = engine->Position();
        }
        size_t count;
        std::function<void(size_t)> hook;
        {
            std::lock_guard lock(m_mutex);
            m_shown.push_back(s);
            count = m_shown.size();
            hook = m_hook;
        }
        if (hook) hook(count);
    }

    void SetHook(std::function<void(size_t)> hook) {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    std::vector<Shown> Taken() const {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_shown.size();
    }
    bool AnyInState(int state) const {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_shown.begin(), m_shown.end(),
                           [&](const Shown& s) { return s.state == state; });
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
    }

    CPlayerEngine* engine = nullptr;

  private:
    mutable std::mutex m_mutex;
    std::vector<Shown> m_shown;
    std::function<void(size_t)> m_hook;
};

class FakeAvi final : public AviSink {
  public:
    bool IsActive() const override { return active.load(); }
    int WriteAudio(const uint8_t* bytes, uint32_t n) override {
        std::lock_guard lock(m_mutex);
        m_writes.emplace_back(bytes, bytes + n);
        return 0;
    }
    // The file loop never writes pictures: in player mode the display composes them.
    int WriteVideo(const uint8_t*, uint32_t, uint32_t) override {
        ++videoWrites;
        return 0;
    }
    std::vector<std::vector<uint8_t>> Writes() const {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    std::atomic<bool> active{false};
    std::atomic<int> videoWrites{0};

  private:
    mutable std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_writes;
};

// --- Recordings --------------------------------------------------------------------------

struct Unit {
    bool audio = false;
    int channel = 0;
    std::vector<uint8_t> bytes;  // video with its start code; audio: the samples
    int64_t seconds = 1268670208;
};

// Writes the units; each unit's blocks carry its own time.
std::vector<uint8_t> Build(int videoFormat, const std::vector<Unit>& units, uint8_t frameSkip = 0) {
    std::vector<uint8_t> out;
    int64_t now = units.empty() ? 0 : units.front().seconds;
    RecordWriter writer;
    writer.SetFormat(videoFormat);
    writer.SetClock([&now] { return now; });
    writer.SetFrameSkip(frameSkip);
    writer.CreateInMemory(&out);
    uint64_t videoBytes = 0;
    for (const Unit& unit : units) {
        now = unit.seconds;
        if (unit.audio) {
            writer.WriteAudio(unit.channel, unit.bytes.data(), unit.bytes.size());
        } else if (writer.WriteVideo(unit.bytes.data(), unit.bytes.size())) {
            videoBytes += unit.bytes.size();
        }
    }
    // A bare start code ends the last unit (old style: in a whole block).
    std::vector<uint8_t> end = {0, 0, 1, kTypeVideoPredicted};
    if (UsesOldStyleBlocks(videoFormat))
        end.resize(4 +
                   (kBlockPayloadSize - (videoBytes + 4) % kBlockPayloadSize) % kBlockPayloadSize);
    writer.WriteVideo(end.data(), end.size());
    writer.Close();
    return out;
}

struct Camera {
    int channel = 0;
    bool full = true;
    bool dual = false;
    int secondChannel = 0;
    bool firstHidden = false;
    bool secondHidden = false;
};

// Encoded pictures of the given cameras, in order, with what a player must show for each:
// the encoder's reconstruction, which is what a decoder holding one picture per channel has.
class Pictures {
  public:
    Pictures(int videoFormat, int height, int quantiser = 8)
        : m_format(videoFormat), m_height(height), m_encoder([&] {
              EncoderSettings s;
              s.videoFormat = videoFormat;
              s.quantiser = quantiser;
              return s;
          }()) {}

    // Encodes the next picture of the camera; appends what it shows to `shown`.
    Unit Next(const Camera& camera, std::vector<Expected>* shown, int64_t seconds = 1268670208) {
        const int frame = m_frames[camera.channel]++;
        const std::vector<uint8_t> picture =
            test::MakeTestPicture(640, m_height, test::TestScene::Edges, camera.channel + 1, frame);
        PictureHeaderFields fields;
        fields.channel = camera.channel;
        fields.full = camera.full;
        fields.dual = camera.dual;
        fields.secondChannel = camera.secondChannel;
        fields.firstHidden = camera.firstHidden;
        fields.secondHidden = camera.secondHidden;
        Unit unit;
        unit.channel = camera.channel;
        unit.seconds = seconds;
        EXPECT_TRUE(m_encoder.Encode(picture.data(), 640, m_height, fields, &unit.bytes));
        const uint8_t* recon =
            m_encoder.Reconstruction(VideoEncoder::DecoderChannel(m_format, camera.channel));
        const unsigned w = 640, h = static_cast<unsigned>(m_height);
        if (!camera.dual) {
            shown->push_back({VideoEncoder::DecoderChannel(m_format, camera.channel), w, h,
                              Crc32(recon, PictureBytes(w, h))});
            return unit;
        }
        // The halves, cut here plane by plane: columns [0, w/2) and [w/2, w) of the luma,
        // [0, w/4) and [w/4, w/2) of each chroma plane.
        std::vector<uint8_t> halves[2];
        for (int half = 0; half < 2; ++half) {
            std::vector<uint8_t>& out = halves[half];
            const uint8_t* cb = recon + w * h;
            const uint8_t* cr = cb + (w / 2) * (h / 2);
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w / 2; ++x) out.push_back(recon[y * w + half * w / 2 + x]);
            for (const uint8_t* plane : {cb, cr})
                for (unsigned y = 0; y < h / 2; ++y)
                    for (unsigned x = 0; x < w / 4; ++x)
                        out.push_back(plane[y * (w / 2) + half * w / 4 + x]);
        }
        if (!camera.firstHidden)
            shown->push_back({camera.channel, w / 2, h, Crc32(halves[0].data(), halves[0].size())});
        if (!camera.secondHidden)
            shown->push_back(
                {camera.secondChannel, w / 2, h, Crc32(halves[1].data(), halves[1].size())});
        return unit;
    }

  private:
    int m_format;
    int m_height;
    VideoEncoder m_encoder;
    std::map<int, int> m_frames;
};

Unit Sound(int channel, size_t n, uint32_t seed, int64_t seconds = 1268670208) {
    Unit unit;
    unit.audio = true;
    unit.channel = channel;
    unit.bytes = fixtures::MakeAudioSamples(n, seed);
    unit.seconds = seconds;
    return unit;
}

// Four cameras taking turns, header-mode pictures between full ones, a sound unit after
// every second picture and a new second on every fourth unit.
struct CameraRecording {
    std::vector<Unit> units;
    std::vector<Expected> shown;
    std::vector<uint8_t> bytes;
};

CameraRecording FourCameras(int pictures, int fullEvery, bool withSound, int height = 224) {
    CameraRecording r;
    Pictures encoder(ZK_ZKC, height);
    int64_t seconds = 1268670208;
    for (int i = 0; i < pictures; ++i) {
        if (i % 4 == 0) ++seconds;
        Camera camera;
        camera.channel = i % 4;
        camera.full = (i / 4) % fullEvery == 0;
        r.units.push_back(encoder.Next(camera, &r.shown, seconds));
        if (withSound && i % 2 == 1) r.units.push_back(Sound(0, 400, 100 + i, seconds));
    }
    r.bytes = Build(ZK_ZKC, r.units);
    return r;
}

// What an independent reader says about the video units of a recording: the time and the
// position after each, in delivery order.
struct ReadUnit {
    FrameTime time;
    uint64_t position = 0;
};
std::vector<ReadUnit> ReadVideo(int videoFormat, const std::vector<uint8_t>& bytes) {
    CRecordReader reader;
    fixtures::OpenInMemory(reader, videoFormat, bytes);
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    std::vector<ReadUnit> out;
    while (reader.ReadNext(buffer.data())) {
        if (reader.Audio()) continue;
        ReadUnit u;
        reader.CurrentTime(&u.time);
        u.position = reader.Position();
        out.push_back(u);
    }
    return out;
}

// --- The engine under test ---------------------------------------------------------------

class FilePlayback : public ::testing::Test {
  protected:
    void TearDown() override {
        if (engine) engine->CloseRecording();
    }

    // With playing, the engine plays through a fresh PlayingWaveDevice, else through the
    // test device, whose position stays where the test puts it.
    void Make(int videoFormat = ZK_ZKC, int channelCount = 4, bool playing = false) {
        MakeWith(videoFormat, channelCount, playing ? nullptr : &wave);
    }
    // As Make, with the given sound device; nullptr means a fresh PlayingWaveDevice.
    void MakeWith(int videoFormat, int channelCount, WaveDevice* sound) {
        engine.reset();  // before the device it uses
        device = std::make_unique<PlayingWaveDevice>(512);
        EngineParts parts;
        parts.display = std::make_unique<TappedVideoDisplay>(&log);
        parts.waveDevice = sound ? sound : device.get();
        parts.messages = &messages;
        engine = std::make_unique<CPlayerEngine>(std::move(parts));
        auto sink = std::make_unique<FakeAvi>();
        avi = sink.get();
        engine->SetAviSink(std::move(sink));
        log.engine = engine.get();
        engine->Configure(nullptr, DisplayRect{0, 0, 640, 448}, videoFormat, ZK_ALAW, channelCount,
                          16000, 0);
        ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);
        // Every channel on the page shown, as the viewer lays out a recording's cameras.
        engine->SetLayout(LayoutCellsFor(channelCount), 0);
    }

    void Open(const std::vector<uint8_t>& bytes, double speed) {
        file.reset();  // first: the old one's removal would take the new one with it
        file = std::make_unique<TempFile>("file-playback.zrf", bytes);
        engine->SetSpeed(speed);
        ASSERT_EQ(engine->OpenRecording(file->path(), 0), 1);
    }

    // Paused with a picture shown in that state (the end of a step, a seek), or, for
    // automatic pauses, once the state is 6.
    bool WaitPaused() {
        return WaitUntil([&] { return engine->PlayState() == kStatePaused; });
    }
    // The loop takes commands in order: a pause given once the seek is taken is taken when
    // the seek has shown all it shows (every cell redrawn). seekShown: how many pictures.
    bool SeekAndWait(uint64_t position) {
        const size_t before = log.Count();
        engine->Seek(position);
        if (!WaitUntil([&] { return engine->CommandTaken(); })) return false;
        engine->Pause();
        if (!WaitUntil(
                [&] { return engine->CommandTaken() && engine->PlayState() == kStatePaused; }))
            return false;
        const std::vector<Shown> shown = log.Taken();
        seekShown = shown.size() - before;
        return seekShown > 0 && shown.back().state == kStatePaused;
    }
    size_t seekShown = 0;

    // Declared before the engine, so that they outlive it.
    PresentLog log;
    TestWaveDevice wave;
    ClockedWaveDevice clocked;
    std::unique_ptr<PlayingWaveDevice> device;
    RecordingMessageSink messages;
    std::unique_ptr<TempFile> file;
    FakeAvi* avi = nullptr;
    std::unique_ptr<CPlayerEngine> engine;
};

// --- Pure arithmetic ---------------------------------------------------------------------

TEST(FilePlaybackTiming, PacingTargetFollowsSpeedFrameSkipAndInterval) {
    struct Row {
        double speed;
        int frameSkip;
        uint32_t interval;
        uint64_t targetMicros;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr uint64_t kMax = uint64_t{kMaxPacingMs} * 1000;
    const Row rows[] = {
        {2, 0, 16666, 8333},        {0.5, 3, 12500, 100000},  // 4 x 12500 / 0.5
        {1, 2, 12500, 37500},                                 // the demo
        {2, 2, 12500, 18750},       {1, 0, 33333, 33333},
        {8, 1, 33333, 8333},      // 66666 / 8
        {8, 2, 12500, 4687},      // 4687.5, truncated
        {15.99, 0, 25000, 1563},  // just below the no-wait speed
        {16, 0, 33333, 0},          {32, 127, 33333, 0},
        {64, 3, 25000, 0},          {inf, 0, 33333, 0},
        {1, 127, 33333, 4266624},  // the largest frameSkip
        {0, 0, 33333, 33333},      // not positive: as 1
        {-2, 0, 33333, 33333},      {nan, 0, 33333, 33333},
        {1e-300, 0, 33333, kMax},  // far beyond any integer: clamped, not converted
        {1e-3, 0, 33333, 33333000}, {1, -1, 33333, 33333},  // a negative skip counts as 0
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.speed << " " << r.frameSkip << " " << r.interval);
        EXPECT_EQ(PacingTargetMicros(r.speed, r.frameSkip, r.interval), r.targetMicros);
    }
}

TEST(FilePlaybackTiming, WaitIsWhatIsLeftToTheNearestMillisecond) {
    const struct {
        int64_t leftMicros;
        uint32_t wait;
    } rows[] = {
        {8000, 8},
        {8499, 8},
        {8500, 9},
        {499, 0},
        {500, 1},
        {0, 0},
        {-5000, 0},  // late: no wait
        {int64_t{kMaxPacingMs} * 1000 + 10000000, kMaxPacingMs},
    };
    for (const auto& r : rows) EXPECT_EQ(PacingWaitMs(r.leftMicros), r.wait) << r.leftMicros;
}

TEST(FilePlaybackTiming, FrameIntervalByHeightAndLayout) {
    const struct {
        unsigned height;
        int format;
        uint32_t interval;
    } rows[] = {
        {224, 0, 33333}, {224, 2, 33333}, {224, 1, 16666}, {224, 5, 16666},
        {224, 6, 16666}, {272, 0, 25000}, {272, 2, 25000}, {272, 3, 12500},
        {272, 6, 12500}, {112, 6, 12500}, {128, 0, 25000},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FrameIntervalFor(r.height, r.format), r.interval) << r.height << " " << r.format;
}

TEST(FilePlaybackTiming, FastJumpIsWholeSpeedTimes20480) {
    EXPECT_EQ(FastJumpBytes(16), 327680u);
    EXPECT_EQ(FastJumpBytes(32), 655360u);
    EXPECT_EQ(FastJumpBytes(16.9), 327680u);
    EXPECT_EQ(FastJumpBytes(64), 1310720u);
    EXPECT_EQ(FastJumpBytes(0), 0u);
    EXPECT_EQ(FastJumpBytes(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(FastJumpBytes(std::numeric_limits<double>::infinity()), uint64_t{1048576} * 20480);
}

TEST(FilePlaybackTiming, SoundCreditKeepsTheRingAtItsWorkingLevel) {
    // 16-bit mono at 16000 per second: 32 bytes per millisecond.
    const struct {
        uint32_t queued;
        uint32_t unit;
        int credit;
    } rows[] = {
        {2400 + kSoundLeadBytes, 2400, 0},         // at the level: no change
        {2400 + kSoundLeadBytes - 255, 2400, 0},   // within an eighth of a millisecond
        {2400 + kSoundLeadBytes - 256, 2400, 1},   // 8 ms short: 1 ms sooner
        {2400 + kSoundLeadBytes + 256, 2400, -1},  // 8 ms over: 1 ms later
        {2400, 2400, 5},                           // empty before the unit: at most 5 sooner
        {7168, 800, -5},                           // a full ring: at most 5 later
        {0, 8176, 5},
    };
    for (const auto& r : rows)
        EXPECT_EQ(SoundCreditMs(r.queued, r.unit, 32000), r.credit) << r.queued << " " << r.unit;
    EXPECT_EQ(SoundCreditMs(0, 2400, 0), 0);  // no rate, no credit
}

TEST(FilePlaybackPicture, DualPictureSplitsIntoTwoHalfWidthPictures) {
    constexpr unsigned w = 640, h = 8;
    // Every sample says where it came from: plane, row and column.
    std::vector<uint8_t> picture(PictureBytes(w, h));
    auto value = [](int plane, unsigned y, unsigned x) {
        return static_cast<uint8_t>(plane * 100 + y * 7 + x * 13);
    };
    size_t i = 0;
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) picture[i++] = value(0, y, x);
    for (int plane = 1; plane <= 2; ++plane)
        for (unsigned y = 0; y < h / 2; ++y)
            for (unsigned x = 0; x < w / 2; ++x) picture[i++] = value(plane, y, x);

    std::vector<uint8_t> left(PictureBytes(w / 2, h), 0xEE), right(PictureBytes(w / 2, h), 0xEE);
    ASSERT_TRUE(SplitDualPicture(picture.data(), w, h, left.data(), right.data()));
    for (int half = 0; half < 2; ++half) {
        const std::vector<uint8_t>& out = half ? right : left;
        size_t k = 0;
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w / 2; ++x)
                ASSERT_EQ(out[k++], value(0, y, half * w / 2 + x)) << half << " y " << y;
        for (int plane = 1; plane <= 2; ++plane)
            for (unsigned y = 0; y < h / 2; ++y)
                for (unsigned x = 0; x < w / 4; ++x)
                    ASSERT_EQ(out[k++], value(plane, y, half * w / 4 + x)) << half << " " << plane;
        EXPECT_EQ(k, out.size());
    }
}

TEST(FilePlaybackPicture, SplitRefusesSizesWithoutWholeChromaHalves) {
    std::vector<uint8_t> buffer(PictureBytes(640, 272)), left(buffer.size()), right(buffer.size());
    EXPECT_FALSE(SplitDualPicture(buffer.data(), 642, 8, left.data(), right.data()));
    EXPECT_FALSE(SplitDualPicture(buffer.data(), 640, 7, left.data(), right.data()));
    EXPECT_FALSE(SplitDualPicture(buffer.data(), 0, 8, left.data(), right.data()));
    EXPECT_FALSE(SplitDualPicture(nullptr, 640, 8, left.data(), right.data()));
}

// A buffer is blacked, for the size about to be decoded into it, only when its size
// changes: luma 0, chroma 128, nothing past the picture touched.
TEST(FilePlaybackPicture, ABufferIsBlackedForANewSizeOnly) {
    struct Step {
        int slot;
        unsigned w, h;
        bool blacked;
    };
    const Step steps[] = {
        {0, 640, 224, true},   {0, 640, 224, false},  {1, 640, 272, true},  {0, 640, 272, true},
        {0, 320, 112, true},   {0, 0, 0, false},      {0, 320, 112, false}, {1, 640, 272, false},
        {16, 640, 224, false}, {-1, 640, 224, false},
    };
    std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(kPictureBufferSize + 16),
                                       std::vector<uint8_t>(kPictureBufferSize + 16)};
    DecodeBufferSizes sizes;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        std::vector<uint8_t>& buffer = buffers[step.slot == 1 ? 1 : 0];
        std::fill(buffer.begin(), buffer.end(), uint8_t(0x5A));
        EXPECT_EQ(sizes.Prepare(step.slot, buffer.data(), step.w, step.h), step.blacked);
        const size_t luma = size_t(step.w) * step.h;
        const size_t bytes = step.blacked ? PictureBytes(step.w, step.h) : 0;
        for (size_t b = 0; b < buffer.size(); ++b) {
            const uint8_t want = b >= bytes ? 0x5A : b < luma ? 0 : 128;
            ASSERT_EQ(buffer[b], want) << b;
        }
    }
}

// --- Playing forwards and backwards ------------------------------------------------------

TEST_F(FilePlayback, ForwardPlayPresentsEveryPictureInOrderWithTheReadersTime) {
    const CameraRecording r = FourCameras(24, 3, /*withSound=*/true);
    const std::vector<ReadUnit> read = ReadVideo(ZK_ZKC, r.bytes);
    ASSERT_EQ(read.size(), r.shown.size());
    Make();
    Open(r.bytes, 8);
    ASSERT_TRUE(WaitPaused());  // at the end
    const std::vector<Shown> shown = log.Taken();
    // Header-mode pictures of each camera build on that camera's own last picture.
    ExpectShownAre(shown, r.shown);
    for (size_t i = 0; i < shown.size() && i < read.size(); ++i) {
        EXPECT_EQ(shown[i].time, read[i].time) << i;
        EXPECT_EQ(shown[i].position, read[i].position) << i;
        EXPECT_EQ(shown[i].state, kStateForward);
    }
    // The window's queries follow the loop.
    EXPECT_EQ(engine->Position(), engine->Size());
    FrameTime now;
    ASSERT_EQ(engine->CurrentTime(&now), 1);
    EXPECT_EQ(now, read.back().time);
    EXPECT_EQ(engine->FrameInterval(), 16666u);  // 224 lines, layout 6
    EXPECT_EQ(engine->RecordingPath(), file->path());
    EXPECT_EQ(avi->Writes().size(), 0u);  // no capture running
}

TEST_F(FilePlayback, ReversePlayPresentsThePicturesBackwardsAndPlaysNoSound) {
    // Full pictures and pictures of changes: reverse play shows what forward play showed.
    const CameraRecording r = FourCameras(16, 3, /*withSound=*/true);
    const std::vector<ReadUnit> read = ReadVideo(ZK_ZKC, r.bytes);
    Make(ZK_ZKC, 4, true);
    Open(r.bytes, 8);
    ASSERT_TRUE(WaitPaused());
    ASSERT_EQ(log.Count(), r.shown.size());
    log.Clear();
    engine->PlayBackward(8);
    // From the one before the last shown back to the first.
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == r.shown.size() - 1; }));
    ASSERT_TRUE(WaitPaused());  // five failed reads at the start
    std::vector<Expected> reversed(r.shown.rbegin() + 1, r.shown.rend());
    const std::vector<Shown> shown = log.Taken();
    ExpectShownAre(shown, reversed);
    for (const Shown& s : shown) EXPECT_EQ(s.state, kStateBackward);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].position, read[read.size() - 2 - i].position) << i;
    EXPECT_EQ(engine->Position(), read.front().position);
    EXPECT_EQ(device->SoundWrites(), 0);
    EXPECT_TRUE(device->Heard().empty());
}

TEST_F(FilePlayback, WithoutRepeatTheEndPausesAndTheLastPictureStays) {
    const CameraRecording r = FourCameras(8, 2, false);
    Make();
    Open(r.bytes, 8);
    ASSERT_TRUE(WaitPaused());
    EXPECT_EQ(log.Count(), r.shown.size());
    EXPECT_EQ(engine->Position(), engine->Size());
}

TEST_F(FilePlayback, RepeatGoesOnFromTheStartWithoutPausing) {
    const CameraRecording r = FourCameras(8, 2, false);
    Make();
    engine->SetRepeat(1);
    Open(r.bytes, 8);
    // Twice round and into a third pass, all of it in forward play. Each round starts with
    // full pictures, so it shows what the first showed.
    const size_t n = r.shown.size();
    ASSERT_TRUE(WaitUntil([&] { return log.Count() >= 2 * n + 2; }));
    engine->SetRepeat(0);
    const std::vector<Shown> shown = log.Taken();
    std::vector<Expected> want;
    for (size_t i = 0; i < 2 * n + 2; ++i) want.push_back(r.shown[i % n]);
    ExpectShownAre(std::vector<Shown>(shown.begin(), shown.begin() + 2 * n + 2), want);
    for (size_t i = 0; i < 2 * n + 2; ++i) EXPECT_EQ(shown[i].state, kStateForward) << i;
    EXPECT_EQ(shown[n].position, shown[0].position);
}

// Blocks that fail their check are passed however many come in a row: play carries on to
// the end of the recording, where the failed reads pause it.
TEST_F(FilePlayback, BadBlocksInARowAreCrossedAndOnlyTheEndPauses) {
    // Small units in blocks of their own: the pictures, then a stretch of bad blocks, then
    // more pictures.
    for (int bad : {1, 5, 12}) {
        SCOPED_TRACE(std::to_string(bad) + " bad blocks");
        log.Clear();
        std::vector<Unit> units;
        std::vector<Expected> expected;
        Pictures encoder(ZK_ZKC, 224, 14);
        for (int i = 0; i < 12; ++i) {
            Camera camera;
            camera.channel = i % 2;
            units.push_back(encoder.Next(camera, &expected));
        }
        std::vector<uint8_t> bytes = Build(ZK_ZKC, units);
        const std::vector<ReadUnit> read = ReadVideo(ZK_ZKC, bytes);
        ASSERT_EQ(read.size(), units.size());
        // Break the blocks after the one in which the third picture ends.
        const uint64_t first = read[2].position / kBlockSize + 1;
        ASSERT_LT(first + bad, read[9].position / kBlockSize);
        for (int b = 0; b < bad; ++b) bytes[(first + b) * kBlockSize + 7] ^= 0xFF;

        // An independent reader, reading on past failed checks: the pictures that survive.
        CRecordReader reader;
        fixtures::OpenInMemory(reader, ZK_ZKC, bytes);
        const size_t delivered = fixtures::ReadAll(reader, false).size();
        ASSERT_GT(delivered, 3u);
        ASSERT_LT(delivered, units.size());
        Make();
        Open(bytes, 8);
        ASSERT_TRUE(WaitPaused());
        const std::vector<Shown> shown = log.Taken();
        EXPECT_EQ(shown.size(), delivered);
        EXPECT_EQ(engine->Position(), engine->Size());
        EXPECT_EQ(shown.back().crc, expected.back().crc);
        for (const Shown& s : shown) EXPECT_EQ(s.state, kStateForward);
        engine->CloseRecording();
    }
}

// --- DVR disks and disk images -----------------------------------------------------------

// A disk image as a DVR leaves it: recorded stretches with unused (zero) blocks between
// them, every 16-bit word swapped. Written sparse, so the gaps cost no disk space.
class DiskImage {
  public:
    explicit DiskImage(const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& stretches)
        : m_file("disk.img") {
        std::ofstream out(m_file.path(), std::ios::binary);
        uint64_t end = 0;
        for (const auto& [offset, bytes] : stretches) {
            std::vector<uint8_t> swapped = bytes;
            for (size_t i = 0; i + 1 < swapped.size(); i += 2)
                std::swap(swapped[i], swapped[i + 1]);
            out.seekp(static_cast<std::streamoff>(offset));
            out.write(reinterpret_cast<const char*>(swapped.data()),
                      static_cast<std::streamsize>(swapped.size()));
            end = offset + swapped.size();
        }
        m_size = end;
    }
    const std::string& path() const { return m_file.path(); }
    uint64_t size() const { return m_size; }

  private:
    TempFile m_file;
    uint64_t m_size = 0;
};

constexpr uint64_t kUnusedStretch = uint64_t{100} << 20;

// Full pictures of four cameras, the first `split` in one stretch and the rest in another
// 100 MB further on.
struct TwoStretches {
    std::vector<Expected> shown;
    std::vector<uint8_t> first, second;
    uint64_t secondAt = 0;
};
TwoStretches MakeTwoStretches(int pictures, int split) {
    TwoStretches t;
    Pictures encoder(ZK_ZKC, 224, 14);
    std::vector<Unit> units[2];
    for (int i = 0; i < pictures; ++i) {
        Camera camera;
        camera.channel = i % 4;
        units[i < split ? 0 : 1].push_back(encoder.Next(camera, &t.shown, 1268670208 + i));
    }
    t.first = Build(ZK_ZKC, units[0]);
    t.second = Build(ZK_ZKC, units[1]);
    t.secondAt = t.first.size() + kUnusedStretch;
    return t;
}

TEST_F(FilePlayback, ADiskImagePlaysOnAcrossAnUnusedStretchBothWays) {
    const TwoStretches t = MakeTwoStretches(12, 5);
    const DiskImage image({{0, t.first}, {t.secondAt, t.second}});
    Make();
    engine->SetSpeed(8);
    ASSERT_EQ(engine->OpenRecording(image.path(), 1), 1);
    EXPECT_EQ(engine->Size(), image.size());
    // The limit only bounds a broken crossing; a working one takes a fraction of a second.
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStatePaused; }, 60000));
    std::vector<Shown> shown = log.Taken();
    ExpectShownAre(shown, t.shown);
    // Never paused on the way: every picture came in forward play, the later ones from
    // beyond the stretch.
    for (const Shown& s : shown) EXPECT_EQ(s.state, kStateForward);
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_LT(shown[4].position, t.first.size());
    EXPECT_GT(shown[5].position, t.secondAt);
    EXPECT_EQ(engine->Position(), engine->Size());

    log.Clear();
    engine->PlayBackward(8);
    ASSERT_TRUE(
        WaitUntil([&] { return log.Count() == 11 && engine->PlayState() == kStatePaused; }, 60000));
    shown = log.Taken();
    ExpectShownAre(shown, std::vector<Expected>(t.shown.rbegin() + 1, t.shown.rend()));
    for (const Shown& s : shown) EXPECT_EQ(s.state, kStateBackward);
    EXPECT_LT(engine->Position(), t.first.size());
    EXPECT_EQ(engine->Reader().UnreadableBlocks(), 0u);
}

TEST_F(FilePlayback, CommandsAreTakenWhileCrossingAnUnusedStretch) {
    // A gigabyte of unused blocks, so that the crossing is surely seen under way.
    TwoStretches t = MakeTwoStretches(8, 4);
    t.secondAt = t.first.size() + (uint64_t{1} << 30);
    const DiskImage image({{0, t.first}, {t.secondAt, t.second}});
    struct stat st {};
    ASSERT_EQ(::stat(image.path().c_str(), &st), 0);
    if (static_cast<uint64_t>(st.st_blocks) * 512 > (uint64_t{64} << 20))
        GTEST_SKIP() << "the temp folder keeps no sparse files";
    Make();
    engine->SetSpeed(8);
    ASSERT_EQ(engine->OpenRecording(image.path(), 1), 1);
    const uint64_t inside = t.first.size() + (uint64_t{1} << 20);
    ASSERT_TRUE(WaitUntil([&] { return engine->Position() > inside; }, 60000));
    engine->Pause();
    ASSERT_TRUE(WaitPaused());
    const uint64_t pausedAt = engine->Position();
    EXPECT_LT(pausedAt, t.secondAt);
    EXPECT_EQ(log.Count(), 4u);
    // Paused in the stretch it stays there; played on, it crosses the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(engine->Position(), pausedAt);
    engine->Play(8);
    ASSERT_TRUE(
        WaitUntil([&] { return log.Count() == 8 && engine->PlayState() == kStatePaused; }, 60000));
    ExpectShownAre(log.Taken(), t.shown);
}

// --- Fast play ---------------------------------------------------------------------------

TEST_F(FilePlayback, SpeedSixteenJumps327680BytesAfterEveryNinePictures) {
    // Many small full pictures, no sound: every unit goes to the picture path.
    std::vector<Unit> units;
    std::vector<Expected> ignored;
    Pictures encoder(ZK_ZKC, 224, 14);
    std::vector<Unit> four;
    for (int c = 0; c < 4; ++c) {
        Camera camera;
        camera.channel = c;
        four.push_back(encoder.Next(camera, &ignored));
    }
    while (units.size() < 400) units.push_back(four[units.size() % 4]);
    const std::vector<uint8_t> bytes = Build(ZK_ZKC, units);

    // Where a loop that follows the rule reads: nine pictures, then a jump of 16 x 20480
    // bytes from the position after the ninth. The first picture is read at speed 8.
    std::vector<uint64_t> expected;
    {
        CRecordReader reader;
        fixtures::OpenInMemory(reader, ZK_ZKC, bytes);
        std::vector<uint8_t> buffer(kMaxVideoUnit);
        int sinceJump = 0;
        bool first = true;
        for (;;) {
            if (!first && sinceJump >= 9) {
                reader.SetPosition(reader.Position() + 327680);
                sinceJump = 0;
            }
            first = false;
            if (!reader.ReadNext(buffer.data())) break;
            ++sinceJump;
            expected.push_back(reader.Position());
        }
    }
    ASSERT_GT(expected.size(), 30u);

    Make();
    // The first picture comes at speed 8; from there on fast forward doubles it to 16.
    log.SetHook([this](size_t count) {
        if (count == 1) engine->FastForward();
    });
    Open(bytes, 8);
    ASSERT_TRUE(WaitPaused());
    EXPECT_EQ(engine->Speed(), 16.0);
    const std::vector<Shown> shown = log.Taken();
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i].position, expected[i]) << i;
    // Between jumps the pictures follow each other: 327680 bytes is far more than nine.
    EXPECT_GT(shown[9].position - shown[8].position, 327680u);
    EXPECT_LT(shown[8].position - shown[0].position, 327680u);
}

// --- Stepping and seeking ----------------------------------------------------------------

TEST_F(FilePlayback, StepForwardShowsAsManyPicturesAsTheLayoutHasCellsThenPauses) {
    const CameraRecording r = FourCameras(20, 1, /*withSound=*/true);
    for (int cells : {4, 1, 9}) {
        SCOPED_TRACE(std::to_string(cells) + " cells");
        log.Clear();
        Make(ZK_ZKC, cells);
        Open(r.bytes, 0.001);  // the first picture, then a long wait
        ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }));
        // At the start every cell gets its camera's first picture: 4 in 4 cells or more.
        // Play goes on after the first.
        ASSERT_TRUE(SeekAndWait(0));
        EXPECT_EQ(seekShown, cells == 1 ? 1u : 4u);
        log.Clear();
        engine->StepForward();
        ASSERT_TRUE(WaitUntil([&] { return log.AnyInState(kStatePaused); }));
        ASSERT_TRUE(SeekAndWait(0));  // nothing more came from the step
        std::vector<Shown> shown = log.Taken();
        ASSERT_EQ(shown.size(), static_cast<size_t>(cells) + seekShown);
        shown.resize(static_cast<size_t>(cells));  // without the seek's
        const std::vector<Expected> want(r.shown.begin() + 1, r.shown.begin() + 1 + cells);
        ExpectShownAre(shown, want);
        for (size_t i = 0; i + 1 < shown.size(); ++i) EXPECT_EQ(shown[i].state, kStateStepForward);
        EXPECT_EQ(shown.back().state, kStatePaused);
        engine->CloseRecording();
    }
}

TEST_F(FilePlayback, AnInterruptedStepIsCompletedByTheNextOne) {
    const CameraRecording r = FourCameras(20, 1, false);
    Make(ZK_ZKC, 4);
    Open(r.bytes, 0.001);
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }));  // the first, then a long wait
    ASSERT_TRUE(SeekAndWait(0));
    ASSERT_EQ(seekShown, 4u);  // every camera's first picture
    log.Clear();
    // Pause after the step's second picture: two of the four are counted.
    log.SetHook([this](size_t count) {
        if (count == 2) engine->Pause();
    });
    engine->StepForward();
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 2 && engine->PlayState() == kStatePaused; }));
    log.SetHook(nullptr);
    engine->StepForward();  // the two that are left
    ASSERT_TRUE(WaitUntil([&] { return log.AnyInState(kStatePaused); }));
    ASSERT_TRUE(SeekAndWait(0));
    std::vector<Shown> shown = log.Taken();
    ASSERT_EQ(shown.size(), 4u + seekShown);
    shown.resize(4);
    ExpectShownAre(shown, std::vector<Expected>(r.shown.begin() + 1, r.shown.begin() + 5));
    EXPECT_EQ(shown[2].state, kStateStepForward);
    EXPECT_EQ(shown[3].state, kStatePaused);
}

TEST_F(FilePlayback, StepBackwardShowsThePreviousPictureAndPauses) {
    // Pictures of changes between the full ones, sound between the pictures: every step
    // goes to the picture before the one shown, as forward play showed it.
    const CameraRecording r = FourCameras(12, 3, /*withSound=*/true);
    Make();
    Open(r.bytes, 8);
    ASSERT_TRUE(WaitPaused());  // at the end
    log.Clear();
    for (int step = 1; step <= 6; ++step) {
        engine->StepBackward();
        ASSERT_TRUE(WaitUntil([&] { return log.Count() == static_cast<size_t>(step); }));
        ASSERT_TRUE(WaitPaused());
    }
    const std::vector<Shown> shown = log.Taken();
    ExpectShownAre(shown, {r.shown.rbegin() + 1, r.shown.rbegin() + 7});
    for (const Shown& s : shown) EXPECT_EQ(s.state, kStatePaused);
}

TEST_F(FilePlayback, ASeekBeyondTheEndPausesWithNothingNew) {
    const CameraRecording r = FourCameras(8, 1, false);
    Make();
    Open(r.bytes, 0.001);
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateForward; }));
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }));
    const uint64_t position = engine->Position();
    engine->Seek(engine->Size() + kBlockSize);
    ASSERT_TRUE(WaitPaused());
    EXPECT_EQ(engine->Position(), position);
    engine->Seek(engine->Size());  // at the end is beyond it too
    ASSERT_TRUE(SeekAndWait(0));
    const std::vector<Shown> shown = log.Taken();
    // The forward picture and the last seek's four, one of each camera.
    ASSERT_EQ(shown.size(), 5u);
    ExpectShownAre({shown.begin() + 1, shown.end()}, {r.shown.begin(), r.shown.begin() + 4});
}

TEST_F(FilePlayback, ASeekIntoTheMiddleRedrawsEveryCellForThePictureThere) {
    // Pictures, a stretch of sound only, more pictures.
    std::vector<Unit> units;
    std::vector<Expected> expected;
    Pictures encoder(ZK_ZKC, 224);
    for (int i = 0; i < 4; ++i) {
        Camera camera;
        camera.channel = i;
        units.push_back(encoder.Next(camera, &expected));
    }
    for (int i = 0; i < 12; ++i) units.push_back(Sound(i % 2, 3000, 40 + i));
    for (int i = 0; i < 4; ++i) {
        Camera camera;
        camera.channel = i;
        units.push_back(encoder.Next(camera, &expected));
    }
    const std::vector<uint8_t> bytes = Build(ZK_ZKC, units);
    const std::vector<ReadUnit> read = ReadVideo(ZK_ZKC, bytes);
    // Inside the sound: the seek skips it and shows the fifth picture.
    const uint64_t target = read[3].position + 3 * kBlockSize + 100;
    ASSERT_LT(target, read[4].position - 3000);

    Make();
    Open(bytes, 0.001);
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }));
    log.Clear();
    engine->Seek(target);
    // The other cameras' latest pictures before it, oldest first, then the fifth picture.
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 4 && engine->PlayState() == kStatePaused; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // and no more
    const std::vector<Shown> shown = log.Taken();
    ASSERT_EQ(shown.size(), 4u);
    ExpectShownAre(shown, {expected[1], expected[2], expected[3], expected[4]});
    EXPECT_EQ(shown.back().position, read[4].position);
    for (const Shown& s : shown) EXPECT_EQ(s.state, kStatePaused);
    EXPECT_EQ(engine->Position(), read[4].position);
    EXPECT_EQ(engine->PlayState(), kStatePaused);
}

// --- Dual pictures -----------------------------------------------------------------------

TEST_F(FilePlayback, DualPicturesSplitIntoTheirChannelsAndHiddenHalvesAreSkipped) {
    std::vector<Unit> units;
    std::vector<Expected> expected;
    Pictures encoder(ZK_ZKT3, 272);
    const Camera cameras[] = {
        {0, true, true, 1, false, false},   // both halves
        {2, true, true, 3, true, false},    // right only
        {4, true, true, 5, false, true},    // left only
        {6, true, true, 7, true, true},     // nothing
        {8, true, false},                   // a single picture among them
        {0, false, true, 1, false, false},  // header mode on the first dual picture
    };
    for (const Camera& c : cameras) units.push_back(encoder.Next(c, &expected));
    const std::vector<uint8_t> bytes = Build(ZK_ZKT3, units);
    Make(ZK_ZKT3, 16);
    Open(bytes, 8);
    ASSERT_TRUE(WaitPaused());
    const std::vector<Shown> shown = log.Taken();
    ExpectShownAre(shown, expected);
    ASSERT_EQ(shown.size(), 2u + 1 + 1 + 0 + 1 + 2);
    EXPECT_EQ(engine->FrameInterval(), 12500u);  // 272 lines, layout 5
}

TEST_F(FilePlayback, StepsCountAHiddenDualPictureButShowNothingForIt) {
    std::vector<Unit> units;
    std::vector<Expected> expected;
    Pictures encoder(ZK_ZKT3, 224);
    const Camera cameras[] = {
        {0, true, false},                // A
        {2, true, true, 3, true, true},  // H: nothing to show
        {1, true, false},                // B
        {2, true, false},                // C
        {3, true, false},                // D
        {0, true, false},                // E
    };
    for (const Camera& c : cameras) units.push_back(encoder.Next(c, &expected));
    ASSERT_EQ(expected.size(), 5u);  // A B C D E
    const std::vector<uint8_t> bytes = Build(ZK_ZKT3, units);
    Make(ZK_ZKT3, 4);
    Open(bytes, 0.001);
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }));  // A, then a long wait
    log.Clear();
    // Every cell at the start: A, then past H (nothing to show) B, C, D; play goes on after A.
    ASSERT_TRUE(SeekAndWait(0));
    ExpectShownAre(log.Taken(), {expected[0], expected[1], expected[2], expected[3]});
    // H counts towards the four: B, C, D are shown.
    log.Clear();
    engine->StepForward();
    ASSERT_TRUE(WaitUntil([&] { return log.AnyInState(kStatePaused); }));
    ExpectShownAre(log.Taken(), {expected[1], expected[2], expected[3]});
    // Backwards: C, B, then past H straight on to A.
    log.Clear();
    for (size_t step = 1; step <= 3; ++step) {
        engine->StepBackward();
        ASSERT_TRUE(WaitUntil([&] { return log.Count() == step; }));
        ASSERT_TRUE(WaitPaused());
    }
    ExpectShownAre(log.Taken(), {expected[2], expected[1], expected[0]});
}

// A camera's first picture, or its first of a new size, that codes only part of itself is
// not the picture that was recorded: what it leaves uncoded was never seen. It is not shown;
// the camera's next full picture is, and the changes after it build on it.
TEST_F(FilePlayback, PicturesOfChangesWithoutAnExactPictureOfTheirSizeAreNotShown) {
    struct Step {
        int channel;
        int height;
        bool partial;  // else a full picture
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"first picture of 224 lines", {{0, 224, true}, {0, 224, false}}},
        {"first picture of 272 lines", {{0, 272, true}, {0, 272, false}}},
        {"272 lines, then 224", {{0, 272, false}, {0, 224, true}, {0, 224, false}}},
        {"224 lines, then 272", {{0, 224, false}, {0, 272, true}, {0, 272, false}}},
        {"another camera of 272 lines first", {{1, 272, false}, {0, 224, true}, {1, 224, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pictures full224(ZK_ZKC, 224), full272(ZK_ZKC, 272);
        std::vector<Unit> units;
        std::vector<Expected> expected;
        for (const Step& step : c.steps) {
            Camera camera;
            camera.channel = step.channel;
            if (!step.partial) {
                units.push_back((step.height == 224 ? full224 : full272).Next(camera, &expected));
                continue;
            }
            fixtures::PartialPicture p =
                fixtures::MakePartialPicture(ZK_ZKC, step.channel, step.height);
            Unit unit;
            unit.channel = step.channel;
            unit.bytes = p.unit;
            units.push_back(unit);
        }
        Make();
        Open(Build(ZK_ZKC, units), 8);
        ASSERT_TRUE(WaitPaused());  // at the end
        ExpectShownAre(log.Taken(), expected);
        engine.reset();
        log.Clear();
    }
}

// --- Sound -------------------------------------------------------------------------------

TEST_F(FilePlayback, AtSpeedOneTheSoundReachesTheDeviceInOrderByteForByte) {
    const CameraRecording r = FourCameras(16, 2, /*withSound=*/true);
    std::vector<uint8_t> expected;
    for (const Unit& u : r.units)
        if (u.audio) {
            const std::vector<uint8_t> pcm = Alaw(u.bytes);
            expected.insert(expected.end(), pcm.begin(), pcm.end());
        }
    Make(ZK_ZKC, 4, true);
    avi->active = true;
    Open(r.bytes, 1);
    ASSERT_TRUE(WaitPaused());
    EXPECT_EQ(log.Count(), r.shown.size());
    // What is left below the ring's 1024-byte margin stays unplayed.
    ASSERT_TRUE(WaitUntil([&] { return device->Heard().size() + 1024 > expected.size(); }, 5000))
        << device->Heard().size() << " of " << expected.size();
    const std::vector<uint8_t> heard = device->Heard();
    ASSERT_LE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));
    // The capture got every played unit as recorded (all of audio channel 0).
    std::vector<std::vector<uint8_t>> raw;
    for (const Unit& u : r.units)
        if (u.audio) raw.push_back(u.bytes);
    EXPECT_EQ(avi->Writes(), raw);
    EXPECT_EQ(avi->videoWrites.load(), 0);
}

TEST_F(FilePlayback, AtAnyOtherSpeedNoSoundIsPlayed) {
    const CameraRecording r = FourCameras(8, 2, /*withSound=*/true);
    for (double speed : {2.0, 0.5, 8.0}) {
        SCOPED_TRACE(speed);
        log.Clear();
        Make(ZK_ZKC, 4, true);
        avi->active = true;
        Open(r.bytes, speed);
        ASSERT_TRUE(WaitPaused());
        EXPECT_EQ(log.Count(), r.shown.size());
        EXPECT_EQ(device->SoundWrites(), 0);
        EXPECT_TRUE(device->Heard().empty());
        EXPECT_TRUE(avi->Writes().empty());
    }
}

TEST_F(FilePlayback, CaptureTakesOnlyAudioChannelZeroInLayoutSix) {
    struct Row {
        int format;
        std::vector<int> captured;  // channels of the units written, in order
    };
    for (const Row& row : {Row{ZK_ZKC, {0, 0}}, Row{ZK_ZKT3, {0, 1, 2, 0}}}) {
        SCOPED_TRACE(row.format);
        std::vector<Unit> units;
        std::vector<Expected> ignored;
        Pictures encoder(row.format, 224);
        int i = 0;
        for (int channel : {0, 1, 2, 0}) {
            Camera camera;
            camera.channel = i++;
            units.push_back(encoder.Next(camera, &ignored));
            units.push_back(Sound(channel, 300, 7 + i));
        }
        const std::vector<uint8_t> bytes = Build(row.format, units);
        log.Clear();
        Make(row.format, 4, true);
        avi->active = true;
        Open(bytes, 1);
        ASSERT_TRUE(WaitPaused());
        std::vector<std::vector<uint8_t>> want;
        for (const Unit& u : units)
            if (u.audio && std::count(row.captured.begin(), row.captured.end(), u.channel) &&
                (row.format != ZK_ZKC || u.channel == 0))
                want.push_back(u.bytes);
        EXPECT_EQ(want.size(), row.captured.size());
        EXPECT_EQ(avi->Writes(), want);
    }
}

// Sound units larger than the ring takes at once (old-style recordings carry 4088 bytes
// of A-law, 8176 bytes of samples) still reach the device whole and in order, also when
// the device has run dry and been stopped in between.
TEST_F(FilePlayback, LargeSoundUnitsGoInWholeAfterTheDeviceRanDry) {
    std::vector<Unit> units;
    std::vector<uint8_t> expected;
    for (int a = 0; a < 3; ++a) {
        Unit sound = Sound(0, kBlockPayloadSize, 60 + a);
        const std::vector<uint8_t> pcm = Alaw(sound.bytes);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
        units.push_back(sound);
        // Enough units between for the device to drain below its margin and stop (it plays
        // 512 bytes per pass), except after the last one.
        for (int v = 0; v < (a < 2 ? 16 : 2); ++v) {
            Unit video;
            video.bytes = fixtures::MakeVideoUnit(ZK_ZK4, v % 4, 300, kTypeVideoFull, a * 50 + v);
            units.push_back(video);
        }
    }
    const std::vector<uint8_t> bytes = Build(ZK_ZK4, units);
    Make(ZK_ZK4, 4, true);
    Open(bytes, 1);
    ASSERT_TRUE(WaitPaused()) << "the sound held the loop";
    // Stopped at the start, and again each time it ran dry between the sound units.
    EXPECT_GE(device->Stops(), 3);
    ASSERT_TRUE(WaitUntil([&] { return device->Heard().size() + 1024 > expected.size(); }, 5000))
        << device->Heard().size() << " of " << expected.size();
    const std::vector<uint8_t> heard = device->Heard();
    ASSERT_LE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));
}

// A device that never plays fills the ring; a pause at speed 1 (which changes neither the
// speed nor the state at once) and a stop still get the loop out of its wait.
TEST_F(FilePlayback, ACommandOrAStopEndsTheWaitForRoomInTheRing) {
    std::vector<Unit> units;
    for (int i = 0; i < 40; ++i) units.push_back(Sound(0, 1200, i));
    const std::vector<uint8_t> bytes = Build(ZK_ZKC, units);
    Make();  // the test device: its position stays where it is
    Open(bytes, 1);
    // Held behind the full ring (three units of 2400 bytes), asking the device again and
    // again where it is.
    const int asked = wave.Calls().position;
    ASSERT_TRUE(WaitUntil([&] { return wave.Calls().position > asked + 50; }));
    ASSERT_LT(engine->Position(), engine->Size());
    ASSERT_EQ(engine->PlayState(), kStateForward);
    engine->Pause();
    ASSERT_TRUE(WaitPaused());
    EXPECT_EQ(engine->Speed(), 1.0);
    engine->Play(1);
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateForward; }));
    engine->CloseRecording();  // returns: the stop ended the wait
    EXPECT_FALSE(engine->HasThread());
    // The device is left looping over silence, not over the last sound.
    const uint8_t* ring = wave.Buffer();
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(std::all_of(ring, ring + wave.BufferSize(), [](uint8_t b) { return b == 0; }));
}

// Sound on two audio channels, each a whole soundtrack of its own: one of them is heard, and
// the other takes no time. Channel 0 by default; in the single view the camera's own
// channel, once the recording has shown that it has one (each channel 1 unit comes first
// here), else channel 0 again.
TEST_F(FilePlayback, OneAudioChannelIsHeardAndTheViewPicksIt) {
    std::vector<Unit> units;
    std::vector<Expected> ignored;
    Pictures encoder(ZK_ZKC, 224);
    std::vector<uint8_t> pcm[2];
    for (int i = 0; i < 12; ++i) {
        Camera camera;
        camera.channel = i % 4;
        units.push_back(encoder.Next(camera, &ignored));
        for (int channel : {1, 0}) {
            units.push_back(Sound(channel, 400, 10 * i + channel));
            const std::vector<uint8_t> decoded = Alaw(units.back().bytes);
            pcm[channel].insert(pcm[channel].end(), decoded.begin(), decoded.end());
        }
    }
    const std::vector<uint8_t> bytes = Build(ZK_ZKC, units);
    const struct {
        int cells, page;
        int heard;
    } rows[] = {{4, 0, 0}, {1, 0, 0}, {1, 1, 1}, {1, 2, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.cells << " cells, page " << row.page);
        log.Clear();
        Make(ZK_ZKC, 4, true);
        ASSERT_EQ(engine->SetLayout(row.cells, row.page), 1);
        Open(bytes, 1);
        ASSERT_TRUE(WaitPaused());
        const std::vector<uint8_t>& expected = pcm[row.heard];
        ASSERT_TRUE(
            WaitUntil([&] { return device->Heard().size() + 1024 > expected.size(); }, 5000))
            << device->Heard().size() << " of " << expected.size();
        const std::vector<uint8_t> heard = device->Heard();
        ASSERT_LE(heard.size(), expected.size());
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));
        engine->CloseRecording();
    }
}

// Four cameras and two audio channels, on a device that plays in real time: four seconds of
// the recording take four seconds, not the eight of both soundtracks one after the other.
TEST_F(FilePlayback, TwoAudioChannelsPlayAtTheRecordedPace) {
    // 50 ms a picture (224 lines in layout 6, frameSkip 2); 100 ms of sound per channel
    // after every second picture.
    constexpr int kPictures = 121;
    std::vector<Unit> units;
    std::vector<Expected> ignored;
    Pictures encoder(ZK_ZKC, 224, 14);
    for (int i = 0; i < kPictures; ++i) {
        Camera camera;
        camera.channel = i % 4;
        camera.full = i < 4;
        units.push_back(encoder.Next(camera, &ignored));
        if (i % 2 == 1)
            for (int channel : {0, 1}) units.push_back(Sound(channel, 1600, 2 * i + channel));
    }
    const std::vector<uint8_t> bytes = Build(ZK_ZKC, units, 2);
    MakeWith(ZK_ZKC, 4, &clocked);
    Open(bytes, 1);
    ASSERT_TRUE(WaitUntil([&] { return log.Count() > 100; }, 20000));
    const std::vector<Shown> shown = log.Taken();
    // From the first second on, when the ring is at its working level: 80 pictures.
    const double seconds = std::chrono::duration<double>(shown[100].at - shown[20].at).count();
    EXPECT_NEAR(seconds, 4.0, 0.1);
}

// When play stops feeding the ring, the device must stop before it plays the ring's old
// sound again: after the last fresh sample it plays at most 20 ms (640 bytes) of anything.
TEST_F(FilePlayback, TheDeviceStopsWithinTwentyMillisecondsOfTheLastFreshSound) {
    // Units that are not pictures, paced at 33 ms each; 100 ms of sound after every third.
    std::vector<Unit> units;
    std::vector<uint8_t> expected;
    for (int i = 0; i < 150; ++i) {
        Unit video;
        video.bytes = fixtures::MakeVideoUnit(ZK_ZKC, i % 4, 300, kTypeVideoFull, i);
        units.push_back(video);
        if (i % 3 == 2) {
            units.push_back(Sound(0, 1600, 500 + i));
            const std::vector<uint8_t> pcm = Alaw(units.back().bytes);
            expected.insert(expected.end(), pcm.begin(), pcm.end());
        }
    }
    const std::vector<uint8_t> bytes = Build(ZK_ZKC, units);
    const struct {
        const char* name;
        std::function<void(CPlayerEngine&)> command;
    } rows[] = {
        {"pause", [](CPlayerEngine& e) { e.Pause(); }},
        {"step forward", [](CPlayerEngine& e) { e.StepForward(); }},
        {"step backward", [](CPlayerEngine& e) { e.StepBackward(); }},
        {"reverse", [](CPlayerEngine& e) { e.PlayBackward(1); }},
        {"speed 2", [](CPlayerEngine& e) { e.Play(2); }},
        {"fast forward", [](CPlayerEngine& e) { e.FastForward(); }},
    };
    constexpr size_t kFreshBytesPerMs = 32;  // 16-bit samples, 16000 a second
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MakeWith(ZK_ZKC, 4, &clocked);
        Open(bytes, 1);
        ASSERT_TRUE(WaitUntil([&] { return clocked.Heard().size() >= 500 * kFreshBytesPerMs; }));
        row.command(*engine);
        // Longer than the ring holds, and than the paused loop's wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::vector<uint8_t> heard = clocked.Heard();
        const size_t fresh =
            std::mismatch(heard.begin(), heard.end(), expected.begin(), expected.end()).first -
            heard.begin();
        EXPECT_GE(fresh, 500 * kFreshBytesPerMs);
        EXPECT_LE(heard.size() - fresh, 20 * kFreshBytesPerMs)
            << "played " << (heard.size() - fresh) / kFreshBytesPerMs << " ms after the last "
            << "fresh sample";
        EXPECT_FALSE(clocked.IsPlaying());
        engine->CloseRecording();
    }
}

// --- The demo recording ------------------------------------------------------------------

std::string DemoPath() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

std::vector<Expected> GoldenCrcs(const std::string& routine) {
    const std::string name =
        routine == "plain" ? "demo_framecrc_plain.txt" : "demo_framecrc_ap922.txt";
    std::ifstream in(std::string(QUORVAN_GOLDEN_DIR) + "/" + name);
    std::vector<Expected> out;
    std::string line;
    while (std::getline(in, line)) {
        unsigned index, channel, w, h, crc;
        if (std::sscanf(line.c_str(), "%u, %u, %u, %u, 0x%x", &index, &channel, &w, &h, &crc) == 5)
            out.push_back({static_cast<int>(channel), w, h, crc});
    }
    return out;
}

class FilePlaybackDemo : public FilePlayback {};

TEST_F(FilePlaybackDemo, ForwardPlayShowsThePicturesOfTheGoldenList) {
    ASSERT_TRUE(std::ifstream(DemoPath()).good())
        << DemoPath() << " is missing: build demo_recording";
    Make();
    const std::vector<Expected> golden = GoldenCrcs(engine->Decoder().Routine().name);
    ASSERT_EQ(golden.size(), 1600u);
    constexpr size_t kShown = 240;
    log.SetHook([this](size_t count) {
        if (count == kShown) engine->Pause();
    });
    engine->SetSpeed(8);
    ASSERT_EQ(engine->OpenRecording(DemoPath(), 0), 1);
    ASSERT_TRUE(
        WaitUntil([&] { return log.Count() == kShown && engine->PlayState() == kStatePaused; }));
    const std::vector<Shown> shown = log.Taken();
    ExpectShownAre(shown, std::vector<Expected>(golden.begin(), golden.begin() + kShown));
    EXPECT_EQ(engine->FrameInterval(), 12500u);  // 272 lines, layout 6
}

TEST_F(FilePlaybackDemo, FastForwardSkipsThroughTheWholeRecording) {
    ASSERT_TRUE(std::ifstream(DemoPath()).good())
        << DemoPath() << " is missing: build demo_recording";
    Make();
    engine->SetSpeed(8);
    log.SetHook([this](size_t count) {
        if (count == 1) engine->FastForward();
    });
    ASSERT_EQ(engine->OpenRecording(DemoPath(), 0), 1);
    ASSERT_TRUE(WaitPaused());
    EXPECT_EQ(engine->Speed(), 16.0);
    EXPECT_EQ(engine->Position(), engine->Size());
    // 7.4 MB in jumps of 320 KiB: every picture shown is one of four channels, and a small
    // part of the 1600 is shown at all.
    const std::vector<Shown> shown = log.Taken();
    EXPECT_GT(shown.size(), 100u);
    EXPECT_LT(shown.size(), 600u);
    for (const Shown& s : shown) EXPECT_LT(s.channel, 4);
}

}  // namespace
}  // namespace quorvan
