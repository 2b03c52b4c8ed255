// Local recording of the live stream end to end: dvr-sim streams the demo recording, and
// what the engine or zrf record writes must play back as exactly what was sent.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "engine/player_engine.h"
#include "media/block_format.h"
#include "platform/notify.h"
#include "platform/wave_device.h"
#include "support/background_program.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/sim_process.h"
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

TEST(ZrfRecord, ARefusedLoginExitsOneAndLeavesAnEmptyRecording) {
    SimProcess sim({"--recording", DemoPath(), "--deny", "2"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    TempFile out("record-refused.ZRF");
    const auto result = RunProgram("zrf", {"record", "--ip", "127.0.0.1", "--port",
                                           std::to_string(sim.port()), "-o", out.path()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("zrf: record: Incorrect password."), std::string::npos) << result.err;
    EXPECT_TRUE(out.Exists());
    EXPECT_EQ(out.Contents().size(), 0u);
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
