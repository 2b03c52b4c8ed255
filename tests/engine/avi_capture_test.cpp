// SPDX-License-Identifier: GPL-3.0-or-later
// The AVI button through the engine, headless: its rates, what it asks, and the files it
// makes as ffprobe and ffmpeg read them. Player mode draws through the real video window,
// whose composite goes to the file; client mode takes pictures from a session that the test
// fills as the receive thread would.

#include "engine/avi_capture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/video_encoder.h"
#include "engine/gui_app.h"
#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "engine/video_wnd_display.h"
#include "export/avi_test_support.h"
#include "media/record_reader.h"
#include "present/video_wnd.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/sim_process.h"
#include "support/sound_fixtures.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"
#include "support/wait.h"

namespace quorvan {
namespace {

using fixtures::TempFile;
using fixtures::WaitUntil;

// --- Rates ---------------------------------------------------------------------------------

struct PlayerRateCase {
    unsigned height;
    int videoFormat;
    uint16_t channelMask;
    int frameSkip;
    int rate;
};

TEST(AviCaptureRate, PlayerModeFollowsTheTableAndTheCap) {
    const PlayerRateCase cases[] = {
        {224, ZK_ZKC, 0x0001, 1, 30},   // min(30, 60 / 2 / 1)
        {224, ZK_ZKC, 0x000F, 0, 15},   // min(30, 60 / 1 / 4)
        {272, ZK_ZKT3, 0x0003, 1, 25},  // min(25, 100 / 2 / 2)
        {272, ZK_ZKC, 0x000F, 2, 4},    // the demo: 50 / 3 / 4 = 4.17
        {224, ZK_ZK4, 0x0003, 0, 15},   // 30 / 1 / 2
        {272, ZK_ZKN, 0x0001, 0, 25},
        {224, ZK_ZKT3, 0x0001, 0, 30},  // 120 capped
        {224, ZK_ZK9, 0x0000, 3, 30},   // no channel named: the cap
        {272, ZK_ZKT, 0x0000, 0, 25},
        {224, ZK_ZK4, 0xFFFF, 1, 1},  // 30 / 2 / 16 < 1: one frame a second, not none
    };
    for (const PlayerRateCase& c : cases)
        EXPECT_EQ(PlayerAviRate(c.height, c.videoFormat, c.channelMask, c.frameSkip), c.rate)
            << c.height << " lines, format " << c.videoFormat << ", mask " << c.channelMask
            << ", frameSkip " << c.frameSkip;
}

TEST(AviCaptureRate, ClientModeIs25ForPalPicturesOrALowSpeedLine) {
    EXPECT_EQ(ClientAviRate(224, false), 30);
    EXPECT_EQ(ClientAviRate(224, true), 25);
    EXPECT_EQ(ClientAviRate(272, false), 25);
    EXPECT_EQ(ClientAviRate(272, true), 25);
}

// --- Fixtures ------------------------------------------------------------------------------

// The window's side: fixed answers, and a record of what was asked and shown.
class ScriptedUi final : public AviCaptureUi {
  public:
    bool AskYesNo(const std::string& question) override {
        questions.push_back(question);
        return yes;
    }
    bool ChooseSavePath(const AviSaveDialog& dialog, std::string* chosen) override {
        dialogs.push_back(dialog);
        if (engine) busyInDialog.push_back(engine->AviBusy());
        if (path.empty()) return false;
        *chosen = path;
        return true;
    }
    void ShowAviButton(const std::string& text) override { buttons.push_back(text); }

    bool yes = false;
    std::string path;                       // empty: the dialog is cancelled
    const CPlayerEngine* engine = nullptr;  // asked whether it is busy while the dialog is open
    std::vector<int> busyInDialog;
    std::vector<std::string> questions;
    std::vector<AviSaveDialog> dialogs;
    std::vector<std::string> buttons;
};

// Messages may come from the worker (a refused write); kept under a lock.
class LockedMessages final : public MessageSink {
  public:
    void Show(const UserMessage& message) override {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(message);
    }
    std::vector<UserMessage> Taken() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<UserMessage> m_messages;
};

// The channels of the pictures presented while the window composed them, in order.
class ComposedChannels final : public PresentObserver {
  public:
    explicit ComposedChannels(const CVideoWnd& window) : m_window(window) {}
    void OnPresent(int channel, const FrameTime&, const uint8_t*, unsigned, unsigned) override {
        std::lock_guard lock(m_mutex);
        ++m_presents;
        if (m_window.CompositeCaptureOn()) m_channels.push_back(channel);
    }
    std::vector<int> Channels() const {
        std::lock_guard lock(m_mutex);
        return m_channels;
    }
    size_t Presents() const {
        std::lock_guard lock(m_mutex);
        return m_presents;
    }

  private:
    const CVideoWnd& m_window;
    mutable std::mutex m_mutex;
    std::vector<int> m_channels;
    size_t m_presents = 0;
};

// Frames the composite emits for pictures of these channels: one each time a channel comes
// that is already in the frame being composed.
size_t CompositeFrames(const std::vector<int>& channels) {
    size_t frames = 0;
    unsigned drawn = 0;
    for (int c : channels) {
        if (drawn & (1u << c)) {
            ++frames;
            drawn = 0;
        }
        drawn |= 1u << c;
    }
    return frames;
}

// The demo's sound units in recorded order, as the reader delivers them.
std::vector<std::vector<uint8_t>> SoundUnits(const std::string& path) {
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    EXPECT_EQ(reader.Open(path, 0), 1);
    std::vector<std::vector<uint8_t>> units;
    for (const fixtures::TestUnit& unit : fixtures::ReadAll(reader, false))
        if (unit.audio && unit.channel == 0) units.push_back(unit.bytes);
    return units;
}

// The first unit of a run of whole units, back to back, that makes up `sound` and ends with
// the last unit; -1 when there is none (a unit missing, cut or out of order).
int RunOfUnitsToTheEnd(const std::vector<std::vector<uint8_t>>& units,
                       const std::vector<uint8_t>& sound) {
    size_t end = sound.size();
    for (int i = static_cast<int>(units.size()) - 1; i >= 0; --i) {
        const std::vector<uint8_t>& u = units[static_cast<size_t>(i)];
        if (u.size() > end || !std::equal(u.begin(), u.end(), sound.begin() + (end - u.size())))
            return -1;
        end -= u.size();
        if (end == 0) return i;
    }
    return -1;
}

// RunOfUnitsToTheEnd for sound that may end in up to `most` bytes of A-law silence.
int RunOfUnitsBeforeSilence(const std::vector<std::vector<uint8_t>>& units,
                            std::vector<uint8_t> sound, size_t most) {
    for (size_t n = 0;; ++n) {
        if (const int first = RunOfUnitsToTheEnd(units, sound); first >= 0) return first;
        if (n == most || sound.empty() || sound.back() != 0xd5) return -1;
        sound.pop_back();
    }
}

// A demo recording of 10 s to play through, made by the program that makes the demo.
const std::string& TenSecondDemo() {
    static TempFile file("capture-demo.zrf");
    static const bool made = [] {
        const auto result =
            fixtures::RunProgram("quorvan-make-demo", {file.path(), "--seconds", "10"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.exitCode == 0;
    }();
    EXPECT_TRUE(made);
    return file.path();
}

std::string DemoPath() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

// An engine in player mode drawing through the real window (accelerated path, four cells),
// with the capture's questions answered by the test and Motion JPEG as the codec.
class PlayerCapture : public ::testing::Test {
  protected:
    void Build(WaveDevice* device) {
        test::EnsureGuiApp();
        window = std::make_unique<CVideoWnd>(&messages);
        composed = std::make_unique<ComposedChannels>(*window);
        EngineParts parts;
        parts.display = std::make_unique<TappedVideoDisplay>(
            composed.get(), std::make_unique<VideoWndDisplay>(*window));
        parts.waveDevice = device;
        parts.messages = &messages;
        engine = std::make_unique<CPlayerEngine>(std::move(parts));
        engine->Configure(nullptr, DisplayRect{0, 0, 1280, 1088}, ZK_ZKC, ZK_ALAW, 4, 16000, 0);
        engine->SetMode(kModePlayer, 4);
        engine->SetLayout(4, 0);
        engine->SetUseDirectDraw(1);
        engine->SetAviCodecChooser(&chooser);
        engine->SetAviCaptureUi(&ui);
    }

    // Opens the recording, goes back to its first picture and waits there, paused, until
    // nothing more is drawn.
    void OpenAtTheStart(const std::string& path) {
        ASSERT_EQ(engine->OpenRecording(path, 0), 1);
        engine->Seek(0);
        ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStatePaused; }));
        size_t seen = composed->Presents();
        ASSERT_TRUE(WaitUntil(
            [&] {
                const size_t now = composed->Presents();
                if (now != seen) {
                    seen = now;
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return composed->Presents() == seen;
            },
            20000));
    }

    void TearDown() override {
        if (engine) engine->CloseRecording();
        engine.reset();
    }

    // Declared before the engine, so that they outlive it.
    TestWaveDevice wave;                  // plays only when the test moves it on
    fixtures::ClockedWaveDevice clocked;  // plays in real time
    LockedMessages messages;
    ScriptedUi ui;
    FixedAviCodecChooser chooser{AviCompression{AviVideoCodec::kMjpeg, 0, 0}};
    std::unique_ptr<CVideoWnd> window;
    std::unique_ptr<ComposedChannels> composed;
    std::unique_ptr<CPlayerEngine> engine;
};

// --- Availability and the dialogs ----------------------------------------------------------

TEST(AviCapture, NothingPlayingAndNoDvrConnectedNothingHappens) {
    ScriptedUi ui;
    TempFile file("never.avi");
    ui.path = file.path();
    TestWaveDevice wave;
    EngineParts parts;
    parts.waveDevice = &wave;
    CPlayerEngine engine(std::move(parts));
    engine.Configure(nullptr, DisplayRect{0, 0, 640, 448}, ZK_ZKC, ZK_ALAW, 4, 16000, 0);
    engine.SetAviCaptureUi(&ui);
    const double speed = 2;
    engine.SetSpeed(speed);
    for (int mode : {kModePlayer, kModeClient}) {
        ASSERT_EQ(engine.SetMode(mode, 4), 1);
        engine.AviCommand();
        EXPECT_TRUE(ui.questions.empty());
        EXPECT_TRUE(ui.dialogs.empty());
        EXPECT_TRUE(ui.buttons.empty());
        EXPECT_EQ(engine.AviActive(), 0);
        EXPECT_EQ(engine.AviBusy(), 0);
        EXPECT_EQ(engine.PendingCommand(), kCommandNone) << "not even paused";
        EXPECT_EQ(engine.Speed(), speed);
        EXPECT_EQ(engine.AviWriter().State(), kAviStateClosed);
        EXPECT_FALSE(file.Exists());
    }
}

TEST_F(PlayerCapture, ACancelledSaveDialogMakesNothingAndPlaysOnAtSpeedOne) {
    Build(&wave);
    ASSERT_EQ(engine->OpenRecording(DemoPath(), 0), 1);
    engine->Play(2);
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateForward; }));
    ui.engine = engine.get();
    engine->AviCommand();  // ui.path is empty: cancelled
    EXPECT_EQ(ui.busyInDialog, std::vector<int>{1});
    EXPECT_TRUE(ui.questions.empty()) << "the low-speed question is the client's";
    ASSERT_EQ(ui.dialogs.size(), 1u);
    const AviSaveDialog& dialog = ui.dialogs[0];
    EXPECT_EQ(dialog.defaultExtension, "avi");
    EXPECT_EQ(dialog.defaultName, "DVR.avi");
    EXPECT_EQ(dialog.filter, "AVI Files (*.avi)|*.avi||");
    EXPECT_EQ(dialog.initialPath, "");
    EXPECT_EQ(dialog.capacity, 8192u);
    EXPECT_TRUE(ui.buttons.empty());
    EXPECT_EQ(engine->AviActive(), 0);
    EXPECT_EQ(engine->AviBusy(), 0);
    EXPECT_EQ(engine->PendingCommand(), kCommandForward);
    EXPECT_EQ(engine->Speed(), 1.0);
    EXPECT_EQ(engine->AviWriter().State(), kAviStateClosed);
}

// A folder that is not there: the user is told why, nothing starts, play goes on.
TEST_F(PlayerCapture, AFileThatCannotBeMadeIsToldAndStartsNothing) {
    Build(&wave);
    OpenAtTheStart(DemoPath());
    ui.path = testing::TempDir() + "/no-such-folder/x.avi";
    engine->AviCommand();
    EXPECT_EQ(engine->AviActive(), 0);
    EXPECT_TRUE(ui.buttons.empty());
    EXPECT_EQ(engine->PendingCommand(), kCommandForward);
    const std::vector<UserMessage> told = messages.Taken();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, kAviCreateFailedMessage);
    EXPECT_EQ(told[0].subject, ui.path);
    EXPECT_EQ(told[0].detail, std::strerror(ENOENT));
}

// --- Player mode: the demo into a file -----------------------------------------------------

// From the first picture to the end of a 10 s recording: the file is w x 2h at the table's
// rate, holds the recorded sound byte for byte, and its pictures are repeated or dropped
// against that sound, so that both streams last as long (the composed rounds come faster
// than the table's rate).
TEST_F(PlayerCapture, TheDemoBecomesAFileWhosePicturesKeepTimeWithTheRecordedSound) {
    Build(&clocked);  // real time, so that the loop plays at speed 1
    const std::string demo = TenSecondDemo();
    OpenAtTheStart(demo);
    TempFile file("player.avi");
    ui.path = file.path();
    engine->AviCommand();
    ASSERT_EQ(engine->AviActive(), 1);
    EXPECT_EQ(ui.buttons, std::vector<std::string>{kAviFinishText});
    EXPECT_EQ(engine->AviChannels(), 4);
    EXPECT_EQ(engine->AviPath(), file.path());
    EXPECT_EQ(engine->Speed(), 1.0);
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateForward; }));
    // Five failed reads at the end pause it.
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStatePaused; }, 60000));
    engine->AviCommand();
    EXPECT_EQ(engine->AviActive(), 0);
    EXPECT_EQ(ui.buttons, (std::vector<std::string>{kAviFinishText, kAviStartText}));
    EXPECT_TRUE(messages.Taken().empty());

    // The rate from the recording's own channelMask and frameSkip.
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    ASSERT_EQ(reader.Open(demo, 0), 1);
    std::vector<uint8_t> unit(kMaxVideoUnit);
    ASSERT_GT(reader.ReadNext(unit.data()), 0u);
    const int rate = PlayerAviRate(272, ZK_ZKC, reader.ChannelMask(), reader.FrameSkip());

    auto streams = test::ProbeStreams(file.path());
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[0]["width"], "640");
    EXPECT_EQ(streams[0]["height"], "544");
    EXPECT_EQ(streams[0]["r_frame_rate"], std::to_string(rate) + "/1");
    EXPECT_EQ(streams[1]["codec_name"], "pcm_alaw");
    EXPECT_EQ(streams[1]["sample_rate"], "16000");
    EXPECT_EQ(streams[1]["channels"], "1");
    EXPECT_EQ(test::DecodeErrors(file.path()), "");

    // Both streams as long as the play, within 2%.
    const std::vector<uint8_t> written = test::ExtractAudio(file.path(), "alaw");
    const double video = std::stod(streams[0]["nb_read_packets"]) / rate;
    const double sound = written.size() / 16000.0;  // one byte a sample
    EXPECT_GT(CompositeFrames(composed->Channels()), size_t(video * rate))
        << "the rounds came faster than the rate: some were dropped";
    EXPECT_NEAR(sound, 10.0, 0.5);
    EXPECT_NEAR(video, sound, 0.02 * sound) << video * rate << " frames";

    // Every sound unit after the first picture, through to the last, and after it no more
    // silence than the last picture's frame may reach past it: a frame and a unit.
    const std::vector<std::vector<uint8_t>> units = SoundUnits(demo);
    ASSERT_FALSE(units.empty());
    const int first = RunOfUnitsBeforeSilence(units, written, 16000 / rate + units.back().size());
    EXPECT_GE(first, 0) << written.size() << " bytes are not the recording's units to the end";
    EXPECT_LE(first, 1) << "the capture began at the first picture";

    // The next capture's dialog offers this file again.
    ui.path.clear();
    engine->AviCommand();
    ASSERT_EQ(ui.dialogs.size(), 2u);
    EXPECT_EQ(ui.dialogs[1].initialPath, file.path());
}

// Play pressed while the loop waits for room in the sound ring, and pauses, twenty commands
// in all: the file's sound is still every unit read, back to back.
TEST_F(PlayerCapture, CommandsDuringACaptureLoseNoSound) {
    Build(&wave);
    OpenAtTheStart(DemoPath());
    TempFile file("commands.avi");
    ui.path = file.path();
    engine->AviCommand();
    ASSERT_EQ(engine->AviActive(), 1);

    // Held behind the full ring, asking the device again and again where it is.
    auto waitHeld = [&] {
        const int asked = wave.Calls().position;
        return WaitUntil([&] { return wave.Calls().position > asked + 200; });
    };
    constexpr uint32_t kUnitPcm = 2400;  // one demo unit as 16-bit samples
    int commands = 0;
    for (int round = 0; round < 5; ++round) {
        for (int press = 0; press < 2; ++press) {
            ASSERT_TRUE(waitHeld());
            engine->Play(1);  // changes nothing: the wait goes on with the unit
            ++commands;
            wave.Advance(kUnitPcm);
        }
        ASSERT_TRUE(waitHeld());
        engine->Pause();  // leaves forward play: the wait ends, the unit still goes to the file
        ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStatePaused; }));
        engine->Play(1);
        commands += 2;
        wave.Advance(kUnitPcm);
    }
    EXPECT_EQ(commands, 20);
    ASSERT_TRUE(waitHeld());
    engine->Pause();
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStatePaused; }));
    engine->AviCommand();
    ASSERT_EQ(engine->AviActive(), 0);

    const std::vector<std::vector<uint8_t>> units = SoundUnits(DemoPath());
    const std::vector<uint8_t> sound = test::ExtractAudio(file.path(), "alaw");
    // A run from the second unit (the first came before the first picture) with none left
    // out, of at least one unit for each time the ring let one in; then at most the silence
    // that makes the sound as long as the pictures (a frame and a unit).
    size_t at = 0;
    size_t taken = 0;
    const size_t most = 16000 + units[1].size();  // the demo's rate is at least 1
    auto silentToTheEnd = [&](size_t from) {
        return sound.size() - from <= most &&
               std::all_of(sound.begin() + from, sound.end(), [](uint8_t b) { return b == 0xd5; });
    };
    for (size_t i = 1; i < units.size() && at < sound.size() && !silentToTheEnd(at); ++i, ++taken) {
        const std::vector<uint8_t>& u = units[i];
        ASSERT_LE(at + u.size(), sound.size()) << "unit " << i << " cut";
        ASSERT_TRUE(std::equal(u.begin(), u.end(), sound.begin() + at))
            << "unit " << i << " is not where it belongs: one before it is missing";
        at += u.size();
    }
    EXPECT_TRUE(silentToTheEnd(at)) << at << " of " << sound.size();
    EXPECT_GE(taken, 15u);
}

// --- Client mode ---------------------------------------------------------------------------

// A session that is logged in and whose queues the test fills.
class FilledSession final : public NetClientPart {
  public:
    FilledSession() {
        EXPECT_EQ(video.Allocate(kVideoQueueBufferSize, kFrameQueueBuffers), 1);
        EXPECT_EQ(audio.Allocate(kAudioQueueBufferSize, kFrameQueueBuffers), 1);
    }
    void SetNotifyWindow(Notifier*) override {}
    void Configure(const std::string&, int, const std::string&) override {}
    void ConfigureRelay(const std::string&, int, const std::string&, const std::string&) override {}
    int Start() override { return 1; }
    void StopAndWait() override {}
    int RequestEnd(uint32_t) override { return 1; }
    int IsConnected() const override { return 1; }
    int GetState() const override { return kNetConnected; }
    std::string GetLastErrorText() const override { return {}; }
    int SendKey(int) override { return 1; }
    void SetTimeout(uint32_t) override {}
    uint32_t GetTimeout() const override { return 5000; }
    FrameSource& VideoQueue() override { return video; }
    FrameSource& AudioQueue() override { return audio; }

    CFrameQueue video;
    CFrameQueue audio;
};

class CountedPresents final : public PresentObserver {
  public:
    void OnPresent(int, const FrameTime&, const uint8_t*, unsigned, unsigned) override { ++count; }
    std::atomic<size_t> count{0};
};

// A client-mode engine connected to a FilledSession, and live pictures of 640 x 224 in the
// network layout.
struct LiveCapture {
    explicit LiveCapture(MessageSink* sink = nullptr) {
        EngineParts parts;
        parts.display = std::make_unique<TappedVideoDisplay>(&presents);
        auto client = std::make_unique<FilledSession>();
        session = client.get();
        parts.net = std::move(client);
        parts.waveDevice = &wave;
        parts.messages = sink;
        engine = std::make_unique<CPlayerEngine>(std::move(parts));
        engine->Configure(nullptr, DisplayRect{0, 0, 640, 448}, ZK_ZKC, ZK_ALAW, 4, 16000, 0);
        engine->SetMode(kModeClient, 1);
        engine->SetAviCodecChooser(&chooser);
        engine->SetAviCaptureUi(&ui);
        engine->Connect("192.0.2.7", 8841, "secret");
    }
    ~LiveCapture() { engine->Disconnect(); }

    // One full picture into the queue, waiting until it is shown. False when it was not.
    bool Picture() {
        const std::vector<uint8_t> yuv =
            test::MakeTestPicture(640, 224, test::TestScene::Edges, 5, m_frame++);
        PictureHeaderFields fields;
        fields.sequence = static_cast<uint16_t>(m_frame);
        std::vector<uint8_t> unit;
        if (!m_encoder.Encode(yuv.data(), 640, 224, fields, &unit)) return false;
        const size_t before = presents.count.load();
        if (!session->video.Put(unit.data(), static_cast<uint32_t>(unit.size()), FrameInfo{}))
            return false;
        return WaitUntil([&] { return presents.count.load() > before; });
    }

    TestWaveDevice wave;
    CountedPresents presents;
    ScriptedUi ui;
    FixedAviCodecChooser chooser{AviCompression{AviVideoCodec::kMjpeg, 0, 0}};
    FilledSession* session = nullptr;
    std::unique_ptr<CPlayerEngine> engine;

  private:
    int m_frame = 0;
    VideoEncoder m_encoder{[] {
        EncoderSettings s;
        s.videoFormat = ZK_ZKN;
        s.quantiser = 8;
        return s;
    }()};
};

// Answer no: 30 frames a second, the pictures written as they are decoded. Answer yes: 25,
// the last picture on every tick of the window's timer. Either way, with no sound, the
// video lasts as long as the capture ran (the live loop's tests count what each mode
// hands the file).
TEST(AviCaptureClient, TheLowSpeedAnswerChoosesTheRateAndWhatWritesThePictures) {
    for (const bool lowSpeed : {false, true}) {
        SCOPED_TRACE(lowSpeed ? "low speed" : "full speed");
        LiveCapture live;
        ASSERT_TRUE(live.Picture());
        TempFile file("client.avi");
        live.ui.path = file.path();
        live.ui.yes = lowSpeed;
        const auto began = std::chrono::steady_clock::now();
        live.engine->AviCommand();
        EXPECT_EQ(live.ui.questions, std::vector<std::string>{kLowSpeedQuestion});
        ASSERT_EQ(live.engine->AviActive(), 1);
        EXPECT_EQ(live.engine->LiveAviMode(), lowSpeed ? kLiveAviOnTick : kLiveAviEveryPicture);
        // 3 s of pictures, 20 a second, and ticks too in the low-speed mode.
        for (int i = 0; i < 60; ++i) {
            ASSERT_TRUE(live.Picture());
            if (lowSpeed) {
                live.engine->AviTick().Set();
                ASSERT_TRUE(WaitUntil([&] { return !live.engine->AviTick().IsSet(); }));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        live.engine->AviCommand();
        const double ran =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_EQ(live.engine->LiveAviMode(), kLiveAviEveryPicture);
        EXPECT_EQ(live.ui.buttons, (std::vector<std::string>{kAviFinishText, kAviStartText}));

        auto streams = test::ProbeStreams(file.path());
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0]["width"], "640");
        EXPECT_EQ(streams[0]["height"], "448");
        const int rate = lowSpeed ? 25 : 30;
        EXPECT_EQ(streams[0]["r_frame_rate"], std::to_string(rate) + "/1");
        const double video = std::stod(streams[0]["nb_read_packets"]) / rate;
        // Loose enough for a loaded machine; one frame per picture or tick would be 2 s
        // and 2.4 s.
        EXPECT_NEAR(video, ran, 0.25) << "frames for " << ran << " s";
        EXPECT_EQ(test::DecodeErrors(file.path()), "");
    }
}

// --- A full disk ---------------------------------------------------------------------------

// What the child saw, one line each, for the parent to check.
std::string Report(const LiveCapture& live, const std::vector<UserMessage>& messages,
                   int pictures) {
    std::string out = "pictures=" + std::to_string(pictures) + "\n";
    out += "active=" + std::to_string(live.engine->AviActive()) + "\n";
    out += "written=" +
           std::to_string(live.engine->AviWriter().VideoFrames() -
                          live.engine->AviWriter().WriteFailures()) +
           "\n";
    for (const std::string& b : live.ui.buttons) out += "button=" + b + "\n";
    for (const UserMessage& m : messages)
        out += "message=" + m.text + "|" + m.subject + "|" + m.detail + "\n";
    return out;
}

// The file may grow to 400 KiB only (in a child, so that the limit binds nothing else): the
// write that meets the limit ends the capture, the user is told why, the button returns
// once the window's timer looks, and the file that was there under the chosen name keeps
// its bytes, with no temporary file left beside it.
TEST(AviCaptureFailure, ARefusedWriteFinishesTheCaptureAndSaysWhy) {
    const std::vector<uint8_t> old(3000, 0x42);
    TempFile file("full-disk.avi", old);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(out[0]);
        std::signal(SIGXFSZ, SIG_IGN);  // a refused write, not a killed process
        rlimit limit{400 * 1024, 400 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        std::string report;
        {
            LockedMessages messages;
            LiveCapture live(&messages);
            if (!live.Picture()) _exit(4);
            live.ui.path = file.path();
            live.engine->AviCommand();
            if (!live.engine->AviActive()) _exit(5);
            int pictures = 0;
            while (pictures < 400 && live.engine->AviActive()) {
                if (!live.Picture()) _exit(6);
                ++pictures;
                live.engine->CheckAviCapture();  // the window's timer
            }
            live.engine->Disconnect();
            report = Report(live, messages.Taken(), pictures);
        }
        const ssize_t n = write(out[1], report.data(), report.size());
        _exit(n == static_cast<ssize_t>(report.size()) ? 0 : 7);
    }
    close(out[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << report;

    const std::vector<std::string> lines = fixtures::Lines(report);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_TRUE(has("active=0")) << report;
    EXPECT_NE(lines.at(0), "pictures=400") << "the capture never ended";
    EXPECT_TRUE(has(std::string("message=") + kAviWriteStoppedMessage + "|" + file.path() + "|" +
                    std::strerror(EFBIG)))
        << report;
    const std::vector<std::string> buttons = {std::string("button=") + kAviFinishText,
                                              std::string("button=") + kAviStartText};
    EXPECT_TRUE(std::search(lines.begin(), lines.end(), buttons.begin(), buttons.end()) !=
                lines.end())
        << report;
    int written = -1;
    for (const std::string& line : lines)
        if (line.rfind("written=", 0) == 0) written = std::stoi(line.substr(8));
    ASSERT_GT(written, 0) << report;

    EXPECT_EQ(file.Contents(), old);
    const std::filesystem::path target(file.path());
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path()))
        EXPECT_NE(entry.path().filename().string().rfind(target.filename().string() + ".part", 0),
                  0u)
            << entry.path() << " left behind";
}

// The disk fills while the end of the video is written (the last picture repeated up to
// the end of the sound): the file chosen keeps its bytes, no temporary file is left, and the
// user is told, not left to think the capture was saved.
TEST(AviCaptureFailure, ADiskFullWhileTheEndIsWrittenKeepsTheOldFileAndSaysWhy) {
    fixtures::TempFolder folder;
    const std::string path = folder / "victim.avi";
    const std::string old(2000, 'o');
    fixtures::WriteFileText(path, old);
    LockedMessages messages;
    AviWriterSink sink(&messages);
    FixedAviCodecChooser chooser{AviCompression{AviVideoCodec::kRawBgr24, 0, 0}};
    sink.Writer().SetCodecChooser(&chooser);
    sink.Writer().Configure(ZK_ALAW, 16000);
    ASSERT_EQ(sink.Open(path, 640, 448, MakeBitmapInfoHeader(640, 448, 24), 25), kAviOk);
    const std::vector<uint8_t> picture = test::MakeAviPicture(0);
    ASSERT_EQ(sink.WriteVideo(picture.data(), 640, 448), kAviOk);
    const std::vector<uint8_t> sound(160000, 0x55);  // 10 s: 249 frames to come at the end
    ASSERT_EQ(sink.WriteAudio(sound.data(), uint32_t(sound.size())), kAviOk);
    EXPECT_TRUE(messages.Taken().empty());

    const std::vector<std::string> names = folder.Names();
    ASSERT_EQ(names.size(), 2u);
    const std::string temporary = folder / (names[0] == "victim.avi" ? names[1] : names[0]);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved;
    limit.rlim_cur = std::filesystem::file_size(temporary) + 3 * picture.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    sink.Close();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(fixtures::ReadText(path), old);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"victim.avi"});
    const std::vector<UserMessage> told = messages.Taken();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, kAviWriteStoppedMessage);
    EXPECT_EQ(told[0].subject, path);
    EXPECT_EQ(told[0].detail, std::strerror(EFBIG));
}

}  // namespace
}  // namespace quorvan
