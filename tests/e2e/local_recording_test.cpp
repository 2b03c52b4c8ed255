// SPDX-License-Identifier: GPL-3.0-or-later
// Local recording of the live stream end to end: dvr-sim streams the demo recording, and
// what the engine or zrf record writes must play back as exactly what was sent.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "engine/player_engine.h"
#include "media/block_format.h"
#include "media/recording_name.h"
#include "net/commands.h"
#include "platform/notify.h"
#include "platform/wave_device.h"
#include "support/background_program.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace quorvan {
namespace {

using fixtures::JsonInt;
using fixtures::Lines;
using fixtures::RunProgram;
using fixtures::SimProcess;
using fixtures::TempFile;
using fixtures::WaitUntil;

std::string DemoPath() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

// The per-picture CRCs zrf decode prints for the recording's pictures.
std::vector<std::string> PictureCrcs(const std::vector<std::string>& args) {
    std::vector<std::string> crcs;
    std::vector<std::string> all{"decode"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--framecrc");
    for (const std::string& line : Lines(RunProgram("zrf", all).out))
        if (line.find(", 0x") != std::string::npos)
            crcs.push_back(line.substr(line.find(", 0x") + 2, 10));
    return crcs;
}

// What the simulator sends: the demo's channel-0 pictures, decoded as the player does.
const std::vector<std::string>& SentPictures() {
    static const std::vector<std::string> crcs = PictureCrcs({DemoPath(), "--channel", "0"});
    return crcs;
}

struct Units {
    std::vector<std::string> audio;  // CRC-32 of each audio unit's samples
    size_t video = 0;
};

Units ListUnits(const std::string& path) {
    Units units;
    for (const std::string& line : Lines(RunProgram("zrf", {"units", path, "--json"}).out)) {
        const size_t at = line.find("\"crc32\":\"");
        if (line.find("\"kind\":\"audio\"") != std::string::npos && at != std::string::npos)
            units.audio.push_back(line.substr(at + 9, 8));
        else if (line.find("\"kind\":\"video\"") != std::string::npos)
            ++units.video;
    }
    return units;
}

// Every picture of the recording is the next one sent, from the first; every sound unit the
// next one sent, from one of the first few: a picture is whole only once the next one
// starts, and the sound in between, which comes through a queue of its own, may be taken
// before it (and left out, as the recording starts with that picture) or after it.
void ExpectWhatWasSent(const std::string& path, size_t minPictures) {
    const std::vector<std::string> pictures = PictureCrcs({path});
    ASSERT_GE(pictures.size(), minPictures);
    const std::vector<std::string>& sent = SentPictures();
    ASSERT_LE(pictures.size(), sent.size());
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i], sent[i]) << "picture " << i;

    const Units recorded = ListUnits(path);
    EXPECT_EQ(recorded.video, pictures.size());
    const Units demo = ListUnits(DemoPath());
    ASSERT_GE(recorded.audio.size(), 2u);
    const size_t first =
        std::find(demo.audio.begin(), demo.audio.end(), recorded.audio[0]) - demo.audio.begin();
    ASSERT_LE(first, 4u) << "the first sound unit recorded is not one of the first sent";
    ASSERT_LE(first + recorded.audio.size(), demo.audio.size());
    for (size_t i = 0; i < recorded.audio.size(); ++i)
        EXPECT_EQ(recorded.audio[i], demo.audio[first + i]) << "sound unit " << i;
}

// Every block of the file passes its check: nothing cut, nothing half-written.
void ExpectWholeBlocks(const TempFile& file) {
    const std::vector<uint8_t> bytes = file.Contents();
    ASSERT_GT(bytes.size(), 0u);
    EXPECT_EQ(bytes.size() % kBlockSize, 0u) << bytes.size();
    for (size_t b = 0; b + kBlockSize <= bytes.size(); b += kBlockSize)
        EXPECT_TRUE(ParseNewStyleHeader(&bytes[b], true).valid) << "block " << b / kBlockSize;
}

TEST(ZrfRecord, RecordsWhatTheSimulatorSent) {
    SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    TempFile out("record-roundtrip.ZRF");
    const auto result =
        RunProgram("zrf", {"record", "--ip", "127.0.0.1", "--port", std::to_string(sim.port()),
                           "--duration", "3", "-o", out.path()});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    std::string summary;
    bool connected = false;
    for (const std::string& line : Lines(result.out)) {
        if (line == "state 3 connected") connected = true;
        if (line.rfind("summary: logged in, ", 0) == 0) summary = line;
    }
    EXPECT_TRUE(connected) << result.out;
    ASSERT_FALSE(summary.empty()) << result.out;
    // "summary: logged in, N bytes, M pictures in S s": N is the file, M its pictures.
    const long long bytes = std::atoll(summary.c_str() + summary.find(", ") + 2);
    const long long pictures = std::atoll(summary.c_str() + summary.find("bytes, ") + 7);
    EXPECT_EQ(bytes, static_cast<long long>(out.Contents().size()));
    ExpectWholeBlocks(out);
    // About 6.7 pictures a second of one camera.
    ExpectWhatWasSent(out.path(), 12);
    // A unit is read back once the next start code follows it, so the last picture written
    // reads back only when sound came after it.
    const size_t video = ListUnits(out.path()).video;
    EXPECT_LE(video, static_cast<size_t>(pictures));
    EXPECT_GE(video + 1, static_cast<size_t>(pictures));
}

// A signal ends the recording cleanly; even kill -9 leaves whole, readable blocks.
TEST(ZrfRecord, EndsOnASignalWithAReadableFile) {
    SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        TempFile out("record-signal.ZRF");
        fixtures::BackgroundProgram zrf("zrf", {"record", "--ip", "127.0.0.1", "--port",
                                                std::to_string(sim.port()), "-o", out.path()});
        ASSERT_TRUE(zrf.Started());
        // The first full picture takes about six blocks; the pictures after it a block or
        // less, so 16 blocks hold several whole pictures however the last one is cut.
        ASSERT_TRUE(WaitUntil([&] { return out.Contents().size() >= 16 * kBlockSize; }, 15000))
            << zrf.Out() << zrf.Err();
        zrf.Signal(signal);
        const int code = zrf.Wait(10000);
        if (signal == SIGKILL) {
            EXPECT_EQ(code, 128 + SIGKILL);
        } else {
            EXPECT_EQ(code, 0) << zrf.Out() << zrf.Err();
            EXPECT_NE(zrf.Out().find("stopped by signal " + std::to_string(signal)),
                      std::string::npos)
                << zrf.Out();
        }
        ExpectWholeBlocks(out);
        const std::vector<std::string> pictures = PictureCrcs({out.path()});
        ASSERT_GE(pictures.size(), 2u);
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(pictures[i], SentPictures()[i]) << "picture " << i;
    }
}

// A loopback port nothing listens on: connections to it are refused.
int RefusingPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0;
    ::close(fd);
    return bound ? ntohs(a.sin_port) : 0;
}

std::vector<std::string> RecordArgs(int port, std::vector<std::string> more) {
    std::vector<std::string> args{"record", "--ip", "127.0.0.1", "--port", std::to_string(port)};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A session that fails before its first picture makes no file, and replaces none even with
// -y; without -y an existing output is refused before anything is tried.
TEST(ZrfRecord, ASessionThatFailsLeavesNoFileAndReplacesNone) {
    SimProcess sim({"--recording", DemoPath(), "--deny", "2"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    const int refusing = RefusingPort();
    ASSERT_NE(refusing, 0);
    fixtures::TempFolder folder;
    const std::string missing = folder / "no-password";
    const struct {
        const char* name;
        int port;
        std::vector<std::string> options;
        std::string err;
    } cases[] = {
        {"a refused login", sim.port(), {}, "zrf: record: Incorrect password."},
        {"a refused connection", refusing, {"--duration", "1"}, "zrf: record: Connection refused"},
        {"a missing password file",
         sim.port(),
         {"--password-file", missing},
         "zrf: " + missing + ": cannot read the password file (No such file or directory)"},
    };
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool existing : {false, true}) {
            TempFile out("record-failed.ZRF");
            if (existing) fixtures::WriteFileText(out.path(), "old");
            std::vector<std::string> options = c.options;
            options.insert(options.end(), {"-o", out.path()});
            if (existing) options.push_back("-y");
            const auto result = RunProgram("zrf", RecordArgs(c.port, options));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
            EXPECT_EQ(result.out.find("recording "), std::string::npos) << result.out;
            if (existing)
                EXPECT_EQ(out.Contents(), old);
            else
                EXPECT_FALSE(out.Exists());
        }
    }
    TempFile out("record-exists.ZRF");
    fixtures::WriteFileText(out.path(), "old");
    for (const char* never : {"", "-n"}) {
        std::vector<std::string> args = RecordArgs(sim.port(), {"-o", out.path()});
        if (*never) args.push_back(never);
        const auto result = RunProgram("zrf", args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "zrf: " + out.path() + ": exists; " +
                                  (*never ? "not overwritten (-n)\n" : "-y overwrites it\n"));
        EXPECT_EQ(result.out, "") << "nothing tried";
        EXPECT_EQ(out.Contents(), old);
    }
}

// Recordings started in the same second as others (here: seconds whose names are taken
// already, and two at once) each get a file of their own, holding their own stream.
TEST(ZrfRecord, RecordingsOfTheSameSecondGetFilesOfTheirOwn) {
    SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    fixtures::TempFolder folder;
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> taken;
    for (int s = 0; s < 10; ++s) {
        taken.push_back(LocalRecordingName(now + s));
        fixtures::WriteFileText(folder / taken.back(), "taken");
    }
    const std::vector<std::string> args =
        RecordArgs(sim.port(), {"--duration", "2", "--folder", folder.path()});
    fixtures::BackgroundProgram first("zrf", args), second("zrf", args);
    ASSERT_TRUE(first.Started() && second.Started());
    std::vector<std::string> paths;
    for (fixtures::BackgroundProgram* zrf : {&first, &second}) {
        EXPECT_EQ(zrf->Wait(20000), 0) << zrf->Out() << zrf->Err();
        for (const std::string& line : Lines(zrf->Out()))
            if (line.rfind("recording ", 0) == 0) paths.push_back(line.substr(10));
    }
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_NE(paths[0], paths[1]);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string name = path.substr(path.rfind('/') + 1);
        ASSERT_EQ(name.size(), taken[0].size() + 2);
        const std::string base = name.substr(0, 15) + ".ZRF";
        EXPECT_NE(std::find(taken.begin(), taken.end(), base), taken.end());
        EXPECT_TRUE(name.substr(15) == "-2.ZRF" || name.substr(15) == "-3.ZRF");
        ExpectWhatWasSent(path, 6);
    }
    for (const std::string& name : taken) EXPECT_EQ(fixtures::ReadText(folder / name), "taken");
    EXPECT_EQ(folder.Names().size(), taken.size() + 2);
}

// A DVR that logs in and then sends only bytes that are no picture: garbage, a unit that
// does not decode, and status messages.
class PicturelessDvr {
  public:
    PicturelessDvr() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(m_listen, 4) == 0 &&
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~PicturelessDvr() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }

  private:
    // A ControlMessage with its command and, unless negative, one parameter.
    static std::string Control(unsigned command, int param = -1) {
        char text[32];
        if (param < 0)
            std::snprintf(text, sizeof text, "%04X%04X", 12u, command);
        else
            std::snprintf(text, sizeof text, "%04X%04X%04X", 16u, command, unsigned(param));
        return std::string("\x00\x00\x01\xFE", 4) + text;
    }
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd >= 0) Session(fd);
        }
    }
    void Session(int fd) {
        char request[kLoginRequestSize];
        size_t got = 0;
        while (got < sizeof request && !m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, request + got, sizeof request - got, 0);
            if (n <= 0) break;
            got += size_t(n);
        }
        fixtures::Random random(5);
        bool open = got == sizeof request && Send(fd, Control(0x0003));
        for (unsigned round = 0; open && !m_stop && round < 1000; ++round) {
            std::string garbage(3000, '\0');
            for (char& c : garbage) c = char(0x02 + random.Below(0xEE));
            // A picture's start code, then no picture.
            if (round % 4 == 1) garbage.insert(100, std::string("\x00\x00\x01\xF8", 4));
            open = Send(fd, garbage + Control(0x0007, int(round)));
            ::usleep(20000);
        }
        ::close(fd);
    }
    static bool Send(int fd, const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(ZrfRecord, NoPicturesIsAFailureAndLeavesNoFile) {
    PicturelessDvr dvr;
    ASSERT_NE(dvr.port(), 0);
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "replacing a file" : "a new file");
        TempFile out("record-no-pictures.ZRF");
        if (existing) fixtures::WriteFileText(out.path(), "old");
        std::vector<std::string> options = {"--duration", "1.5", "-o", out.path()};
        if (existing) options.push_back("-y");
        const auto result = RunProgram("zrf", RecordArgs(dvr.port(), options));
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_EQ(result.err, "zrf: record: no pictures received\n");
        EXPECT_NE(result.out.find("summary: logged in, 0 bytes, 0 pictures"), std::string::npos)
            << result.out;
        if (existing)
            EXPECT_EQ(out.Contents(), (std::vector<uint8_t>{'o', 'l', 'd'}));
        else
            EXPECT_FALSE(out.Exists());
    }
}

// The viewer's road: the engine's own recorder, fed by the live loop and stopped at its end.
TEST(LocalRecording, TheEngineRecordsTheLiveStreamUntilTheLoopEnds) {
    SimProcess sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    TempFile out("engine-live.ZRF");
    NullWaveDevice sound;
    RecordingNotifier window;
    EngineParts parts;
    parts.ownNetClient = true;
    parts.ownRecorder = true;
    parts.waveDevice = &sound;
    CPlayerEngine engine(std::move(parts));
    engine.Configure(&window, DisplayRect{0, 0, 704, 480}, ZK_ZKC, ZK_ALAW, 4, 16000, 0);
    engine.SetMode(kModeClient, 1);
    ASSERT_EQ(engine.StartLocalRecording(out.path()), 1);
    ASSERT_EQ(engine.Connect("127.0.0.1", sim.port(), ""), 1);
    ASSERT_TRUE(WaitUntil([&] { return out.Contents().size() >= 40 * kBlockSize; }, 15000))
        << engine.GetState() << " " << engine.LastError();
    EXPECT_EQ(engine.IsLocalRecording(), 1);
    engine.Disconnect();
    EXPECT_EQ(engine.IsLocalRecording(), 0);
    ExpectWholeBlocks(out);
    ExpectWhatWasSent(out.path(), 6);
}

}  // namespace
}  // namespace quorvan
