// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/player_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_fixtures.h"
#include "support/wait.h"

namespace quorvan {
namespace {

using fixtures::WaitUntil;

using fixtures::AudioUnit;
using fixtures::BuildRecording;
using fixtures::TempFile;
using fixtures::TestUnit;
using fixtures::VideoUnit;

// The engine with a player loop that only follows commands: it enters each command's play
// state and stays there, so that the command hand-off and the speed rules, which depend on
// the state the worker is in, can be watched without a recording playing underneath. The
// playback itself is tested with the real loop elsewhere.
class CommandFollowingEngine final : public CPlayerEngine {
  public:
    using CPlayerEngine::CPlayerEngine;
    // Closing ends the worker thread while this object is still whole. By the time the base
    // destructor runs, the RunFilePlayback override no longer applies, so a worker still inside it
    // or about to call it would be using a part of the object already destroyed.
    ~CommandFollowingEngine() override { CloseRecording(); }  // before this class is gone

  protected:
    // Stands in for the real playback loop. It waits on the stop and command events together and
    // lets TakeCommand turn a posted command into the play state. It reads no units, which is why
    // tests can expect the position to stay at 0 and a state to last until the next command.
    void RunFilePlayback() override {
        Event* const events[] = {&StopEvent(), &CommandEvent()};
        while (!ShouldStop()) {
            // The result is an index into events, so their order matters: 0 is the stop event and
            // 1 the command event. A wait that runs out matches neither test below and goes round
            // again, which gives ShouldStop another look.
            const int signalled = WaitAny(events, 2, 200);
            if (signalled == 0 || signalled == kWaitFailed) break;
            if (signalled == 1) TakeCommand();
        }
        // Reached both when ShouldStop ends the loop and when the wait breaks out of it, so the
        // closing work is done on either path.
        FinishLoop();
    }
};

// A network session that does nothing, with two empty queues for a live loop to wait on;
// the fakes below override what they watch.
class NetClientStub : public NetClientPart {
  public:
    // The queues are members and are handed out by reference, so a loop may wait on them for as
    // long as the stub exists. They must be allocated before the engine can start a loop on them.
    NetClientStub() {
        m_video.Allocate(16, 1);
        m_audio.Allocate(16, 1);
    }
    void SetNotifyWindow(Notifier*) override {}
    void Configure(const std::string&, int, const std::string&) override {}
    void ConfigureRelay(const std::string&, int, const std::string&, const std::string&) override {}
    int Start() override { return 1; }
    void StopAndWait() override {}
    // The 1 means that the session ended within the limit. The engine's destructor then leaves out
    // StopAndWait; a fake that wants to see the fallback has to return 0.
    int RequestEnd(uint32_t) override { return 1; }
    int IsConnected() const override { return 0; }
    int GetState() const override { return kNetIdle; }
    std::string GetLastErrorText() const override { return {}; }
    int SendKey(int) override { return 0; }
    void SetTimeout(uint32_t) override {}
    uint32_t GetTimeout() const override { return 0; }
    FrameSource& VideoQueue() override { return m_video; }
    FrameSource& AudioQueue() override { return m_audio; }

  private:
    CFrameQueue m_video;
    CFrameQueue m_audio;
};

// A session whose connection the test switches by hand through connected. StopAndWait counts the
// call and drops the connection, so a test can check both that the engine stopped the session and
// what IsConnected reports afterwards. The fields are atomic because the engine's worker may run
// while the test thread sets or reads them.
class FakeNetClient final : public NetClientStub {
  public:
    void SetNotifyWindow(Notifier* window) override { notifyWindow = window; }
    int IsConnected() const override { return connected.load(); }
    void StopAndWait() override {
        ++stops;
        connected = false;
    }
    // Does not touch stops, so that counter shows StopAndWait calls alone.
    int RequestEnd(uint32_t) override { return 1; }

    std::atomic<Notifier*> notifyWindow{nullptr};
    std::atomic<int> connected{0};
    std::atomic<int> stops{0};
};

// Keeps a log of starts and stops in call order, and refuses a start while already recording, so
// an engine that forgot to stop the running recording would get 0 back.
class FakeRecorder final : public LocalRecorderPart {
  public:
    void Setup(int sourceLayout, int format, int layoutCells) override {
        setups.push_back({sourceLayout, format, layoutCells});
    }
    int Start(const std::string& path) override {
        // Logged before the check below, so a refused start would show up in the log as well.
        log.push_back("Start(" + path + ")");
        if (recording) return 0;
        recording = 1;
        return 1;
    }
    void Stop() override {
        log.push_back("Stop()");
        recording = 0;
    }
    int IsRecording() const override { return recording; }
    // Only a live loop with units writes; the live-loop tests watch that.
    int WriteVideo(uint8_t*, uint32_t) override { return 1; }
    int WriteAudio(const uint8_t*, uint32_t) override { return 1; }

    // Kept apart from log, so that the Setup call made by Configure does not appear in the start
    // and stop sequence.
    std::vector<std::vector<int>> setups;
    std::vector<std::string> log;
    std::atomic<int> recording{0};
};

// A small new-style recording: a few pictures of four channels with sound between them.
std::vector<uint8_t> SmallRecording() {
    std::vector<TestUnit> units;
    for (int i = 0; i < 24; ++i) {
        // Channels go round as 0, 1, 2, 3, which gives six pictures for each of the four. The
        // third argument grows from 900 to 900 + 37 * 23 = 1751, so the units differ from one
        // another. A sound unit follows at i = 0, 3, 6 and so on up to 21, eight in all.
        units.push_back(VideoUnit(ZK_ZKC, i % 4, 900 + 37 * i, kTypeVideoFull, i + 1));
        if (i % 3 == 0) units.push_back(AudioUnit(0, 320, i + 7));
    }
    return BuildRecording(ZK_ZKC, units);
}

const DisplayRect kVideoArea{0, 0, 640, 448};

// An engine with recording parts, configured as the program configures it at start-up.
class PlayerEngine : public ::testing::Test {
  protected:
    void SetUp() override { Build(); }

    // Makes a fresh engine from fakes and keeps raw pointers to them for the checks. SetUp has
    // already built one with all parts; a test that wants fewer parts calls this again, which
    // replaces that engine.
    void Build(bool withNet = true, bool withRecorder = true) {
        // The old engine goes first because it still uses wave and messages, which the new one is
        // about to share. From here until the assignments below, display, net and recorder point
        // to freed parts.
        engine.reset();
        EngineParts parts;
        auto shown = std::make_unique<NullVideoDisplay>();
        // The pointer has to be taken before the move, which leaves shown empty. The same holds
        // for the client and the recorder below.
        display = shown.get();
        parts.display = std::move(shown);
        if (withNet) {
            auto client = std::make_unique<FakeNetClient>();
            net = client.get();
            parts.net = std::move(client);
        } else {
            // Cleared so that no pointer to the previous engine's client is left behind.
            net = nullptr;
        }
        if (withRecorder) {
            auto rec = std::make_unique<FakeRecorder>();
            recorder = rec.get();
            parts.recorder = std::move(rec);
        } else {
            recorder = nullptr;
        }
        // Passed by address and still owned by the fixture, unlike the display, client and
        // recorder, which move into the engine.
        parts.waveDevice = &wave;
        parts.messages = &messages;
        engine = std::make_unique<CommandFollowingEngine>(std::move(parts));
    }

    // With the default channel count the engine ends up with four cells and still in client mode;
    // a test that wants player mode has to call SetMode afterwards.
    void ConfigureAsProgram(int channelCount = kConfiguredChannelCount) {
        engine->Configure(&window, kVideoArea, ZK_ZKC, ZK_ALAW, channelCount, 16000, 4);
    }

    // Player mode with a recording playing forwards.
    void OpenAndPlay(const std::string& path) {
        // A failed ASSERT in a helper leaves the helper alone, not the test that called it. The
        // order matters: the mode decides which loop the worker runs, so it has to be set before
        // opening starts that worker.
        ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);
        engine->SetSpeed(1.0);
        ASSERT_EQ(engine->OpenRecording(path, 0), 1);
        // Opening only posts the forward command; the worker enters the state a little later on
        // its own thread. Without this wait a test could see the stopped state and draw the wrong
        // speed or state from it.
        ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateForward; }));
    }

    // Declared before the engine, so that they outlive it.
    TestWaveDevice wave;
    RecordingMessageSink messages;
    RecordingNotifier window;
    TempFile recording{"engine.zrf", SmallRecording()};
    NullVideoDisplay* display = nullptr;  // the parts below are owned by the engine
    FakeNetClient* net = nullptr;
    FakeRecorder* recorder = nullptr;
    std::unique_ptr<CPlayerEngine> engine;
};

// --- Lifetime ----------------------------------------------------------------------------

TEST(PlayerEngineLifetime, CountsInstancesFromFirstToLast) {
    // The count belongs to the class, not to this test, so the checks are made relative to the
    // value found here.
    const int before = CPlayerEngine::InstanceCount();
    TestWaveDevice wave;
    {
        EngineParts parts;
        parts.waveDevice = &wave;
        CPlayerEngine first(std::move(parts));
        EXPECT_EQ(CPlayerEngine::InstanceCount(), before + 1);
        {
            EngineParts more;
            more.waveDevice = &wave;
            CPlayerEngine second(std::move(more));
            EXPECT_EQ(CPlayerEngine::InstanceCount(), before + 2);
        }
        EXPECT_EQ(CPlayerEngine::InstanceCount(), before + 1);
    }
    EXPECT_EQ(CPlayerEngine::InstanceCount(), before);
}

// Looks at the engine as Build leaves it, before any Configure call, so these are the
// constructor's own values. CurrentTime returns 0 here because no recording is open to take a time
// from.
TEST_F(PlayerEngine, StartsInClientModeWithTheDefaults) {
    EXPECT_EQ(engine->Mode(), kModeClient);
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    EXPECT_EQ(engine->Speed(), 1.0);
    EXPECT_EQ(engine->Repeat(), 0);
    EXPECT_EQ(engine->LayoutCells(), 4);
    EXPECT_EQ(engine->FrameInterval(), 33333u);
    EXPECT_EQ(engine->AutoReconnect(), 1);
    EXPECT_EQ(engine->PendingCommand(), kCommandNone);
    EXPECT_EQ(engine->IsRecordingOpen(), 0);
    EXPECT_FALSE(engine->HasThread());
    FrameTime time;
    EXPECT_EQ(engine->CurrentTime(&time), 0);
}

TEST_F(PlayerEngine, DestroyedWhilePlayingEndsTheWorker) {
    ConfigureAsProgram();
    OpenAndPlay(recording.path());
    engine->FastForward();
    engine->StepForward();  // a command still in flight
    // Read after the worker has started and while the engine is alive, so the drop by one below
    // comes from this engine's destructor.
    const int before = CPlayerEngine::InstanceCount();
    // Returns only once the worker has ended (the sanitizer builds catch a part freed
    // under it); a worker that never ends runs into the test's time limit.
    engine.reset();
    EXPECT_EQ(CPlayerEngine::InstanceCount(), before - 1);
}

// A session that does not end in time is waited for, so that the engine never frees the
// parts under it.
TEST_F(PlayerEngine, DestructionWaitsForASessionThatOverrunsItsLimit) {
    // Records the call order as decimal digits: RequestEnd appends a 1 and StopAndWait a 2. In the
    // expected order the value goes from 0 to 1 to 1 * 10 + 2 = 12; the other way round it would
    // end as 21, and a missing call would leave a single digit.
    struct Watch final : NetClientStub {
        explicit Watch(std::atomic<int>* order) : order(order) {}
        void SetNotifyWindow(Notifier*) override {}
        int IsConnected() const override { return 0; }
        void StopAndWait() override { order->store(order->load() * 10 + 2); }
        int RequestEnd(uint32_t timeoutMs) override {
            order->store(order->load() * 10 + 1);
            // Reports that the session did not end within the limit, which is what sends the
            // engine on to StopAndWait.
            return 0;
        }
        std::atomic<int>* order;
    };
    // Lives outside the engine's block because Watch is destroyed with the engine and the result
    // is read after that.
    std::atomic<int> order{0};
    EngineParts parts;
    parts.waveDevice = &wave;
    parts.net = std::make_unique<Watch>(&order);
    { CPlayerEngine local(std::move(parts)); }
    EXPECT_EQ(order.load(), 12);  // RequestEnd first, then the unlimited wait
}

TEST_F(PlayerEngine, DestructionAsksTheSessionToEndWithinFiveSeconds) {
    std::atomic<int> requestEnds{0};
    std::atomic<uint32_t> timeout{0};
    struct Watch final : NetClientStub {
        Watch(std::atomic<int>* n, std::atomic<uint32_t>* t) : n(n), t(t) {}
        void SetNotifyWindow(Notifier*) override {}
        int IsConnected() const override { return 0; }
        // Must not be reached: RequestEnd below returns 1, so there is nothing left to wait for.
        void StopAndWait() override { ADD_FAILURE() << "the session ended in time"; }
        int RequestEnd(uint32_t timeoutMs) override {
            ++*n;
            *t = timeoutMs;
            return 1;
        }
        std::atomic<int>* n;
        std::atomic<uint32_t>* t;
    };
    EngineParts parts;
    parts.waveDevice = &wave;
    parts.net = std::make_unique<Watch>(&requestEnds, &timeout);
    { CPlayerEngine local(std::move(parts)); }
    EXPECT_EQ(requestEnds.load(), 1);
    EXPECT_EQ(timeout.load(), 5000u);
}

// --- Configure and SetMode ------------------------------------------------------------------

struct LayoutCase {
    int channelCount;
    int cells;
};

// GoogleTest finds this function through the argument's namespace, so it has to stay in the same
// namespace as LayoutCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << "channels " << c.channelCount;
}

class PlayerEngineLayout : public PlayerEngine, public ::testing::WithParamInterface<LayoutCase> {};

// The layout is the smallest of 1, 4, 9 and 16 cells that holds the channel count: 2 gives 4, 5
// gives 9 and 10 gives 16. Counts below 1 get one cell and 17 gets 16. ChannelCount still returns
// the number as given, even -3.
TEST_P(PlayerEngineLayout, ChoosesTheLayoutAndSetsUpTheWindow) {
    const LayoutCase c = GetParam();
    ConfigureAsProgram(c.channelCount);
    EXPECT_EQ(engine->LayoutCells(), c.cells);
    EXPECT_EQ(engine->ChannelCount(), c.channelCount);
    // The window is given the chosen layout before it is created and is then put back to one
    // unlabelled channel, the client-mode picture. The order is part of the check, since whole
    // call lists are compared.
    const std::vector<std::string> expected = {
        "SetChannelCount(" + std::to_string(c.cells) + ")",
        "UseDirectDraw(0)",
        "Create(0,0,640,448)",
        "SetChannelCount(1)",
        "ShowLabels(0)",
    };
    EXPECT_EQ(display->Calls(), expected);
    EXPECT_EQ(display->Parent(), &window);
    ASSERT_EQ(recorder->setups.size(), 1u);
    // The recorder gets ZK_ZKN as the source layout and the configured format as its own, together
    // with the cell count rather than the raw channel count.
    EXPECT_EQ(recorder->setups[0], (std::vector<int>{ZK_ZKN, ZK_ZKC, c.cells}));
}

// The values sit on both sides of the layout limits, for example 4 and 5 or 9 and 10, so a limit
// moved by one would show.
INSTANTIATE_TEST_SUITE_P(ChannelCounts, PlayerEngineLayout,
                         ::testing::Values(LayoutCase{-3, 1}, LayoutCase{0, 1}, LayoutCase{1, 1},
                                           LayoutCase{2, 4}, LayoutCase{4, 4}, LayoutCase{5, 9},
                                           LayoutCase{9, 9}, LayoutCase{10, 16}, LayoutCase{16, 16},
                                           LayoutCase{17, 16}));

TEST_F(PlayerEngine, ConfigureHandsTheBuildConfigurationToEveryPart) {
    // The formats, rate, area and layout differ from what ConfigureAsProgram passes, so a part
    // that kept a fixed value instead of the one passed in would fail its check.
    engine->Configure(&window, DisplayRect{8, 16, 328, 256}, ZK_ZK4, ZK_MLAW, 9, 8000, 3);
    EXPECT_EQ(engine->ConfiguredVideoFormat(), ZK_ZK4);
    EXPECT_EQ(engine->ConfiguredAudioFormat(), ZK_MLAW);
    EXPECT_EQ(engine->SampleRate(), 8000);
    EXPECT_EQ(engine->Spare(), 3);
    EXPECT_EQ(engine->LayoutCells(), 9);
    EXPECT_EQ(engine->Reader().Format(), ZK_ZK4);
    EXPECT_EQ(engine->Decoder().videoFormat, ZK_ZK4);
    EXPECT_EQ(engine->AudioDecoder().Format(), ZK_MLAW);
    EXPECT_EQ(engine->AudioDecoder().Rate(), 8000u);
    EXPECT_EQ(net->notifyWindow.load(), &window);
    EXPECT_EQ(display->Rect(), (DisplayRect{8, 16, 328, 256}));
    // mu-law plays as 16-bit mono samples at the configured rate.
    ASSERT_TRUE(wave.IsOpen());
    EXPECT_EQ(wave.Format().samplesPerSec, 8000u);
    EXPECT_EQ(wave.Format().bitsPerSample, 16);
    EXPECT_EQ(wave.Format().channels, 1);
    EXPECT_EQ(engine->Mode(), kModeClient);  // the window chooses the mode afterwards
    EXPECT_TRUE(messages.messages.empty());
}

// The client and the recorder may be null. Queries then answer 0 and starting a local recording
// fails with 0, while Disconnect still returns 1 because there is no session left to end.
TEST_F(PlayerEngine, ConfigureWithoutOptionalPartsStillSetsUpTheRest) {
    Build(/*withNet=*/false, /*withRecorder=*/false);
    ConfigureAsProgram();
    EXPECT_EQ(engine->LayoutCells(), 4);
    EXPECT_TRUE(display->Created());
    EXPECT_EQ(engine->IsConnected(), 0);
    EXPECT_EQ(engine->StartLocalRecording("x.zrf"), 0);
    EXPECT_EQ(engine->IsLocalRecording(), 0);
    EXPECT_EQ(engine->Disconnect(), 1);
}

// One SetMode call and the state expected after it. A refused call has result 0, and then the
// layout, mode and decoder format are those Configure left and the window gets no calls.
struct ModeCase {
    // Also becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits and underscores.
    const char* name;
    int type;
    int cells;
    // Used twice: as the expected return value and to decide whether the sound device is expected
    // to be opened once more.
    int result;
    int layoutCells;  // after the call, starting from 4
    int mode;         // after the call, starting from client mode
    // Player mode decodes the configured format, here ZK_ZKC, while client mode switches the
    // decoder to ZK_ZKN.
    int decoderFormat;
    std::vector<std::string> displayCalls;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayerEngineMode : public PlayerEngine, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PlayerEngineMode, SetsLayoutDecoderAndWindowForTheMode) {
    const ModeCase& c = GetParam();
    ConfigureAsProgram();
    // Drops the calls made by Configure, so that the list compared below holds those of SetMode
    // alone.
    display->ClearCalls();
    // Configure has opened the device already, so the check needs the difference and not the
    // total.
    const int opensBefore = wave.Calls().open;
    EXPECT_EQ(engine->SetMode(c.type, c.cells), c.result);
    EXPECT_EQ(engine->LayoutCells(), c.layoutCells);
    EXPECT_EQ(engine->Mode(), c.mode);
    EXPECT_EQ(engine->Decoder().videoFormat, c.decoderFormat);
    EXPECT_EQ(display->Calls(), c.displayCalls);
    // The sound output is opened again on every accepted mode switch, and only then.
    EXPECT_EQ(wave.Calls().open, opensBefore + (c.result ? 1 : 0));
}

const std::vector<std::string> kPlayerCalls4 = {"SetChannelCount(4)", "ShowLabels(1)", "Clear()",
                                                "SetMode(1)"};
// Client mode shows one unlabelled channel whatever the cell count is. LayoutCells keeps its 4 all
// the same, ready for a later switch to player mode.
const std::vector<std::string> kClientCalls = {"SetChannelCount(1)", "ShowLabels(0)", "Clear()",
                                               "SetMode(2)"};

// In player mode 1, 9 and 16 are taken as the new layout, while -1, 0 and 17 leave the 4 in place
// and the switch still succeeds. An unknown type is refused even with a usable cell count, as the
// case with -1 and 9 shows.
INSTANTIATE_TEST_SUITE_P(
    Modes, PlayerEngineMode,
    ::testing::Values(
        ModeCase{"UnknownTypeThree", 3, 4, 0, 4, kModeClient, ZK_ZKC, {}},
        ModeCase{"UnknownTypeZero", 0, 4, 0, 4, kModeClient, ZK_ZKC, {}},
        ModeCase{"NegativeType", -1, 9, 0, 4, kModeClient, ZK_ZKC, {}},
        ModeCase{"PlayerKeepsLayoutForMinusOne", 1, -1, 1, 4, kModePlayer, ZK_ZKC, kPlayerCalls4},
        ModeCase{"PlayerTakesNine",
                 1,
                 9,
                 1,
                 9,
                 kModePlayer,
                 ZK_ZKC,
                 {"SetChannelCount(9)", "ShowLabels(1)", "Clear()", "SetMode(1)"}},
        ModeCase{"PlayerTakesSixteen",
                 1,
                 16,
                 1,
                 16,
                 kModePlayer,
                 ZK_ZKC,
                 {"SetChannelCount(16)", "ShowLabels(1)", "Clear()", "SetMode(1)"}},
        ModeCase{"PlayerTakesOne",
                 1,
                 1,
                 1,
                 1,
                 kModePlayer,
                 ZK_ZKC,
                 {"SetChannelCount(1)", "ShowLabels(1)", "Clear()", "SetMode(1)"}},
        ModeCase{"PlayerKeepsLayoutAboveSixteen", 1, 17, 1, 4, kModePlayer, ZK_ZKC, kPlayerCalls4},
        ModeCase{"PlayerKeepsLayoutForZero", 1, 0, 1, 4, kModePlayer, ZK_ZKC, kPlayerCalls4},
        ModeCase{"ClientIgnoresCells", 2, 9, 1, 4, kModeClient, ZK_ZKN, kClientCalls}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(PlayerEngine, ClientModeStopsAPlayingRecording) {
    ConfigureAsProgram();
    OpenAndPlay(recording.path());
    ASSERT_TRUE(engine->HasThread());
    EXPECT_EQ(engine->SetMode(kModeClient, -1), 1);
    // Checked without waiting: SetMode returns after the worker has ended, so the mode is not
    // changed under a running loop.
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    EXPECT_EQ(engine->Decoder().videoFormat, ZK_ZKN);
    EXPECT_EQ(display->ChannelCount(), 1);
    EXPECT_FALSE(display->LabelsShown());
}

TEST_F(PlayerEngine, PlayerModeEndsALiveSession) {
    ConfigureAsProgram();
    // A worker in client mode runs the live loop; the recording only serves to start it.
    ASSERT_EQ(engine->OpenRecording(recording.path(), 0), 1);
    ASSERT_TRUE(engine->HasThread());
    // The fake starts unconnected; this makes it look like a live session, which the switch to
    // player mode then has to end through StopAndWait.
    net->connected = 1;
    EXPECT_EQ(engine->SetMode(kModePlayer, -1), 1);
    EXPECT_EQ(net->stops.load(), 1);
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    EXPECT_EQ(engine->Decoder().videoFormat, ZK_ZKC);
}

TEST_F(PlayerEngine, PlayerModeAgainKeepsPlayingWithTheSoundPrimedAgain) {
    ConfigureAsProgram();
    OpenAndPlay(recording.path());
    // Paused is a state that a restarted worker would not be in, since opening starts in forward
    // play. Finding it unchanged after SetMode shows that the same loop went on.
    engine->Pause();
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStatePaused; }));
    const int submitsBefore = wave.Calls().submit;
    EXPECT_EQ(engine->SetMode(kModePlayer, 9), 1);
    EXPECT_TRUE(engine->HasThread());
    EXPECT_EQ(engine->PlayState(), kStatePaused);
    EXPECT_EQ(engine->LayoutCells(), 9);
    // The reopened device is looping again, so the running loop's sound can flow.
    EXPECT_EQ(wave.Calls().submit, submitsBefore + 1);
    EXPECT_TRUE(wave.IsLooping());
}

TEST_F(PlayerEngine, ConfigureStopsARunningLoopFirst) {
    ConfigureAsProgram();
    OpenAndPlay(recording.path());
    // Another channel count than the first call, so the 16 cells below can only come from this
    // second Configure.
    ConfigureAsProgram(16);
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    EXPECT_EQ(engine->LayoutCells(), 16);
}

// --- Opening and closing recordings ----------------------------------------------------------

TEST_F(PlayerEngine, OpenRecordingStartsTheWorkerInForwardPlay) {
    ConfigureAsProgram();
    ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);
    display->ClearCalls();
    ASSERT_EQ(engine->OpenRecording(recording.path(), 0), 1);
    EXPECT_TRUE(engine->HasThread());
    // Does not race with the worker: the mailbox goes on reporting the latest command as pending
    // after it has been taken.
    EXPECT_EQ(engine->PendingCommand(), kCommandForward);
    EXPECT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateForward; }));
    EXPECT_EQ(engine->IsRecordingOpen(), 1);
    EXPECT_EQ(engine->Size(), recording.Contents().size());
    EXPECT_EQ(engine->Position(), 0u);
    EXPECT_EQ(engine->RecordingPath(), recording.path());
    // Opening clears the picture and leaves layout, labels and mode as SetMode set them.
    EXPECT_EQ(display->Calls(), std::vector<std::string>{"Clear()"});
    EXPECT_TRUE(messages.messages.empty());

    engine->CloseRecording();
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    EXPECT_EQ(engine->IsRecordingOpen(), 1);  // the file stays open until the next open
    // Closing again with no worker running has to be harmless, because the engine's destructor
    // closes once more after a test has done so.
    engine->CloseRecording();
    EXPECT_FALSE(engine->HasThread());
}

TEST_F(PlayerEngine, OpenFailureShowsOpenErrorAndStartsNothing) {
    ConfigureAsProgram();
    ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);
    display->ClearCalls();
    const TempFile missing("no-such-recording.zrf");
    EXPECT_EQ(engine->OpenRecording(missing.path(), 0), 0);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Open Error");
    EXPECT_EQ(messages.messages[0].subject, missing.path());
    EXPECT_FALSE(engine->HasThread());
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    EXPECT_EQ(engine->IsRecordingOpen(), 0);
    EXPECT_TRUE(display->Calls().empty());  // the window keeps what it showed
}

TEST_F(PlayerEngine, OpeningAnotherRecordingWhilePlayingRestartsInForwardPlay) {
    ConfigureAsProgram();
    OpenAndPlay(recording.path());
    // Pausing first makes the forward state below proof of a fresh start; without it the old state
    // would already satisfy the wait.
    engine->Pause();
    ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == kStatePaused; }));
    const TempFile second("engine-second.zrf", SmallRecording());
    ASSERT_EQ(engine->OpenRecording(second.path(), 0), 1);
    EXPECT_TRUE(engine->HasThread());
    EXPECT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateForward; }));
    EXPECT_EQ(engine->RecordingPath(), second.path());
}

// --- Commands crossing to the worker -----------------------------------------------------

TEST_F(PlayerEngine, EveryCommandReachesTheWorkerAsItsPlayState) {
    ConfigureAsProgram();
    OpenAndPlay(recording.path());
    struct Row {
        const char* name;
        std::function<int(CPlayerEngine&)> command;
        int pending;
        int state;
    };
    // Consecutive rows change the state, so each wait shows its own command arriving.
    const Row rows[] = {
        {"Pause", [](CPlayerEngine& e) { return e.Pause(); }, kCommandPause, kStatePaused},
        {"PlayBackward", [](CPlayerEngine& e) { return e.PlayBackward(1); }, kCommandBackward,
         kStateBackward},
        {"StepForward", [](CPlayerEngine& e) { return e.StepForward(); }, kCommandStepForward,
         kStateStepForward},
        {"Play", [](CPlayerEngine& e) { return e.Play(1); }, kCommandForward, kStateForward},
        {"StepBackward", [](CPlayerEngine& e) { return e.StepBackward(); }, kCommandStepBackward,
         kStateStepBackward},
        {"FastForward", [](CPlayerEngine& e) { return e.FastForward(); }, kCommandForward,
         kStateForward},
        {"Seek", [](CPlayerEngine& e) { return e.Seek(12288); }, kCommandSeek, kStateSeek},
        {"FastBackward", [](CPlayerEngine& e) { return e.FastBackward(); }, kCommandBackward,
         kStateBackward},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.command(*engine), 1);
        // Safe to read at any moment after the call, whether or not the worker has taken the
        // command, because taking it does not reset the pending value.
        EXPECT_EQ(engine->PendingCommand(), row.pending);
        EXPECT_TRUE(WaitUntil([&] { return engine->PlayState() == row.state; }))
            << "state " << engine->PlayState();
    }
    // Still the position given to Seek, although FastBackward came after it.
    EXPECT_EQ(engine->SeekPosition(), 12288u);
}

TEST_F(PlayerEngine, ACommandRightAfterOpeningIsNotOverridden) {
    ConfigureAsProgram();
    ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);
    ASSERT_EQ(engine->OpenRecording(recording.path(), 0), 1);
    // The forward command posted by opening may or may not have been taken by now. If not, this
    // one replaces it in the mailbox; if so, it follows it. Either way the worker ends in the
    // backward step state.
    engine->StepBackward();
    EXPECT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateStepBackward; }));
    // A further command is still taken: the worker did not stop listening.
    engine->Pause();
    EXPECT_TRUE(WaitUntil([&] { return engine->PlayState() == kStatePaused; }));
}

TEST_F(PlayerEngine, CommandsWithoutAWorkerChangeNoPlayState) {
    ConfigureAsProgram();
    ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);
    EXPECT_EQ(engine->Pause(), 1);
    EXPECT_EQ(engine->StepForward(), 1);
    // The mailbox keeps the newer of the two commands, but the play state is set by a worker
    // taking a command, and none is running, so it stays stopped.
    EXPECT_EQ(engine->PendingCommand(), kCommandStepForward);
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    // Opening starts in forward play whatever was pressed before.
    ASSERT_EQ(engine->OpenRecording(recording.path(), 0), 1);
    EXPECT_TRUE(WaitUntil([&] { return engine->PlayState() == kStateForward; }));
}

// In client mode the worker runs the live loop instead of RunFilePlayback, so Play and Pause are
// posted without turning into a play state.
TEST_F(PlayerEngine, ClientModeWorkerKeepsPlayStateZero) {
    ConfigureAsProgram();
    ASSERT_EQ(engine->SetMode(kModeClient, -1), 1);
    ASSERT_EQ(engine->OpenRecording(recording.path(), 0), 1);
    engine->Play(1);
    engine->Pause();
    // The worker is alive and has had the commands signalled; it does not take them.
    ASSERT_TRUE(engine->HasThread());
    EXPECT_EQ(engine->PlayState(), kStateStopped);
    // Disconnect returns 1 and also ends the worker, although the fake client was not connected.
    EXPECT_EQ(engine->Disconnect(), 1);
    EXPECT_FALSE(engine->HasThread());
}

// --- Speed rules -------------------------------------------------------------------------

enum class Op { Play, PlayBackward, Pause, FastForward, FastBackward, StepForward, StepBackward };

// One press and what must follow from it. The speed is checked as soon as the call returns,
// because the caller's thread sets it; the state is waited for, because the worker sets it.
struct SpeedStep {
    Op op;
    // Read for Play and PlayBackward; the other operations take no speed and their rows hold 0.
    double arg;
    double speed;  // after the call
    int state;     // the worker's state once it has taken the command
};

struct SpeedCase {
    const char* name;
    bool playing;  // a recording plays forwards at 1 first; else no worker runs
    std::vector<SpeedStep> steps;
};

// Not-a-number fails every less-than and greater-than test, so a limit built from those
// comparisons alone would let it through. Play and SetSpeed are expected to turn it into 1.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Play drops the sign, turns 0 into 1 and stops at 8, so -3 gives 3 and 20 gives 8. The fast
// commands start at 8 and double to 16 and 32 while the loop already runs that way. Pause drops 8
// and above to 1 but keeps 0.5 and 4. A step leaves the speed alone, yet the next fast press
// starts at 8 again, unless the speed was 32, which is kept.
const SpeedCase kSpeedCases[] = {
    {"PlayZeroPlaysAtOne", true, {{Op::Play, 0, 1, kStateForward}}},
    {"PlayMinusThreePlaysAtThree", true, {{Op::Play, -3, 3, kStateForward}}},
    {"PlayTwentyPlaysAtEight", true, {{Op::Play, 20, 8, kStateForward}}},
    {"PlayNotANumberPlaysAtOne", true, {{Op::Play, kNaN, 1, kStateForward}}},
    {"PlayInfinityPlaysAtEight", true, {{Op::Play, kInf, 8, kStateForward}}},
    {"PlayBackwardHasTheSameLimits",
     true,
     {{Op::PlayBackward, -20, 8, kStateBackward},
      {Op::PlayBackward, 0, 1, kStateBackward},
      {Op::PlayBackward, -0.25, 0.25, kStateBackward}}},
    {"FastForwardSteps8_16_32ThenStays",
     true,
     {{Op::FastForward, 0, 8, kStateForward},
      {Op::FastForward, 0, 16, kStateForward},
      {Op::FastForward, 0, 32, kStateForward},
      {Op::FastForward, 0, 32, kStateForward}}},
    {"FastBackwardSteps8_16_32ThenStays",
     true,
     {{Op::PlayBackward, 1, 1, kStateBackward},
      {Op::FastBackward, 0, 8, kStateBackward},
      {Op::FastBackward, 0, 16, kStateBackward},
      {Op::FastBackward, 0, 32, kStateBackward},
      {Op::FastBackward, 0, 32, kStateBackward}}},
    {"FastForwardWithReversePendingIsForwardAtEight",
     true,
     {{Op::FastBackward, 0, 8, kStateBackward},
      {Op::FastBackward, 0, 16, kStateBackward},
      {Op::FastBackward, 0, 32, kStateBackward},
      {Op::FastForward, 0, 8, kStateForward}}},
    {"FastBackwardWithForwardPendingIsReverseAtEight",
     true,
     {{Op::FastForward, 0, 8, kStateForward},
      {Op::FastForward, 0, 16, kStateForward},
      {Op::FastForward, 0, 32, kStateForward},
      {Op::FastBackward, 0, 8, kStateBackward}}},
    {"FastForwardFromSlowPlayStartsAtEight",
     true,
     {{Op::Play, 4, 4, kStateForward}, {Op::FastForward, 0, 8, kStateForward}}},
    {"FastForwardFromPlayAtEightDoubles",
     true,
     {{Op::Play, 8, 8, kStateForward}, {Op::FastForward, 0, 16, kStateForward}}},
    {"FastForwardWhilePausedStartsAtEight",
     true,
     {{Op::Pause, 0, 1, kStatePaused}, {Op::FastForward, 0, 8, kStateForward}}},
    {"FastForwardAfterAStepStartsAtEight",
     true,
     {{Op::FastForward, 0, 8, kStateForward},
      {Op::StepForward, 0, 8, kStateStepForward},
      {Op::FastForward, 0, 8, kStateForward}}},
    {"ThirtyTwoSurvivesAStepAndAFastForward",
     true,
     {{Op::FastForward, 0, 8, kStateForward},
      {Op::FastForward, 0, 16, kStateForward},
      {Op::FastForward, 0, 32, kStateForward},
      {Op::StepBackward, 0, 32, kStateStepBackward},
      {Op::FastForward, 0, 32, kStateForward}}},
    {"PauseAtSixteenThenPlayOneIsOne",
     true,
     {{Op::FastForward, 0, 8, kStateForward},
      {Op::FastForward, 0, 16, kStateForward},
      {Op::Pause, 0, 1, kStatePaused},
      {Op::Play, 1, 1, kStateForward}}},
    {"PauseAtThirtyTwoDropsToOne",
     true,
     {{Op::FastBackward, 0, 8, kStateBackward},
      {Op::FastBackward, 0, 16, kStateBackward},
      {Op::FastBackward, 0, 32, kStateBackward},
      {Op::Pause, 0, 1, kStatePaused}}},
    {"PauseAtEightFromPlayDropsToOne",
     true,
     {{Op::Play, 8, 8, kStateForward}, {Op::Pause, 0, 1, kStatePaused}}},
    {"PauseKeepsASlowSpeed",
     true,
     {{Op::Play, 0.5, 0.5, kStateForward},
      {Op::Pause, 0, 0.5, kStatePaused},
      {Op::Play, 0.5, 0.5, kStateForward}}},
    {"PauseKeepsANormalFastishSpeed",
     true,
     {{Op::Play, 4, 4, kStateForward}, {Op::Pause, 0, 4, kStatePaused}}},
    {"WithoutALoopFastForwardNeverDoubles",
     false,
     {{Op::FastForward, 0, 8, kStateStopped},
      {Op::FastForward, 0, 8, kStateStopped},
      {Op::Pause, 0, 1, kStateStopped},
      {Op::FastBackward, 0, 8, kStateStopped}}},
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayerEngineSpeed : public PlayerEngine, public ::testing::WithParamInterface<SpeedCase> {};

// Plays the presses of a case one after another on a single engine, so each expected speed depends
// on the speed and state left by the steps before it.
TEST_P(PlayerEngineSpeed, EachPressGivesItsSpeed) {
    const SpeedCase& c = GetParam();
    ConfigureAsProgram();
    if (c.playing) {
        OpenAndPlay(recording.path());
    } else {
        ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);
    }
    // The cases count from 1, so a different starting speed would make their numbers meaningless;
    // the assertion ends the test here instead.
    ASSERT_EQ(engine->Speed(), 1.0);
    int index = 0;
    for (const SpeedStep& step : c.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.op) {
            case Op::Play:
                engine->Play(step.arg);
                break;
            case Op::PlayBackward:
                engine->PlayBackward(step.arg);
                break;
            case Op::Pause:
                engine->Pause();
                break;
            case Op::FastForward:
                engine->FastForward();
                break;
            case Op::FastBackward:
                engine->FastBackward();
                break;
            case Op::StepForward:
                engine->StepForward();
                break;
            case Op::StepBackward:
                engine->StepBackward();
                break;
        }
        // Comes before the wait because the speed is fixed by the call itself. In the cases
        // without a worker the state stays stopped and the wait below succeeds at once.
        EXPECT_EQ(engine->Speed(), step.speed);
        // The next press depends on the state the worker entered for this one.
        ASSERT_TRUE(WaitUntil([&] { return engine->PlayState() == step.state; }))
            << "state " << engine->PlayState();
    }
}

INSTANTIATE_TEST_SUITE_P(Presses, PlayerEngineSpeed, ::testing::ValuesIn(kSpeedCases),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                             return std::string(info.param.name);
                         });

// The rules alone, for the moments the worker cannot be held in: a reverse command given
// but not taken yet while the loop still plays forwards at a fast speed.
TEST(PlayerEngineSpeedRules, APendingReverseCommandWinsOverDoubling) {
    struct Row {
        double speed;
        int pending;
        int state;
        double forward;   // FastForwardSpeed
        double backward;  // FastBackwardSpeed
    };
    // A pending command the other way always gives 8, as 16 with backward pending does for
    // FastForward. Otherwise doubling needs a loop running that way and a speed of at least 8: 16
    // becomes 32, 8 becomes 16 even with a pause pending, but 4 becomes 8. A speed of 32 stays,
    // even while paused.
    const Row rows[] = {
        {16, kCommandBackward, kStateForward, 8, 8},
        {16, kCommandForward, kStateBackward, 8, 8},
        {16, kCommandForward, kStateForward, 32, 8},
        {16, kCommandBackward, kStateBackward, 8, 32},
        {8, kCommandPause, kStateForward, 16, 8},
        {32, kCommandPause, kStatePaused, 32, 32},
        {32, kCommandBackward, kStateBackward, 8, 32},
        {4, kCommandForward, kStateForward, 8, 8},
        {8, kCommandForward, kStateStopped, 8, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.speed << " " << r.pending << " " << r.state);
        EXPECT_EQ(FastForwardSpeed(r.speed, r.pending, r.state), r.forward);
        EXPECT_EQ(FastBackwardSpeed(r.speed, r.pending, r.state), r.backward);
    }
}

// The same limits as Play, applied without posting a command, so no recording or worker is needed:
// -2 becomes 2 and 64 becomes 8.
TEST_F(PlayerEngine, SetSpeedKeepsThePlayLimits) {
    engine->SetSpeed(0);
    EXPECT_EQ(engine->Speed(), 1.0);
    engine->SetSpeed(-2);
    EXPECT_EQ(engine->Speed(), 2.0);
    engine->SetSpeed(64);
    EXPECT_EQ(engine->Speed(), 8.0);
    engine->SetSpeed(kNaN);
    EXPECT_EQ(engine->Speed(), 1.0);
}

// --- The command mailbox -----------------------------------------------------------------

TEST(CommandMailbox, TheLatestPostReplacesOneNotTakenYet) {
    CommandMailbox box;
    box.Post(kCommandPause);
    // The mailbox has room for one command, so the pause is lost and a single Take empties it.
    box.Post(kCommandForward);
    EXPECT_TRUE(box.CommandEvent().IsSet());
    int command = -1;
    ASSERT_TRUE(box.Take(&command));
    EXPECT_EQ(command, kCommandForward);
    EXPECT_FALSE(box.CommandEvent().IsSet());
    EXPECT_FALSE(box.Take(&command));  // taken once only
    // Pending remembers the last post even after it was taken. The fast commands rely on this to
    // see which direction was asked for last.
    EXPECT_EQ(box.Pending(), kCommandForward);
}

TEST(CommandMailbox, NothingPostedGivesNothing) {
    CommandMailbox box;
    int command = -1;
    EXPECT_FALSE(box.Take(&command));
    // A Take that finds nothing leaves the caller's variable untouched, so the result has to be
    // checked before the value is used.
    EXPECT_EQ(command, -1);
    EXPECT_FALSE(box.CommandEvent().IsSet());
    EXPECT_EQ(box.Pending(), kCommandNone);
}

// Whether there is something to take depends on a post having been made, not on the value having
// changed; otherwise a second step press would be lost.
TEST(CommandMailbox, TheSameCommandPostedAgainIsTakenAgain) {
    CommandMailbox box;
    int command = -1;
    box.Post(kCommandStepForward);
    ASSERT_TRUE(box.Take(&command));
    box.Post(kCommandStepForward);  // a second press: a second step
    EXPECT_TRUE(box.CommandEvent().IsSet());
    // Reset so that the check below cannot pass on the value left by the first Take.
    command = -1;
    ASSERT_TRUE(box.Take(&command));
    EXPECT_EQ(command, kCommandStepForward);
}

TEST(CommandMailbox, DiscardDropsWhatWasNotTaken) {
    CommandMailbox box;
    box.Post(kCommandBackward);
    box.Discard();
    int command = -1;
    EXPECT_FALSE(box.CommandEvent().IsSet());
    EXPECT_FALSE(box.Take(&command));
    EXPECT_EQ(box.Pending(), kCommandBackward);  // FastForward still sees it
    box.Post(kCommandPause);
    ASSERT_TRUE(box.Take(&command));
    EXPECT_EQ(command, kCommandPause);
}

// Posts racing with takes: every take is a newer post than the one before (none is taken
// twice) and the last post is always taken.
TEST(CommandMailbox, PostsRacingWithTakesAreTakenInOrderAndNeverTwice) {
    CommandMailbox box;
    // The mailbox stores plain integers, so the test posts the numbers 1 to 250 instead of real
    // commands and can tell from a value which post it was.
    constexpr int kPosts = 250;
    std::atomic<bool> done{false};
    std::vector<int> taken;
    std::thread worker([&] {
        Event* const events[] = {&box.CommandEvent()};
        for (;;) {
            // Read before the event is checked at the end of the pass. If it is true, all posts
            // were made before this pass, so an unset event then proves that the last one was
            // taken. In the opposite order the last post could arrive between the two checks and
            // be left behind.
            const bool finished = done.load();
            // The limit on the wait lets the worker come back and notice done when no further post
            // arrives.
            if (WaitAny(events, 1, 5) == 0) {
                int command = 0;
                if (box.Take(&command)) taken.push_back(command);
            }
            if (finished && !box.CommandEvent().IsSet()) break;
        }
    });
    for (int i = 1; i <= kPosts; ++i) {
        box.Post(i);
        // Gives the worker a chance to run between posts, so that takes and posts interleave more
        // often.
        if (i % 7 == 0) std::this_thread::yield();
    }
    done = true;
    // After the join the worker is finished, so taken can be read here without a lock.
    worker.join();
    ASSERT_FALSE(taken.empty());
    // Strictly rising values rule out both a repeated and a late take. Gaps are allowed, because a
    // newer post may replace one that was not taken yet.
    for (size_t i = 1; i < taken.size(); ++i) ASSERT_LT(taken[i - 1], taken[i]) << "take " << i;
    EXPECT_EQ(taken.back(), kPosts);
}

// Values that are not commands, here kCommandNone, 1 and 8, give -1, which is not one of the play
// states in the table.
TEST(PlayCommandStates, EveryCommandHasItsState) {
    const int table[][2] = {{kCommandPause, kStatePaused},
                            {kCommandForward, kStateForward},
                            {kCommandBackward, kStateBackward},
                            {kCommandStepForward, kStateStepForward},
                            {kCommandStepBackward, kStateStepBackward},
                            {kCommandSeek, kStateSeek},
                            {kCommandNone, -1},
                            {1, -1},
                            {8, -1}};
    for (const auto& row : table) EXPECT_EQ(PlayStateForCommand(row[0]), row[1]) << row[0];
}

// --- Forwarding ------------------------------------------------------------------------

TEST_F(PlayerEngine, DisplaySettingsGoToTheWindow) {
    ConfigureAsProgram();
    ASSERT_EQ(engine->SetMode(kModePlayer, -1), 1);
    // Leaves out the calls of Configure and SetMode, since the whole list is compared at the end.
    display->ClearCalls();

    // The refused layout is still passed to the window, which is where the answer comes from, so
    // SetLayout(9,-1) appears in the expected calls.
    EXPECT_EQ(engine->SetLayout(9, -1), 0);  // four channels: no nine-cell layout
    EXPECT_EQ(engine->SetLayout(4, 0), 1);
    EXPECT_EQ(engine->Layout(), (DisplayLayout{4, 0}));

    // Pure black is replaced by kNearBlack, seen as 0x050505 in the call list, for both the text
    // and the outline colour. Other colours, such as 0x141414, pass unchanged.
    engine->SetTextColour(0);
    EXPECT_EQ(display->TextColour(), kNearBlack);
    engine->SetTextColour(0x80FFFF);
    EXPECT_EQ(display->TextColour(), 0x80FFFFu);
    engine->SetOutlineColour(0);
    EXPECT_EQ(display->OutlineColour(), kNearBlack);
    engine->SetOutlineColour(0x141414);
    EXPECT_EQ(display->OutlineColour(), 0x141414u);

    engine->SetTimeFormat("%H:%M:%S");
    EXPECT_EQ(engine->TimeFormat(), "%H:%M:%S");
    engine->SetShowTime(0);
    EXPECT_EQ(engine->ShowTime(), 0);
    engine->SetShowTime(1);
    EXPECT_EQ(engine->ShowTime(), 1);
    engine->SetUseDirectDraw(1);
    EXPECT_EQ(engine->UseDirectDraw(), 1);
    engine->SetFont(16, 0, 500, 0, "Arial");
    EXPECT_EQ(engine->Snapshot("/tmp/a.bmp"), 1);
    // The engine returns the window's own result for a snapshot: with the fake set to fail, the
    // same kind of call gives 0 but is still recorded.
    display->SetSnapshotResult(false);
    EXPECT_EQ(engine->Snapshot("/tmp/b.bmp"), 0);
    EXPECT_EQ(&engine->DisplayWindow(), display);

    const std::vector<std::string> expected = {
        "SetLayout(9,-1)",
        "SetLayout(4,0)",
        "SetTextColour(0x050505)",
        "SetTextColour(0x80FFFF)",
        "SetOutlineColour(0x050505)",
        "SetOutlineColour(0x141414)",
        "SetTimeFormat(%H:%M:%S)",
        "SetShowTime(0)",
        "SetShowTime(1)",
        "UseDirectDraw(1)",
        "SetLabelFont(16,0,500,0,Arial)",
        "SaveSnapshot(/tmp/a.bmp)",
        "SaveSnapshot(/tmp/b.bmp)",
    };
    EXPECT_EQ(display->Calls(), expected);
}

TEST_F(PlayerEngine, VolumeAndMuteGoToTheSoundOutput) {
    ConfigureAsProgram();
    engine->SetVolume(0x8000);
    EXPECT_EQ(engine->Volume(), 0x8000u);
    // The device takes one value for two channels, so the 16-bit volume is put in both halves:
    // 0x8000 becomes 0x80008000.
    EXPECT_EQ(wave.Volume(), 0x80008000u);
    engine->SetMute(1);
    EXPECT_EQ(engine->Mute(), 1);
    // Muting writes 0 to the device and leaves the engine's stored volume alone, which is how
    // unmuting below can bring back 0x80008000.
    EXPECT_EQ(wave.Volume(), 0u);
    engine->SetMute(0);
    EXPECT_EQ(wave.Volume(), 0x80008000u);
}

TEST_F(PlayerEngine, StartingLocalRecordingStopsARunningOneFirst) {
    ConfigureAsProgram();
    EXPECT_EQ(engine->StartLocalRecording("first.zrf"), 1);
    EXPECT_EQ(engine->IsLocalRecording(), 1);
    // The fake refuses a start while it is recording, so the 1 here depends on the engine having
    // called Stop first, as the log confirms.
    EXPECT_EQ(engine->StartLocalRecording("second.zrf"), 1);
    engine->StopLocalRecording();
    EXPECT_EQ(engine->IsLocalRecording(), 0);
    const std::vector<std::string> expected = {"Start(first.zrf)", "Stop()", "Start(second.zrf)",
                                               "Stop()"};
    EXPECT_EQ(recorder->log, expected);
}

TEST_F(PlayerEngine, SaveClipCopiesTheBlocksOfTheOpenRecording) {
    ConfigureAsProgram();
    OpenAndPlay(recording.path());
    // Ends the worker but leaves the file open, so SaveClip still has a recording to copy from.
    engine->CloseRecording();
    const std::vector<uint8_t> source = recording.Contents();
    // The copied range ends at the third block, so the source has to be longer than that for the
    // iterators below to be valid.
    ASSERT_GT(source.size(), 3u * kBlockSize);
    const TempFile clip("engine-clip.zrf");
    // Both ends are widened to whole blocks. The start, 10 bytes into block 1, goes back to that
    // block's beginning, and the end, 1 byte into block 2, takes in all of it, so the clip is the
    // two blocks from kBlockSize up to 3 * kBlockSize.
    EXPECT_EQ(engine->SaveClip(kBlockSize + 10, 2 * kBlockSize + 1, clip.path()), 1);
    const std::vector<uint8_t> expected(source.begin() + kBlockSize,
                                        source.begin() + 3 * kBlockSize);
    EXPECT_EQ(clip.Contents(), expected);
    // A range whose end lies before its start is refused with 0.
    EXPECT_EQ(engine->SaveClip(100, 50, clip.path()), 0);
}

TEST_F(PlayerEngine, StoredFlagsAndConnectionQueries) {
    // Any non-zero value is stored as 1, so callers can compare the result with 1.
    engine->SetRepeat(5);
    EXPECT_EQ(engine->Repeat(), 1);
    engine->SetRepeat(0);
    EXPECT_EQ(engine->Repeat(), 0);
    engine->SetAutoReconnect(0);
    EXPECT_EQ(engine->AutoReconnect(), 0);
    EXPECT_EQ(engine->IsConnected(), 0);
    net->connected = 1;
    EXPECT_EQ(engine->IsConnected(), 1);
    // Goes through the fake's StopAndWait, which clears connected; that is why the query below
    // returns 0 without the test resetting it.
    EXPECT_EQ(engine->Disconnect(), 1);
    EXPECT_EQ(net->stops.load(), 1);
    EXPECT_EQ(engine->IsConnected(), 0);
}

}  // namespace
}  // namespace quorvan
