// SPDX-License-Identifier: GPL-3.0-or-later
// The live loop, through the engine in client mode: a fake network session owns the two
// real frame queues and the test fills them as the receive thread would. Pictures are made
// with the encoder in the network header layout; what the display, the sound ring, the
// local recorder and the AVI capture receive is checked in order and count.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/colour_convert.h"
#include "codec/video_encoder.h"
#include "engine/file_playback_picture.h"
#include "engine/live_avi_frame.h"
#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "present/audio_decoder.h"
#include "support/partial_picture.h"
#include "support/recording_fixtures.h"
#include "support/sound_fixtures.h"
#include "support/test_pictures.h"
#include "support/wait.h"

namespace quorvan {
namespace {

using fixtures::Alaw;
using fixtures::Crc32;
using fixtures::PlayingWaveDevice;
using fixtures::WaitUntil;

// --- Helpers -------------------------------------------------------------------------------

// A distinct time for every unit, so that a picture shown with another unit's time shows.
FrameInfo InfoFor(int n) {
    FrameInfo info;
    info.time = {2008,
                 1,
                 0,
                 1,
                 10,
                 static_cast<uint16_t>(n / 60 % 60),
                 static_cast<uint16_t>(n % 60),
                 static_cast<uint16_t>(n % 1000)};
    info.words[2] = 1;
    return info;
}

// A picture the loop should present: the encoder's reconstruction is what a decoder that
// holds the previous picture has after each unit.
struct Expected {
    unsigned width = 0;
    unsigned height = 0;
    uint32_t crc = 0;
    std::vector<uint8_t> picture;
};

// Live units as a DVR sends them: network header layout, one camera (the layout has no
// channel field), sequence numbers counting up, header-mode pictures between full ones.
class LiveStream {
  public:
    explicit LiveStream(int height = 224, uint32_t seed = 1)
        : m_height(height), m_seed(seed), m_encoder([] {
              EncoderSettings s;
              s.videoFormat = ZK_ZKN;
              s.quantiser = 8;
              return s;
          }()) {}

    std::vector<uint8_t> Next(bool full, Expected* expected = nullptr) {
        const std::vector<uint8_t> picture =
            test::MakeTestPicture(640, m_height, test::TestScene::Edges, m_seed, m_frame++);
        PictureHeaderFields fields;
        fields.full = full;
        fields.sequence = m_sequence++;
        std::vector<uint8_t> unit;
        EXPECT_TRUE(m_encoder.Encode(picture.data(), 640, m_height, fields, &unit));
        EXPECT_LE(unit.size(), kVideoQueueBufferSize);
        if (expected) {
            const unsigned w = 640, h = static_cast<unsigned>(m_height);
            const uint8_t* recon = m_encoder.Reconstruction(0);
            expected->width = w;
            expected->height = h;
            expected->picture.assign(recon, recon + PictureBytes(w, h));
            expected->crc = Crc32(recon, PictureBytes(w, h));
        }
        return unit;
    }

  private:
    int m_height;
    uint32_t m_seed;
    int m_frame = 0;
    uint16_t m_sequence = 100;
    VideoEncoder m_encoder;
};

// The network session: records what the engine asks of it and owns the two queues, sized
// as the real client sizes them, which the test fills.
class LiveNet final : public NetClientPart {
  public:
    LiveNet() {
        EXPECT_EQ(video.Allocate(kVideoQueueBufferSize, kFrameQueueBuffers), 1);
        EXPECT_EQ(audio.Allocate(kAudioQueueBufferSize, kFrameQueueBuffers), 1);
    }

    void SetNotifyWindow(Notifier*) override {}
    void Configure(const std::string& address, int port, const std::string& password) override {
        Log("Configure(" + address + "," + std::to_string(port) + "," + password + ")");
    }
    void ConfigureRelay(const std::string& relayAddress, int relayPort, const std::string& dvrName,
                        const std::string& password) override {
        Log("ConfigureRelay(" + relayAddress + "," + std::to_string(relayPort) + "," + dvrName +
            "," + password + ")");
    }
    int Start() override {
        Log("Start()");
        if (engine) workerRanAtStart = engine->HasThread();
        if (engine) decoderFormatAtStart = engine->Decoder().videoFormat;
        return startResult.load();
    }
    void StopAndWait() override { Log("StopAndWait()"); }
    int RequestEnd(uint32_t) override { return 1; }
    int IsConnected() const override { return connected.load(); }
    int GetState() const override { return state.load(); }
    std::string GetLastErrorText() const override { return "No response from DVR."; }
    int SendKey(int code) override {
        Log("SendKey(" + std::to_string(code) + ")");
        return connected.load();
    }
    void SetTimeout(uint32_t ms) override { timeout = ms; }
    uint32_t GetTimeout() const override { return timeout.load(); }
    FrameSource& VideoQueue() override { return video; }
    FrameSource& AudioQueue() override { return audio; }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    CFrameQueue video;
    CFrameQueue audio;
    CPlayerEngine* engine = nullptr;
    std::atomic<int> startResult{1};
    std::atomic<int> connected{0};
    std::atomic<int> state{kNetIdle};
    std::atomic<uint32_t> timeout{5000};
    bool workerRanAtStart = false;
    int decoderFormatAtStart = -1;

  private:
    void Log(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Every present, in order. HoldAt(n) makes the n-th present wait inside the display until
// Release, which holds the loop where a slow window would.
class PictureLog final : public PresentObserver {
  public:
    struct Shown {
        int channel = 0;
        FrameTime time;
        unsigned width = 0;
        unsigned height = 0;
        uint32_t crc = 0;
    };

    void OnPresent(int channel, const FrameTime& time, const uint8_t* picture, unsigned width,
                   unsigned height) override {
        std::unique_lock lock(m_mutex);
        m_shown.push_back(
            {channel, time, width, height, Crc32(picture, PictureBytes(width, height))});
        if (m_shown.size() == m_holdAt) {
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_released; });
        }
    }

    void HoldAt(size_t n) {
        std::lock_guard lock(m_mutex);
        m_holdAt = n;
        m_released = false;
    }
    bool WaitHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_held; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    std::vector<Shown> Taken() const {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_shown.size();
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Shown> m_shown;
    size_t m_holdAt = 0;
    bool m_held = false;
    bool m_released = true;
};

class FakeRecorder final : public LocalRecorderPart {
  public:
    void Setup(int, int, int) override {}
    int Start(const std::string& path) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("Start(" + path + ")");
        recording = 1;
        return 1;
    }
    void Stop() override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("Stop()");
        recording = 0;
    }
    int IsRecording() const override { return recording.load(); }
    int WriteVideo(uint8_t* unit, uint32_t n) override {
        std::lock_guard lock(m_mutex);
        m_video.emplace_back(unit, unit + n);
        return 1;
    }
    int WriteAudio(const uint8_t* samples, uint32_t n) override {
        std::lock_guard lock(m_mutex);
        m_audio.emplace_back(samples, samples + n);
        return 1;
    }

    std::vector<std::string> Log() const {
        std::lock_guard lock(m_mutex);
        return m_log;
    }
    std::vector<std::vector<uint8_t>> Video() const {
        std::lock_guard lock(m_mutex);
        return m_video;
    }
    std::vector<std::vector<uint8_t>> Audio() const {
        std::lock_guard lock(m_mutex);
        return m_audio;
    }
    std::atomic<int> recording{0};

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::vector<std::vector<uint8_t>> m_video;
    std::vector<std::vector<uint8_t>> m_audio;
};

class FakeAvi final : public AviSink {
  public:
    struct Frame {
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t crc = 0;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    bool IsActive() const override { return active.load(); }
    int WriteAudio(const uint8_t* bytes, uint32_t n) override {
        std::lock_guard lock(m_mutex);
        m_audio.emplace_back(bytes, bytes + n);
        return 0;
    }
    int WriteVideo(const uint8_t* dib, uint32_t width, uint32_t height) override {
        std::lock_guard lock(m_mutex);
        m_frames.push_back({width, height, Crc32(dib, static_cast<size_t>(width) * height * 3)});
        return 0;
    }
    std::vector<Frame> Frames() const {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<std::vector<uint8_t>> Audio() const {
        std::lock_guard lock(m_mutex);
        return m_audio;
    }
    std::atomic<bool> active{false};

  private:
    mutable std::mutex m_mutex;
    std::vector<Frame> m_frames;
    std::vector<std::vector<uint8_t>> m_audio;
};

// The AVI picture a fresh loop writes for a decoded picture (its buffer starts black).
FakeAvi::Frame AviFrameOf(const Expected& e) {
    std::vector<uint8_t> frame(LiveAviFrameBytes(e.width, e.height), 0);
    MakeLiveAviFrame(frame.data(), e.picture.data(), e.width, e.height);
    return {e.width, 2 * e.height, Crc32(frame.data(), frame.size())};
}

const DisplayRect kVideoArea{0, 0, 640, 448};

// An engine in client mode, configured as the program configures it, connected to the fake
// session (which never connects anywhere).
class LiveLoop : public ::testing::Test {
  protected:
    void TearDown() override {
        log.Release();  // a held loop must be able to end
        engine.reset();
    }

    void Build(WaveDevice* device = nullptr, bool withNet = true) {
        EngineParts parts;
        parts.display = std::make_unique<TappedVideoDisplay>(&log);
        if (withNet) {
            auto client = std::make_unique<LiveNet>();
            net = client.get();
            parts.net = std::move(client);
        }
        auto rec = std::make_unique<FakeRecorder>();
        recorder = rec.get();
        parts.recorder = std::move(rec);
        parts.waveDevice = device ? device : &wave;
        parts.messages = &messages;
        engine = std::make_unique<CPlayerEngine>(std::move(parts));
        auto sink = std::make_unique<FakeAvi>();
        avi = sink.get();
        engine->SetAviSink(std::move(sink));
        if (net) net->engine = engine.get();
        engine->Configure(&window, kVideoArea, ZK_ZKC, ZK_ALAW, 4, 16000, 0);
    }

    // Built, in client mode and connected.
    void Live(WaveDevice* device = nullptr) {
        Build(device);
        ASSERT_EQ(engine->SetMode(kModeClient, 1), 1);
        ASSERT_EQ(engine->Connect("192.0.2.7", 8841, "secret"), 1);
        ASSERT_TRUE(engine->HasThread());
    }

    void PutVideo(const std::vector<uint8_t>& unit, int n) {
        ASSERT_EQ(net->video.Put(unit.data(), static_cast<uint32_t>(unit.size()), InfoFor(n)), 1);
    }
    void PutAudio(const std::vector<uint8_t>& samples) {
        ASSERT_EQ(
            net->audio.Put(samples.data(), static_cast<uint32_t>(samples.size()), FrameInfo{}), 1);
    }
    // Puts a full picture and waits until it is shown: everything queued or signalled
    // before it has been handled by then.
    void Barrier(LiveStream& stream, int n) {
        const size_t before = log.Count();
        PutVideo(stream.Next(true), n);
        ASSERT_TRUE(WaitUntil([&] { return log.Count() > before; }));
    }

    void ExpectShown(const std::vector<Expected>& expected, size_t from = 0) {
        const std::vector<PictureLog::Shown> shown = log.Taken();
        ASSERT_EQ(shown.size(), from + expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("picture " + std::to_string(from + i));
            const PictureLog::Shown& s = shown[from + i];
            EXPECT_EQ(s.channel, 0);
            EXPECT_EQ(s.width, expected[i].width);
            EXPECT_EQ(s.height, expected[i].height);
            EXPECT_EQ(s.crc, expected[i].crc);
        }
    }

    // Declared before the engine, so that they outlive it.
    TestWaveDevice wave;
    // Steps below the ring's 1024-byte margin, so it never overtakes the sound it was given.
    PlayingWaveDevice playing{896};
    RecordingMessageSink messages;
    RecordingNotifier window;
    PictureLog log;
    LiveNet* net = nullptr;  // the parts below are owned by the engine
    FakeRecorder* recorder = nullptr;
    FakeAvi* avi = nullptr;
    std::unique_ptr<CPlayerEngine> engine;
};

// --- Connecting ----------------------------------------------------------------------------

using LiveLoopConnect = LiveLoop;

TEST_F(LiveLoopConnect, ConfiguresTheSessionAndStartsTheWorkerBeforeIt) {
    Live();
    EXPECT_EQ(net->Calls(),
              (std::vector<std::string>{"Configure(192.0.2.7,8841,secret)", "Start()"}));
    EXPECT_TRUE(net->workerRanAtStart) << "the first units would find no consumer";
    EXPECT_EQ(net->decoderFormatAtStart, ZK_ZKN);
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    EXPECT_EQ(engine->Disconnect(), 1);
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(net->Calls().back(), "StopAndWait()");
}

TEST_F(LiveLoopConnect, ByNameConfiguresTheRelaySession) {
    Build();
    ASSERT_EQ(engine->SetMode(kModeClient, 1), 1);
    ASSERT_EQ(engine->ConnectByName("198.51.100.2", 1800, "DVR000", "pw"), 1);
    EXPECT_TRUE(engine->HasThread());
    EXPECT_EQ(net->Calls(),
              (std::vector<std::string>{"ConfigureRelay(198.51.100.2,1800,DVR000,pw)", "Start()"}));
    EXPECT_TRUE(net->workerRanAtStart);
    EXPECT_EQ(net->decoderFormatAtStart, ZK_ZKN);
}

// Configure leaves the decoder in the configured layout; only Connect (or the client-mode
// switch) puts it in the network layout, and player mode puts it back.
TEST_F(LiveLoopConnect, TheDecoderTakesTheNetworkLayoutAndGoesBackForPlayerMode) {
    Build();
    ASSERT_EQ(engine->Mode(), kModeClient);
    ASSERT_EQ(engine->Decoder().videoFormat, ZK_ZKC);
    ASSERT_EQ(engine->Connect("192.0.2.7", 8841, "secret"), 1);
    EXPECT_EQ(net->decoderFormatAtStart, ZK_ZKN);

    // A layout-2 picture decodes: in the configured layout its header would be misread.
    LiveStream stream;
    Expected e;
    PutVideo(stream.Next(true, &e), 0);
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }));
    ExpectShown({e});

    ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);  // ends the session
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(engine->Decoder().videoFormat, ZK_ZKC);
    EXPECT_EQ(net->Calls().back(), "StopAndWait()");
}

TEST_F(LiveLoopConnect, ARunningSessionIsEndedBeforeTheNextOne) {
    Live();
    ASSERT_EQ(engine->Connect("192.0.2.8", 9000, "other"), 1);
    EXPECT_TRUE(engine->HasThread());
    EXPECT_EQ(net->Calls(), (std::vector<std::string>{
                                "Configure(192.0.2.7,8841,secret)", "Start()", "StopAndWait()",
                                "Configure(192.0.2.8,9000,other)", "Start()"}));
    // The new worker is a live loop that shows pictures.
    LiveStream stream;
    Barrier(stream, 0);
}

TEST_F(LiveLoopConnect, ClientModeChosenAgainKeepsTheSessionRunning) {
    Build();
    // A recording opened and closed in player mode stays open in the reader.
    const fixtures::TempFile file(
        "live-leftover.zrf",
        fixtures::BuildRecording(ZK_ZKC, {fixtures::VideoUnit(ZK_ZKC, 0, 900)}));
    ASSERT_EQ(engine->SetMode(kModePlayer, 4), 1);
    ASSERT_EQ(engine->OpenRecording(file.path(), 0), 1);
    engine->CloseRecording();
    ASSERT_EQ(engine->IsRecordingOpen(), 1);
    ASSERT_EQ(engine->SetMode(kModeClient, 1), 1);
    ASSERT_EQ(engine->Connect("192.0.2.7", 8841, "secret"), 1);

    ASSERT_EQ(engine->SetMode(kModeClient, 1), 1);
    EXPECT_TRUE(engine->HasThread());
    EXPECT_EQ(net->Calls().back(), "Start()");
    LiveStream stream;
    Barrier(stream, 0);
}

TEST_F(LiveLoopConnect, RefusedInPlayerModeAndWhenTheSessionCannotStart) {
    Build();
    ASSERT_EQ(engine->SetMode(kModePlayer, 4), 1);
    EXPECT_EQ(engine->Connect("192.0.2.7", 8841, "secret"), 0);
    EXPECT_EQ(engine->ConnectByName("198.51.100.2", 1800, "DVR000", "pw"), 0);
    EXPECT_FALSE(engine->HasThread());
    EXPECT_TRUE(net->Calls().empty());
    EXPECT_EQ(engine->Decoder().videoFormat, ZK_ZKC);

    ASSERT_EQ(engine->SetMode(kModeClient, 1), 1);
    net->startResult = 0;
    EXPECT_EQ(engine->Connect("192.0.2.7", 8841, "secret"), 0);
    EXPECT_FALSE(engine->HasThread()) << "a live loop without a session";
    EXPECT_EQ(engine->LastError(), "No response from DVR.");
}

TEST_F(LiveLoopConnect, WithoutANetworkClientNothingConnects) {
    Build(nullptr, /*withNet=*/false);
    ASSERT_EQ(engine->SetMode(kModeClient, 1), 1);
    EXPECT_EQ(engine->Connect("192.0.2.7", 8841, "secret"), 0);
    EXPECT_EQ(engine->ConnectByName("198.51.100.2", 1800, "DVR000", "pw"), 0);
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(engine->IsConnected(), 0);
    EXPECT_EQ(engine->GetState(), kNetIdle);
    EXPECT_EQ(engine->SendKey(0x10), 0);
    engine->SetTimeout(7000);
    EXPECT_EQ(engine->GetTimeout(), 0u);
    EXPECT_EQ(engine->LastError(), "");
    EXPECT_EQ(engine->Disconnect(), 1);
}

TEST_F(LiveLoopConnect, QueriesAndKeysGoToTheSession) {
    Live();
    net->connected = 1;
    net->state = kNetConnected;
    EXPECT_EQ(engine->IsConnected(), 1);
    EXPECT_EQ(engine->GetState(), kNetConnected);
    EXPECT_EQ(engine->SendKey(0x2A), 1);
    net->connected = 0;
    EXPECT_EQ(engine->SendKey(0x2B), 0);
    engine->SetTimeout(7000);
    EXPECT_EQ(engine->GetTimeout(), 7000u);
    EXPECT_EQ(engine->LastError(), "No response from DVR.");
    const std::vector<std::string> calls = net->Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2], "SendKey(42)");
    EXPECT_EQ(calls[3], "SendKey(43)");
}

TEST_F(LiveLoopConnect, LiveAviModeTakesSixOrSeven) {
    Build();
    EXPECT_EQ(engine->LiveAviMode(), kLiveAviEveryPicture);
    engine->SetLiveAviMode(kLiveAviOnTick);
    EXPECT_EQ(engine->LiveAviMode(), 6);
    for (int bad : {0, 5, 8, -1}) {
        engine->SetLiveAviMode(bad);
        EXPECT_EQ(engine->LiveAviMode(), 6) << bad;
    }
    engine->SetLiveAviMode(kLiveAviEveryPicture);
    EXPECT_EQ(engine->LiveAviMode(), 7);
}

// --- Pictures ----------------------------------------------------------------------------

TEST_F(LiveLoop, PicturesReachTheDisplayInOrderAndEveryOneDecodes) {
    Live();
    for (int height : {224, 272}) {
        SCOPED_TRACE(height);
        LiveStream stream(height, static_cast<uint32_t>(height));
        const size_t before = log.Count();
        std::vector<Expected> expected;
        for (int i = 0; i < 12; ++i) {
            Expected e;
            PutVideo(stream.Next(i % 4 == 0, &e), static_cast<int>(before) + i);
            expected.push_back(std::move(e));
        }
        ASSERT_TRUE(WaitUntil([&] { return log.Count() == before + 12; }));
        ExpectShown(expected, before);
        // Each with its own unit's time.
        const std::vector<PictureLog::Shown> shown = log.Taken();
        for (size_t i = 0; i < 12; ++i)
            EXPECT_EQ(shown[before + i].time, InfoFor(static_cast<int>(before + i)).time) << i;
    }
    EXPECT_EQ(engine->PlayState(), kStateStopped);  // client mode has no play state
}

TEST_F(LiveLoop, ABurstOfSixteenIsShownBackToBackAndTheSeventeenthIsRefused) {
    Live();
    LiveStream stream;
    std::vector<Expected> expected(18);
    std::vector<std::vector<uint8_t>> units;
    for (int i = 0; i < 18; ++i) units.push_back(stream.Next(i % 6 == 0, &expected[i]));

    log.HoldAt(1);
    PutVideo(units[0], 0);
    ASSERT_TRUE(log.WaitHeld());
    // The loop is inside Present with the first unit: the queue is empty and its own.
    for (int i = 1; i <= 16; ++i) PutVideo(units[i], i);
    EXPECT_EQ(
        net->video.Put(units[17].data(), static_cast<uint32_t>(units[17].size()), InfoFor(17)), 0);
    EXPECT_FALSE(net->video.RoomEvent().IsSet());
    log.Release();
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 17; }));
    expected.pop_back();  // the refused one is never shown
    ExpectShown(expected);
    EXPECT_EQ(net->video.FilledCount(), 0u);
}

// The first picture of the stream, or its first of a new size, that codes only part of
// itself shows black (not green) where it codes nothing.
TEST_F(LiveLoop, UncodedAreasOfAFirstPictureOrOfANewSizeAreBlack) {
    Live();
    size_t shown = 0;
    std::vector<Expected> expected;
    auto partial = [&](int height) {
        const fixtures::PartialPicture p = fixtures::MakePartialPicture(ZK_ZKN, 0, height);
        PutVideo(p.unit, int(shown++));
        expected.push_back({p.width, p.height, Crc32(p.shown.data(), p.shown.size()), p.shown});
    };
    auto full = [&](int height) {
        LiveStream stream(height, uint32_t(height));
        Expected e;
        PutVideo(stream.Next(true, &e), int(shown++));
        expected.push_back(std::move(e));
    };
    partial(224);  // the stream's first picture
    full(272);
    partial(224);  // a new size
    full(224);
    partial(272);
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == shown; }));
    ExpectShown(expected);
}

// A unit whose header the decoder rejects and one whose data fails to decode are dropped;
// the next picture is shown as usual and the recorder sees neither.
TEST_F(LiveLoop, ABadUnitIsDroppedAndTheNextOneShown) {
    Live();
    ASSERT_EQ(engine->StartLocalRecording("live.zrf"), 1);
    LiveStream stream;
    Expected first, second, third;
    const std::vector<uint8_t> a = stream.Next(true, &first);
    std::vector<uint8_t> cut = stream.Next(true);
    cut.resize(cut.size() / 2);  // fewer slices than any picture has
    std::vector<uint8_t> badRow = stream.Next(true);
    // The last slice names a row below the picture: the header parses, the decode fails.
    size_t last = 0;
    for (size_t i = 5; i + 3 < badRow.size(); ++i)
        if (badRow[i] == 0 && badRow[i + 1] == 0 && badRow[i + 2] == 1) last = i + 3;
    ASSERT_GT(last, 0u);
    badRow[last] = 0xF0;  // row 30 of 14
    const std::vector<uint8_t> notAPicture = {0, 0, 1, 0xFA, 1, 2, 3, 4, 5, 6, 7};
    const std::vector<uint8_t> b = stream.Next(true, &second);
    const std::vector<uint8_t> c = stream.Next(false, &third);

    PutVideo(a, 0);
    PutVideo(cut, 1);
    PutVideo(notAPicture, 2);
    PutVideo(badRow, 3);
    PutVideo(b, 4);
    PutVideo(c, 5);
    // The recorder takes a unit after it is presented.
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 3 && recorder->Video().size() == 3; }));
    ExpectShown({first, second, third});
    const std::vector<PictureLog::Shown> shown = log.Taken();
    EXPECT_EQ(shown[1].time, InfoFor(4).time);
    EXPECT_EQ(recorder->Video(), (std::vector<std::vector<uint8_t>>{a, b, c}));
}

// --- Sound ---------------------------------------------------------------------------------

TEST_F(LiveLoop, SoundReachesTheRingInOrder) {
    Live();
    std::vector<uint8_t> expected;
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint8_t> samples = fixtures::MakeAudioSamples(300, 40 + i);
        PutAudio(samples);
        const std::vector<uint8_t> pcm = Alaw(samples);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
    // The device stands still, so everything lies in the ring from where it was primed.
    ASSERT_TRUE(WaitUntil([&] { return engine->WaveOut().Written() == expected.size(); }))
        << engine->WaveOut().Written();
    const uint8_t* ring = engine->WaveOut().Ring();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), ring));
    EXPECT_TRUE(log.Taken().empty());  // sound needs no picture
}

// Full-size units (4096 bytes, 8192 once decoded) are more than the ring takes at once; they
// go in pieces, in order, each as soon as the device has played enough.
TEST_F(LiveLoop, FullSizeSoundUnitsArePlayedWholeAndInOrder) {
    Live(&playing);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 6; ++i) {
        const std::vector<uint8_t> samples =
            fixtures::MakeAudioSamples(kAudioQueueBufferSize, 70 + i);
        PutAudio(samples);
        const std::vector<uint8_t> pcm = Alaw(samples);
        expected.insert(expected.end(), pcm.begin(), pcm.end());
    }
    // What is left below the ring's 1024-byte margin stays unplayed.
    ASSERT_TRUE(WaitUntil([&] { return playing.Heard().size() + 1024 > expected.size(); }))
        << playing.Heard().size() << " of " << expected.size();
    const std::vector<uint8_t> heard = playing.Heard();
    ASSERT_LE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), expected.begin()));
}

// The loop's wait has a limit, so the flow control runs without sound arriving: a device
// whose sound has run out is paused instead of looping over the ring's old content.
TEST_F(LiveLoop, TheDeviceIsPausedOnceLiveSoundStops) {
    for (bool picturesGoOn : {false, true}) {
        SCOPED_TRACE(picturesGoOn ? "pictures go on" : "nothing arrives");
        engine.reset();
        Live();
        EXPECT_TRUE(WaitUntil([&] { return wave.IsPaused(); })) << "no sound yet: held";
        PutAudio(fixtures::MakeAudioSamples(1000, 5));
        // 2000 bytes ahead of the device: it runs.
        ASSERT_TRUE(WaitUntil([&] { return wave.IsPlaying(); }));
        ASSERT_EQ(engine->WaveOut().Written(), 2000u);
        wave.Advance(2000);  // all of it played
        LiveStream stream;
        int n = 0;
        const bool paused = WaitUntil([&] {
            // Pictures every few milliseconds would keep a wait without limit from ever
            // timing out; the flow control must run all the same.
            if (picturesGoOn && net->video.FreeCount() > 0) PutVideo(stream.Next(true), n++);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return wave.IsPaused();
        });
        EXPECT_TRUE(paused);
        EXPECT_FALSE(wave.IsPlaying());
    }
}

// --- Stop ----------------------------------------------------------------------------------

// The loop is held in the sound retry by a device that never plays: a stop still ends it,
// and the local recording it fed is closed.
TEST_F(LiveLoop, AStopEndsTheLoopEvenWhileTheRingIsFull) {
    Live();
    ASSERT_EQ(engine->StartLocalRecording("live.zrf"), 1);
    for (int i = 0; i < 3; ++i) PutAudio(fixtures::MakeAudioSamples(kAudioQueueBufferSize, 90 + i));
    // The first unit filled the ring (the device was paused, so all of it went in); the
    // second is taken and waits for room that never comes.
    ASSERT_TRUE(WaitUntil(
        [&] { return engine->WaveOut().Written() == 8192u && net->audio.FilledCount() == 1; }));
    EXPECT_EQ(engine->Disconnect(), 1);
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(recorder->recording.load(), 0);
    EXPECT_EQ(recorder->Log(), (std::vector<std::string>{"Start(live.zrf)", "Stop()"}));
    // Only the unit that was played whole was recorded.
    EXPECT_EQ(recorder->Audio().size(), 1u);
}

// --- Local recording ---------------------------------------------------------------------

TEST_F(LiveLoop, TheRecorderGetsEveryUnitUnchangedAndIsStoppedAtTheEnd) {
    Live();
    LiveStream stream;
    PutVideo(stream.Next(true), 0);
    PutAudio(fixtures::MakeAudioSamples(100, 9));
    // Pictures win over sound in the loop's wait, so once the ring has the sound, the
    // picture queued before it has been wholly handled.
    ASSERT_TRUE(WaitUntil([&] { return engine->WaveOut().Written() == 200u; }));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_TRUE(recorder->Video().empty()) << "not recording yet";
    EXPECT_TRUE(recorder->Audio().empty()) << "not recording yet";

    ASSERT_EQ(engine->StartLocalRecording("live.zrf"), 1);
    std::vector<std::vector<uint8_t>> video, audio;
    for (int i = 0; i < 6; ++i) {
        video.push_back(stream.Next(i % 3 == 0));
        PutVideo(video.back(), i + 1);
        audio.push_back(fixtures::MakeAudioSamples(200 + 10 * i, 20 + i));
        PutAudio(audio.back());
    }
    ASSERT_TRUE(WaitUntil([&] {
        return recorder->Video().size() == video.size() && recorder->Audio().size() == audio.size();
    }));
    EXPECT_EQ(recorder->Video(), video);
    EXPECT_EQ(recorder->Audio(), audio);
    EXPECT_TRUE(avi->Audio().empty()) << "no capture running";

    EXPECT_EQ(engine->Disconnect(), 1);
    EXPECT_EQ(recorder->Log(), (std::vector<std::string>{"Start(live.zrf)", "Stop()"}));
    EXPECT_EQ(engine->IsLocalRecording(), 0);
}

// --- AVI capture -------------------------------------------------------------------------

TEST_F(LiveLoop, InModeSevenEveryPictureIsWrittenAndTicksWriteNothing) {
    Live();
    avi->active = true;
    LiveStream stream;
    std::vector<FakeAvi::Frame> want;
    for (int i = 0; i < 5; ++i) {
        Expected e;
        PutVideo(stream.Next(i % 2 == 0, &e), i);
        want.push_back(AviFrameOf(e));
        ASSERT_TRUE(WaitUntil([&] { return log.Count() == static_cast<size_t>(i + 1); }));
        engine->AviTick().Set();
        ASSERT_TRUE(WaitUntil([&] { return !engine->AviTick().IsSet(); })) << "tick taken";
    }
    std::vector<std::vector<uint8_t>> sound;
    for (int i = 0; i < 3; ++i) {
        sound.push_back(fixtures::MakeAudioSamples(256, 60 + i));
        PutAudio(sound.back());
    }
    ASSERT_TRUE(WaitUntil([&] { return avi->Audio().size() == sound.size(); }));
    Expected last;
    PutVideo(stream.Next(true, &last), 5);  // after every tick and sound unit
    want.push_back(AviFrameOf(last));
    // A tick that wrote would show as a frame too many or out of place.
    ASSERT_TRUE(WaitUntil([&] { return avi->Frames().size() >= want.size(); }));
    EXPECT_EQ(avi->Frames(), want);
    EXPECT_EQ(want.front().width, 640u);
    EXPECT_EQ(want.front().height, 448u);
    EXPECT_EQ(avi->Audio(), sound);
}

TEST_F(LiveLoop, InModeSixEachTickWritesTheLastPictureOnce) {
    Live();
    engine->SetLiveAviMode(kLiveAviOnTick);
    avi->active = true;
    LiveStream stream;
    auto tick = [&](size_t framesAfter) {
        engine->AviTick().Set();
        ASSERT_TRUE(WaitUntil([&] { return avi->Frames().size() == framesAfter; }))
            << avi->Frames().size();
        ASSERT_TRUE(WaitUntil([&] { return !engine->AviTick().IsSet(); }));
    };

    // Nothing decoded yet: a tick has no picture to write.
    engine->AviTick().Set();
    ASSERT_TRUE(WaitUntil([&] { return !engine->AviTick().IsSet(); }));
    Expected p1, p2, p3;
    PutVideo(stream.Next(true, &p1), 0);
    PutVideo(stream.Next(false, &p2), 1);
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 2; }));
    EXPECT_TRUE(avi->Frames().empty()) << "pictures alone write nothing in mode 6";

    tick(1);
    tick(2);  // no new picture since: the same one again
    PutVideo(stream.Next(false, &p3), 2);
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 3; }));
    tick(3);
    // A last picture after the ticks: once it is shown, every tick has been handled.
    Barrier(stream, 3);
    const std::vector<FakeAvi::Frame> want = {AviFrameOf(p2), AviFrameOf(p2), AviFrameOf(p3)};
    EXPECT_EQ(avi->Frames(), want);
}

TEST_F(LiveLoop, WithoutCaptureNothingIsWritten) {
    Live();
    LiveStream stream;
    PutVideo(stream.Next(true), 0);
    PutAudio(fixtures::MakeAudioSamples(256, 3));
    engine->AviTick().Set();
    ASSERT_TRUE(WaitUntil([&] { return !engine->AviTick().IsSet() && log.Count() == 1; }));
    engine->SetLiveAviMode(kLiveAviOnTick);
    engine->AviTick().Set();
    ASSERT_TRUE(WaitUntil([&] { return !engine->AviTick().IsSet(); }));
    Barrier(stream, 1);
    ASSERT_TRUE(WaitUntil([&] { return net->audio.FilledCount() == 0; }));
    EXPECT_TRUE(avi->Frames().empty());
    EXPECT_TRUE(avi->Audio().empty());
}

// --- The AVI picture ---------------------------------------------------------------------

struct AviFrameCase {
    unsigned w;
    unsigned h;
};

void PrintTo(const AviFrameCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h;
}

class LiveLoopAviFrame : public ::testing::TestWithParam<AviFrameCase> {};

// Even rows: the picture converted bottom-up, as the plain conversion gives it. Odd rows:
// the rounded-down average of the rows on either side. The last row: the one below again.
TEST_P(LiveLoopAviFrame, DoublesTheRowsWithAveragesBetween) {
    const auto [w, h] = GetParam();
    const std::vector<uint8_t> picture =
        test::MakeTestPicture(static_cast<int>(w), static_cast<int>(h), test::TestScene::Noise, 3);
    const size_t row = 3 * static_cast<size_t>(w);
    std::vector<uint8_t> plain(row * h);
    YuvToDib24(plain.data(), picture.data(), static_cast<int>(w), static_cast<int>(h));

    constexpr uint8_t kSentinel = 0xA7;
    std::vector<uint8_t> frame(LiveAviFrameBytes(w, h) + 64, kSentinel);
    MakeLiveAviFrame(frame.data(), picture.data(), w, h);

    bool sawOddSum = false;
    for (unsigned k = 0; k < h; ++k) {
        ASSERT_TRUE(std::equal(plain.begin() + k * row, plain.begin() + (k + 1) * row,
                               frame.begin() + 2 * k * row))
            << "row " << 2 * k;
    }
    for (unsigned k = 0; k + 1 < h; ++k) {
        for (size_t i = 0; i < row; ++i) {
            const unsigned a = plain[k * row + i], b = plain[(k + 1) * row + i];
            sawOddSum |= (a + b) % 2 == 1;
            ASSERT_EQ(frame[(2 * k + 1) * row + i], (a + b) / 2)
                << "row " << 2 * k + 1 << " byte " << i;
        }
    }
    EXPECT_TRUE(sawOddSum) << "the picture never tells rounding down from rounding to nearest";
    const auto top = frame.begin() + (2 * h - 1) * row;
    EXPECT_TRUE(std::equal(top, top + row, top - row)) << "the top row repeats the one below";
    EXPECT_TRUE(std::all_of(top + row, frame.end(), [](uint8_t b) { return b == kSentinel; }))
        << "what lies beyond the frame is not written";
}

INSTANTIATE_TEST_SUITE_P(Sizes, LiveLoopAviFrame,
                         ::testing::Values(AviFrameCase{640, 224}, AviFrameCase{640, 272},
                                           AviFrameCase{320, 112}, AviFrameCase{320, 128},
                                           AviFrameCase{16, 2}));

TEST(LiveLoopAviFrameRefused, SizesTheConversionDoesNotTakeWriteNothing) {
    const std::vector<uint8_t> picture(64 * 64 * 3 / 2, 90);
    for (const AviFrameCase c :
         {AviFrameCase{0, 16}, AviFrameCase{16, 0}, AviFrameCase{15, 16}, AviFrameCase{16, 15}}) {
        std::vector<uint8_t> frame(LiveAviFrameBytes(64, 64), 0x5C);
        MakeLiveAviFrame(frame.data(), picture.data(), c.w, c.h);
        EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0x5C; }))
            << c.w << "x" << c.h;
    }
    MakeLiveAviFrame(nullptr, picture.data(), 16, 16);  // no crash
}

}  // namespace
}  // namespace quorvan
