// SPDX-License-Identifier: GPL-3.0-or-later
// Client mode end to end: the real network client and the engine's live loop against
// dvr-sim on loopback, and zrf probe as a user runs it. The simulator streams the demo
// recording; what the viewer shows must be what the recording holds.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "net/net_client.h"
#include "platform/notify.h"
#include "platform/wave_device.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/sim_process.h"
#include "support/state_log.h"
#include "support/wait.h"

namespace quorvan {
namespace {

using fixtures::Crc32;
using fixtures::JsonInt;
using fixtures::Lines;
using fixtures::ReadText;
using fixtures::RunProgram;
using fixtures::SimProcess;
using fixtures::StateLog;
using fixtures::WaitUntil;

std::string DemoPath() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

// Lines of the simulator's JSON log that contain every fragment.
std::vector<std::string> LogLinesWith(const std::string& path,
                                      std::initializer_list<std::string> fragments) {
    // The whole file is read again on each call, so a test can poll this while the simulator is
    // still writing. An empty fragment list matches every line.
    std::vector<std::string> out;
    for (const std::string& line : Lines(ReadText(path))) {
        bool all = true;
        for (const std::string& f : fragments) all = all && line.find(f) != std::string::npos;
        if (all) out.push_back(line);
    }
    return out;
}

// CRC-32 of every channel-0 picture of the demo, decoded as the player decodes it.
const std::vector<std::string>& ReferenceCrcs() {
    // A function-local static: the decoder program runs once, on the first call, and later calls
    // in the same process reuse its list.
    static const std::vector<std::string> crcs = [] {
        std::vector<std::string> out;
        const auto result =
            RunProgram("zrf", {"decode", DemoPath(), "--channel", "0", "--framecrc"});
        // Skips the comma and the space and keeps ten characters, "0x" and eight digits: "...,
        // 0x0012abcd" gives "0x0012abcd", the same form CrcText writes, so the two compare as
        // strings.
        for (const std::string& line : Lines(result.out))
            out.push_back(line.substr(line.find(", 0x") + 2, 10));
        return out;
    }();
    return crcs;
}

// Takes the picture as planar 4:2:0, one and a half bytes a pixel: 704 by 480 gives 337920 * 3 / 2
// = 506880 bytes. The digits are padded to eight because the results are compared as text with
// ReferenceCrcs.
std::string CrcText(const uint8_t* picture, unsigned w, unsigned h) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", Crc32(picture, size_t(w) * h * 3 / 2));
    return text;
}

// --- The live picture road: network client, live loop, display ----------------------------

class PresentedPictures final : public PresentObserver {
  public:
    // Takes a reference to the pointer, not the pointer, because the observer is built before the
    // engine. OnPresent then sees whatever the pointer holds at that moment, so it must be set
    // before the first picture comes.
    explicit PresentedPictures(const CPlayerEngine*& engine) : m_engine(engine) {}
    void OnPresent(int channel, const FrameTime&, const uint8_t* picture, unsigned w,
                   unsigned h) override {
        // Pictures arrive on the loop's thread while the test polls from its own. One lock covers
        // all three appends, so index i means the same picture in each list.
        std::lock_guard lock(m_mutex);
        m_crcs.push_back(CrcText(picture, w, h));
        m_sequence.push_back(m_engine->Decoder().headerWord);  // the loop's thread: safe
        m_channels.push_back(channel);
    }
    size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_crcs.size();
    }
    // This and the two getters below return copies, so a test can walk the list without the lock
    // while more pictures arrive.
    std::vector<std::string> Crcs() const {
        std::lock_guard lock(m_mutex);
        return m_crcs;
    }
    std::vector<uint16_t> Sequence() const {
        std::lock_guard lock(m_mutex);
        return m_sequence;
    }
    std::vector<int> Channels() const {
        std::lock_guard lock(m_mutex);
        return m_channels;
    }

  private:
    // Refers to the owner's variable, which must outlive this object.
    const CPlayerEngine*& m_engine;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_crcs;
    std::vector<uint16_t> m_sequence;
    std::vector<int> m_channels;
};

// A client-mode engine with a null display and null sound. The member order matters: enginePointer
// exists before pictures binds to it, and engine comes last, so it is destroyed first, while the
// observer, sound device and notifier it was given are still alive.
struct LiveViewer {
    const CPlayerEngine* enginePointer = nullptr;
    PresentedPictures pictures{enginePointer};
    NullVideoDisplay* display = nullptr;
    NullWaveDevice sound;
    RecordingNotifier window;
    std::unique_ptr<CPlayerEngine> engine;

    LiveViewer() {
        auto inner = std::make_unique<NullVideoDisplay>();
        // Kept before the move gives the display away. The pointer is borrowed: it lets a test
        // feed mouse actions in and must not be used once the engine is gone.
        display = inner.get();
        EngineParts parts;
        parts.display = std::make_unique<TappedVideoDisplay>(&pictures, std::move(inner));
        parts.ownNetClient = true;
        parts.waveDevice = &sound;
        engine = std::make_unique<CPlayerEngine>(std::move(parts));
        // Must be set before a test connects, since OnPresent reads the decoder through this
        // pointer.
        enginePointer = engine.get();
        engine->Configure(&window, DisplayRect{0, 0, 704, 480}, ZK_ZKC, ZK_ALAW, 4, 16000, 0);
        engine->SetMode(kModeClient, 1);
        engine->SetTimeout(2000);
    }
    // Ends the session even when a failed ASSERT leaves the test early. After a test that has
    // already disconnected, this is a second call.
    ~LiveViewer() { engine->Disconnect(); }
};

TEST(ClientSession, TheLiveStreamShowsTheRecordedPicturesInOrder) {
    const std::string password = "Пароль";  // goes to the DVR in its code page
    // The file gives the simulator the password as raw bytes, while the client gets it as text.
    // The login works only if the client turns the text into these same bytes.
    fixtures::TempFile passwordFile("e2e-password",
                                    std::vector<uint8_t>{0xCF, 0xE0, 0xF0, 0xEE, 0xEB, 0xFC, '\n'});
    SimProcess sim({"--recording", DemoPath(), "--password-file", passwordFile.path()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    LiveViewer viewer;
    ASSERT_EQ(viewer.engine->Connect("127.0.0.1", sim.port(), password), 1);
    constexpr size_t kPictures = 12;  // about two seconds of one camera
    ASSERT_TRUE(WaitUntil([&] { return viewer.pictures.Count() >= kPictures; }, 15000))
        << "state " << viewer.engine->GetState() << ", " << viewer.engine->LastError();
    // Checked before Disconnect, while the session is still up.
    EXPECT_EQ(viewer.engine->GetState(), kNetConnected);
    viewer.engine->Disconnect();

    // Every unit the simulator sent decoded, in order, to what the recording holds.
    const auto crcs = viewer.pictures.Crcs();
    const auto& reference = ReferenceCrcs();
    // The loop below indexes the reference by the live picture's number, so a shorter reference
    // has to stop the test here.
    ASSERT_GE(reference.size(), crcs.size());
    for (size_t i = 0; i < crcs.size(); ++i) EXPECT_EQ(crcs[i], reference[i]) << "picture " << i;
    const auto sequence = viewer.pictures.Sequence();
    // The header word has to count up from 0 with the pictures. If the third were lost, the list
    // would read 0, 1, 3 and fail at index 2.
    for (size_t i = 0; i < sequence.size(); ++i) EXPECT_EQ(sequence[i], i);
    for (int channel : viewer.pictures.Channels()) EXPECT_EQ(channel, 0);
}

// Keys go out at once and byte-exact; mouse actions at most once per 250 ms, the last one of
// each interval, with the DVR's cursor flag in mode 2.
TEST(ClientSession, KeysAndTheMouseReachTheDvr) {
    fixtures::TempFile logFile("e2e-remote.jsonl");
    const std::string& log = logFile.path();
    SimProcess sim({"--recording", DemoPath(), "--log", log, "--no-audio"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    LiveViewer viewer;
    // The mode is set through a free function, not on this viewer's engine, so the test sets it to
    // 1 after disconnecting.
    SetMouseMode(2);
    ASSERT_EQ(viewer.engine->Connect("127.0.0.1", sim.port(), ""), 1);
    // Connect returning 1 does not yet mean a login; the keys wait for the connected state.
    ASSERT_TRUE(WaitUntil([&] { return viewer.engine->IsConnected() != 0; }, 5000));

    EXPECT_EQ(viewer.engine->SendKey(0x15), 1);  // "Канал 5"
    EXPECT_EQ(viewer.engine->SendKey(0x84), 1);
    // A drag across the window, one step every 10 ms for 1.2 s or more.
    const auto dragStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 120; ++i) {
        // x runs from 100 to 219 over the drag, which keeps it apart from the release at 300.
        viewer.display->SetMouseRecord(MouseAction{1, 100 + i, 50, 704, 480}, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    viewer.display->SetMouseRecord(MouseAction{0, 300, 200, 704, 480}, true);
    // The real time is measured because sleeps may overrun: a slower machine has a longer drag and
    // is allowed more commands.
    const auto dragMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - dragStart)
                            .count();
    // No drag step has x 300, so this line in the log means the release has arrived. Disconnecting
    // sooner could lose it.
    ASSERT_TRUE(WaitUntil([&] { return !LogLinesWith(log, {"\"x\":300"}).empty(); }, 3000));
    viewer.engine->Disconnect();
    SetMouseMode(1);

    const auto keys = LogLinesWith(log, {"\"type\":\"key\""});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(JsonInt(keys[0], "code"), 0x15);
    EXPECT_EQ(JsonInt(keys[1], "code"), 0x84);

    // 120 recorded actions become at most one command per 250 ms, the first at once, plus
    // the release (arrival times at the simulator are too coarse to check the intervals).
    const auto mouse = LogLinesWith(log, {"\"type\":\"mouse\""});
    ASSERT_GE(mouse.size(), 3u);
    // One for the first action, one for each full 250 ms and one for the release: a drag of 1300
    // ms allows 2 + 5 = 7.
    EXPECT_LE(mouse.size(), size_t(2 + dragMs / 250));
    for (const std::string& line : mouse) {
        EXPECT_EQ(JsonInt(line, "width"), 704);
        EXPECT_EQ(JsonInt(line, "height"), 480);
    }
    // The action was recorded with event 1 and the release with 0; the added 0x100 is the cursor
    // flag.
    EXPECT_EQ(JsonInt(mouse.front(), "event"), 0x101);
    EXPECT_EQ(JsonInt(mouse.back(), "event"), 0x100);
    EXPECT_EQ(JsonInt(mouse.back(), "x"), 300);
}

// --- Sessions: states, answers, faults ------------------------------------------------------

struct Session {
    // The notifier and the state log are declared before the client, so they are destroyed after
    // it and its thread can report to them until it stops.
    RecordingNotifier notices;
    StateLog states;
    CNetClient client;
    // The observers are attached before a test calls Start, so the log holds the session's states
    // from the first one.
    explicit Session(uint32_t timeoutMs) {
        client.SetNotifyWindow(&notices);
        client.SetStateObserver(states.Observer());
        client.SetTimeout(timeoutMs);
    }
    ~Session() { client.StopAndWait(); }
};

TEST(ClientSession, ThroughTheRelayThenReconnectsToTheAddressItGave) {
    fixtures::TempFile relayLogFile("e2e-relay.jsonl");
    const std::string& relayLog = relayLogFile.path();
    SimProcess dvr({"--recording", DemoPath(), "--silent-after", "0.4"});
    ASSERT_NE(dvr.port(), 0) << dvr.Stderr();
    SimProcess relay(
        {"--name", "DVR000=127.0.0.1:" + std::to_string(dvr.port()), "--log", relayLog}, {}, true);
    ASSERT_NE(relay.port(), 0) << relay.Stderr();

    // The 400 ms limit is what turns the simulator's silence into a reconnect within the test's 8
    // seconds.
    Session s(400);
    s.client.ConfigureRelay("127.0.0.1", relay.port(), "DVR000", "");
    ASSERT_TRUE(s.client.Start());
    // The silent DVR is reopened after the silence limit and the 1-second pause.
    ASSERT_TRUE(s.states.WaitCount(kNetConnected, 2, 8000));
    s.client.StopAndWait();
    // 4, 5, 6 belong to the relay and 1, 2, 3 to one connection to the DVR. The second 1, 2, 3 has
    // no 4, 5, 6 before it: the client reused the address and did not ask again.
    const std::vector<int> expected{4, 5, 6, 1, 2, 3, 1, 2, 3};
    const auto states = s.states.States();
    // The DVR falls silent in each session, so more states may follow before the stop. Only the
    // first nine are compared.
    ASSERT_GE(states.size(), expected.size());
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + expected.size()), expected);
    EXPECT_EQ(LogLinesWith(relayLog, {"\"type\":\"relay\""}).size(), 1u);  // asked once
}

// One row of the table: the test's name, extra simulator options, the password the client sends,
// then the notice and the error text it must end with.
struct LoginCase {
    const char* name;
    std::vector<std::string> simArgs;
    std::string password;
    uint32_t message;
    const char* text;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the struct's bytes.
void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class ClientLogin : public testing::TestWithParam<LoginCase> {};

TEST_P(ClientLogin, EndsTheSessionWithTheAnswersText) {
    const LoginCase& c = GetParam();
    std::vector<std::string> args{"--recording", DemoPath()};
    args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
    // The simulator expects "right" in every case, so only the row that sends "wrong" fails by its
    // password; the others fail through their options.
    SimProcess sim(args, {{"QUORVAN_PASSWORD", "right"}});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    Session s(1000);
    s.client.Configure("127.0.0.1", sim.port(), 0, c.password);
    ASSERT_TRUE(s.client.Start());
    // Ten seconds leave room for the pending case, which is noticed only after a 5-second wait.
    ASSERT_TRUE(s.notices.WaitFor(c.message, 10000));
    // The notice can come before the thread has finished, so the final state is read only once the
    // thread is gone.
    ASSERT_TRUE(WaitUntil([&] { return !s.client.HasThread(); }, 2000));
    EXPECT_EQ(s.client.GetLastErrorText(), c.text);
    EXPECT_EQ(s.notices.Messages().size(), 1u);
    EXPECT_EQ(s.client.GetState(), kNetIdle);
    EXPECT_FALSE(s.client.IsConnected());
}

// The option decides the notice and its number the text: --deny 2 and --refuse 2 share a text but
// arrive as WM_NET_DENIED and WM_NET_LOGINFAILED.
INSTANTIATE_TEST_SUITE_P(
    Answers, ClientLogin,
    testing::Values(
        LoginCase{"WrongPassword", {}, "wrong", WM_NET_DENIED, "Incorrect password."},
        LoginCase{"Denied", {"--deny", "2"}, "right", WM_NET_DENIED, "Incorrect password."},
        LoginCase{"Refused", {"--refuse", "2"}, "right", WM_NET_LOGINFAILED, "Incorrect password."},
        LoginCase{"TooMany", {"--refuse", "1"}, "right", WM_NET_LOGINFAILED, "Too many client."},
        LoginCase{"UnknownReason", {"--deny", "9"}, "right", WM_NET_DENIED, "Unkown error."},
        // The wait is counted from the request, not from the 0001 answer; it is noticed at
        // the end of the first 5-second wait.
        LoginCase{"PendingThenSilence",
                  {"--pending-forever"},
                  "right",
                  WM_NET_LOGINFAILED,
                  "No response from DVR."}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

TEST(ClientSession, TheDvrEndingTheSessionIsPostedAndReceptionGoesOn) {
    SimProcess sim({"--recording", DemoPath(), "--close-after", "0.3"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    Session s(2000);
    s.client.Configure("127.0.0.1", sim.port(), 0, "");
    ASSERT_TRUE(s.client.Start());
    ASSERT_TRUE(s.notices.WaitFor(WM_NET_CLOSED, 5000));
    EXPECT_TRUE(s.client.IsConnected());
    uint8_t buffer[kVideoQueueBufferSize];
    FrameUnit unit{buffer, sizeof buffer, 0, {}};
    // Takes out what was queued so far, so that the wait below is for units that come after the
    // notice.
    while (s.client.VideoQueue().Get(unit)) {
    }
    EXPECT_TRUE(s.client.VideoQueue().DataEvent().Wait(3000));  // still streaming
}

class ClientReconnect : public testing::TestWithParam<const char*> {};

// A DVR that vanishes or goes quiet is reopened, and the new session streams again.
TEST_P(ClientReconnect, AfterTheSilenceLimit) {
    fixtures::TempFile logFile("e2e-reconnect.jsonl");
    const std::string& log = logFile.path();
    // The parameter is the fault's option itself, and 0.3 is its value.
    SimProcess sim({"--recording", DemoPath(), GetParam(), "0.3", "--log", log});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    Session s(300);
    s.client.Configure("127.0.0.1", sim.port(), 0, "");
    ASSERT_TRUE(s.client.Start());
    // A second accepted login in the simulator's log proves the reconnect from the DVR's side.
    ASSERT_TRUE(WaitUntil(
        [&] { return LogLinesWith(log, {"\"result\":\"accepted\""}).size() >= 2; }, 8000));
    uint8_t buffer[kVideoQueueBufferSize];
    FrameUnit unit{buffer, sizeof buffer, 0, {}};
    while (s.client.VideoQueue().Get(unit)) {
    }
    EXPECT_TRUE(s.client.VideoQueue().DataEvent().Wait(3000));
    // Reopening is silent: the window must get none of the notices that would tell it the session
    // is over.
    for (uint32_t m : {WM_NET_CLOSED, WM_NET_DENIED, WM_NET_LOGINFAILED})
        EXPECT_EQ(s.notices.Count(m), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, ClientReconnect, testing::Values("--drop-after", "--silent-after"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Skips the two dashes, "--drop-after" becoming "drop-after". Test
                             // names may not contain dashes, so the option cannot serve as the
                             // name. The std::string makes this compare the characters, not the
                             // pointers.
                             return std::string(info.param + 2) == "drop-after" ? "Drop" : "Silent";
                         });

TEST(ClientSession, StopSendsOneDisconnectNotice) {
    fixtures::TempFile logFile("e2e-stop.jsonl");
    const std::string& log = logFile.path();
    SimProcess sim({"--recording", DemoPath(), "--log", log});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    {
        // The inner block matters: the session's destructor stops the client a third time before
        // the log is counted.
        Session s(2000);
        s.client.Configure("127.0.0.1", sim.port(), 0, "");
        ASSERT_TRUE(s.client.Start());
        ASSERT_TRUE(WaitUntil([&] { return s.client.IsConnected(); }, 5000));
        s.client.StopAndWait();
        s.client.StopAndWait();
    }
    // Waits until the simulator has logged the close, so the count below is not taken too early.
    ASSERT_TRUE(WaitUntil([&] { return !LogLinesWith(log, {"\"closed\""}).empty(); }, 3000));
    EXPECT_EQ(LogLinesWith(log, {"\"type\":\"disconnect\""}).size(), 1u);
}

// --- zrf probe ------------------------------------------------------------------------------

TEST(ZrfProbe, ReportsALoggedInSessionAndItsPictures) {
    // Garbage between units and an oversized control message change nothing that is shown.
    SimProcess sim({"--recording", DemoPath(), "--garbage", "--oversize-control", "--seed", "7"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    const auto result =
        RunProgram("zrf", {"probe", "--ip", "127.0.0.1", "--port", std::to_string(sim.port()),
                           "--duration", "1.5", "--framecrc"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> crcs;
    bool connected = false;
    for (const std::string& line : Lines(result.out)) {
        if (line == "state 3 connected") connected = true;
        // Picks out the picture lines; state lines and the summary have no checksum.
        if (line.find(", 0x") != std::string::npos)
            crcs.push_back(line.substr(line.find(", 0x") + 2, 10));
    }
    EXPECT_TRUE(connected) << result.out;
    ASSERT_GE(crcs.size(), 5u) << result.out;
    const auto& reference = ReferenceCrcs();
    for (size_t i = 0; i < crcs.size() && i < reference.size(); ++i)
        EXPECT_EQ(crcs[i], reference[i]) << "picture " << i;
    // The leading comma and space keep a count such as 10 from matching, since "10 failed
    // pictures" also contains "0 failed pictures".
    EXPECT_NE(result.out.find(", 0 failed pictures in"), std::string::npos) << result.out;
}

// A name that is not found falls back to 0.0.0.0, which would reach this computer itself and
// hand it the password's digest: the simulator listening here must see no connection.
TEST(ZrfProbe, AMistypedNameReachesNoDvrOnThisComputer) {
    fixtures::TempFile logFile("e2e-typo.jsonl");
    SimProcess sim({"--recording", DemoPath(), "--log", logFile.path()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    // Names under .invalid are reserved and never resolve, so the lookup fails on any network.
    const auto result =
        RunProgram("zrf", {"probe", "--ip", "zz-not-a-host.invalid", "--port",
                           std::to_string(sim.port()), "--duration", "0.5", "--timeout", "1"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find(std::string(kNoAddressText)), std::string::npos) << result.out;
    // State 2 is the step before connected, so its absence shows that the probe gave up before a
    // login.
    EXPECT_EQ(result.out.find("state 2"), std::string::npos) << result.out;  // no login
    EXPECT_EQ(ReadText(logFile.path()), "");
}

TEST(ZrfProbe, ARefusedLoginExitsOneWithTheReason) {
    SimProcess sim({"--recording", DemoPath(), "--deny", "2"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    // With --json the same refusal must appear as fields: the notice's name, its text and the
    // login result.
    const auto result = RunProgram(
        "zrf", {"probe", "--ip", "127.0.0.1", "--port", std::to_string(sim.port()), "--json"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("\"name\":\"WM_NET_DENIED\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"text\":\"Incorrect password.\""), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\"logged_in\":false"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace quorvan
