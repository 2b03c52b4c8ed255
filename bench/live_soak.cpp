// SPDX-License-Identifier: GPL-3.0-or-later
// Client-mode soak: many short sessions against a dvr-sim that resets every connection a
// random 0.3-0.8 s after login. Several engines run at once, each with its own network client
// and live loop (null display behind the tap, null sound) and a 300 ms silence limit, so each
// reset is followed by the silence timeout, the fixed 1000 ms pause and a reconnect.
//
//   live_soak [--sessions N] [--engines K] [--seed S]
//
// A session is counted when an engine turns connected (state 3 with the connection up; the
// state itself stays 3 through the pause after a silent session). Each session must show
// pictures of its own, every ended session must be followed by a new one, and the process must
// not grow: RSS after the first 10 sessions against the end, threads and open descriptors
// before Connect against after Disconnect. Prints PASS or FAIL; FAIL exits 1.

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "net/net_client.h"
#include "platform/notify.h"
#include "platform/wave_device.h"
#include "support/sim_process.h"

#ifndef QUORVAN_SAMPLES_DIR
#define QUORVAN_SAMPLES_DIR "samples"
#endif

namespace {

using namespace quorvan;
using fixtures::SimProcess;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kSilenceMs = 300;
constexpr const char* kDropRange = "0.3-0.8";
constexpr long kRssGrowthLimitKb = 2048;
constexpr int kPollUs = 1000;
constexpr int kSnapshotAfter = 10;  // sessions before the first memory reading

struct ProcessFigures {
    long rssKb = -1;
    long threads = -1;
    long fds = -1;
};

ProcessFigures ReadProcess() {
    ProcessFigures f;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) f.rssKb = std::atol(line.c_str() + 6);
        if (line.rfind("Threads:", 0) == 0) f.threads = std::atol(line.c_str() + 8);
    }
    if (DIR* dir = opendir("/proc/self/fd")) {
        long n = 0;
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') ++n;
        closedir(dir);
        f.fds = n - 1;  // the directory being read
    }
    return f;
}

// Pictures an engine presents. A new connection's pictures count again from sequence number
// 0, so `starts` counts sessions whose first picture was shown and `run` the pictures of the
// latest such session shown in order (a unit left over from the connection before, shown
// when the next one begins, is not one of them).
class PictureCounter final : public PresentObserver {
  public:
    void SetEngine(const CPlayerEngine* engine) { m_engine = engine; }
    void OnPresent(int, const FrameTime&, const uint8_t*, unsigned, unsigned) override {
        ++m_presents;
        const CPlayerEngine* engine = m_engine.load();
        if (!engine) return;
        const uint16_t seq = engine->Decoder().headerWord;
        if (seq == 0) {
            ++m_starts;
            m_run = 1;
        } else if (seq == m_run.load()) {
            ++m_run;
        }
    }
    uint64_t Presents() const { return m_presents.load(); }
    uint64_t Starts() const { return m_starts.load(); }
    uint32_t Run() const { return m_run.load(); }

  private:
    std::atomic<const CPlayerEngine*> m_engine{nullptr};
    std::atomic<uint64_t> m_presents{0};
    std::atomic<uint64_t> m_starts{0};
    std::atomic<uint32_t> m_run{0};
};

class CountingNotifier final : public Notifier {
  public:
    void Post(uint32_t message, intptr_t, intptr_t) override {
        if (message == WM_NET_DENIED || message == WM_NET_LOGINFAILED) ++failures;
        if (message == WM_NET_CLOSED) ++closed;
    }
    std::atomic<int> failures{0};
    std::atomic<int> closed{0};
};

struct Viewer {
    PictureCounter pictures;
    NullWaveDevice sound;
    std::unique_ptr<CPlayerEngine> engine;

    // Followed by the poller.
    bool up = false;
    int started = 0;
    int ended = 0;
    uint64_t startsAtLastEnd = 0;
    int endedWithoutPictures = 0;
    uint32_t fewestPictures = UINT32_MAX;
    Clock::time_point downSince{};
    double longestDownMs = 0;  // from a silent session's close to the next login

    explicit Viewer(Notifier* window) {
        EngineParts parts;
        parts.display = std::make_unique<TappedVideoDisplay>(&pictures);
        parts.ownNetClient = true;
        parts.waveDevice = &sound;
        engine = std::make_unique<CPlayerEngine>(std::move(parts));
        pictures.SetEngine(engine.get());
        engine->Configure(window, DisplayRect{0, 0, 704, 480}, ZK_ZKC, ZK_ALAW,
                          kConfiguredChannelCount, kConfiguredSampleRate, 0);
        engine->SetMode(kModeClient, 1);
        engine->SetTimeout(kSilenceMs);
    }

    // One look at the engine; true when a session began.
    bool Poll() {
        const bool now = engine->GetState() == kNetConnected && engine->IsConnected();
        if (now == up) return false;
        up = now;
        if (now) {
            if (started > 0)
                longestDownMs = std::max(
                    longestDownMs,
                    std::chrono::duration<double, std::milli>(Clock::now() - downSince).count());
            ++started;
            return true;
        }
        downSince = Clock::now();
        // The session has been silent for the silence limit: its pictures are all shown.
        ++ended;
        const uint64_t starts = pictures.Starts();
        const uint32_t run = starts != startsAtLastEnd ? pictures.Run() : 0;
        startsAtLastEnd = starts;
        if (run == 0) ++endedWithoutPictures;
        fewestPictures = std::min(fewestPictures, run);
        return false;
    }
};

int CountAcceptedLogins(const std::string& path) {
    std::ifstream in(path);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"type\":\"login\"") != std::string::npos &&
            line.find("\"result\":\"accepted\"") != std::string::npos)
            ++n;
    return n;
}

// The simulator's log, removed however the run ends.
struct TempLog {
    std::string path;
    TempLog() {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/live_soak-" + std::to_string(getpid()) +
               ".jsonl";
    }
    ~TempLog() { std::remove(path.c_str()); }
};

double MiB(long kb) {
    return double(kb) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    int sessions = 100, engines = 6;
    unsigned long seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--sessions") && i + 1 < argc) {
            sessions = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--engines") && i + 1 < argc) {
            engines = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
            seed = std::strtoul(argv[++i], nullptr, 10);
        } else {
            std::fprintf(stderr, "usage: live_soak [--sessions N] [--engines K] [--seed S]\n");
            return 2;
        }
    }
    if (sessions < kSnapshotAfter || sessions > 10000 || engines < 1 || engines > 32) {
        std::fprintf(stderr, "live_soak: --sessions takes 10-10000, --engines 1-32\n");
        return 2;
    }
    // A session cycle is about 2 s (the reset, 300 ms of silence, the 1000 ms pause).
    const double limitSeconds = 20 + 2.5 * double(sessions) / engines;
    const std::string recording = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    const TempLog tempLog;
    const std::string& log = tempLog.path;
    fixtures::StartWatchdog("live_soak", limitSeconds + 40, log);

    bool pass = true;
    {
        SimProcess sim({"--recording", recording, "--max-clients", std::to_string(2 * engines),
                        "--drop-after", kDropRange, "--seed", std::to_string(seed), "--log", log,
                        "--exit-after", std::to_string(int(limitSeconds) + 30)});
        if (sim.port() == 0) {
            std::fprintf(stderr, "live_soak: dvr-sim did not start: %s\n", sim.Stderr().c_str());
            return 1;
        }
        CountingNotifier window;
        std::vector<std::unique_ptr<Viewer>> viewers;
        for (int i = 0; i < engines; ++i) viewers.push_back(std::make_unique<Viewer>(&window));

        const ProcessFigures before = ReadProcess();
        const Clock::time_point start = Clock::now();
        const Clock::time_point deadline = start + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(limitSeconds));
        for (auto& v : viewers)
            if (!v->engine->Connect("127.0.0.1", sim.port(), "")) {
                std::fprintf(stderr, "live_soak: Connect failed\n");
                return 1;
            }

        int started = 0, ended = 0;
        ProcessFigures early, half;
        bool haveEarly = false, haveHalf = false;
        auto look = [&] {
            for (auto& v : viewers) started += v->Poll();
            ended = 0;
            for (auto& v : viewers) ended += v->ended;
            // Readings while sessions run, once the first ones have warmed everything up.
            if (!haveEarly && ended >= kSnapshotAfter) {
                early = ReadProcess();
                haveEarly = true;
            }
            if (!haveHalf && ended >= sessions / 2) {
                half = ReadProcess();
                haveHalf = true;
            }
        };
        while (ended < sessions && Clock::now() < deadline && window.failures.load() == 0) {
            look();
            std::this_thread::sleep_for(std::chrono::microseconds(kPollUs));
        }
        // Every session counted as ended must be followed by a new one: wait for the last
        // reconnects (the pause, then a login). Others go on ending meanwhile.
        std::vector<int> endedAtStop;
        for (auto& v : viewers) endedAtStop.push_back(v->ended);
        const int counted = ended;
        auto allBack = [&] {
            for (size_t i = 0; i < viewers.size(); ++i)
                if (viewers[i]->started <= endedAtStop[i]) return false;
            return true;
        };
        const Clock::time_point settle = Clock::now() + std::chrono::seconds(5);
        while (!allBack() && Clock::now() < settle) {
            look();
            std::this_thread::sleep_for(std::chrono::microseconds(kPollUs));
        }
        const ProcessFigures running = ReadProcess();
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        for (auto& v : viewers) v->engine->Disconnect();
        const ProcessFigures after = ReadProcess();
        sim.Terminate(5000);

        int reconnects = 0, withoutPictures = 0;
        uint64_t pictures = 0;
        uint32_t fewest = UINT32_MAX;
        double longestDown = 0;
        for (size_t i = 0; i < viewers.size(); ++i) {
            const Viewer& v = *viewers[i];
            reconnects += std::min(v.started - 1, endedAtStop[i]);
            withoutPictures += v.endedWithoutPictures;
            pictures += v.pictures.Presents();
            fewest = std::min(fewest, v.fewestPictures);
            longestDown = std::max(longestDown, v.longestDownMs);
        }
        const int logins = CountAcceptedLogins(log);
        if (!haveEarly) early = running;
        if (!haveHalf) half = running;
        const long growthKb = running.rssKb - early.rssKb;

        struct Check {
            const char* what;
            bool ok;
        };
        // A login under way when Disconnect came is the simulator's but was never seen here.
        const Check checks[] = {
            {"sessions ended", counted >= sessions},
            {"a reconnect after every ended session", reconnects == counted},
            {"reconnect within the pause and a second", longestDown < kSilencePauseMs + 1000},
            {"pictures in every session", withoutPictures == 0},
            {"sessions counted against the simulator's logins",
             logins >= started && logins <= started + engines},
            {"no failed login", window.failures.load() == 0},
            {"RSS growth", growthKb < kRssGrowthLimitKb},
            {"threads back to baseline", after.threads == before.threads},
            {"descriptors back to baseline", after.fds == before.fds},
        };
        std::printf(
            "engines              %d at once, silence limit %u ms, drop after %s s,"
            " seed %lu\n",
            engines, kSilenceMs, kDropRange, seed);
        std::printf(
            "sessions             %d ended in %.1f s (goal %d); %d begun in all, %d"
            " logins at the simulator\n",
            counted, wall, sessions, started, logins);
        std::printf(
            "reconnects           %d after the %d ended sessions; longest time down"
            " %.0f ms (the %u ms pause included)\n",
            reconnects, counted, longestDown, kSilencePauseMs);
        std::printf(
            "pictures             %llu presented; fewest in a session %u; sessions"
            " without pictures %d\n",
            static_cast<unsigned long long>(pictures), fewest == UINT32_MAX ? 0 : fewest,
            withoutPictures);
        std::printf(
            "RSS                  %.1f MiB after %d sessions, %.1f MiB after %d, %.1f MiB"
            " at the end: growth %+ld KiB (goal < %ld KiB)\n",
            MiB(early.rssKb), kSnapshotAfter, MiB(half.rssKb), sessions / 2, MiB(running.rssKb),
            growthKb, kRssGrowthLimitKb);
        std::printf("                     %.1f MiB before Connect, %.1f MiB after Disconnect\n",
                    MiB(before.rssKb), MiB(after.rssKb));
        std::printf(
            "threads              %ld before Connect, %ld after %d sessions, %ld at the"
            " end, %ld after Disconnect\n",
            before.threads, early.threads, kSnapshotAfter, running.threads, after.threads);
        std::printf(
            "descriptors          %ld before Connect, %ld at the end, %ld after"
            " Disconnect\n",
            before.fds, running.fds, after.fds);
        for (const Check& c : checks) {
            if (!c.ok) std::printf("failed               %s\n", c.what);
            pass = pass && c.ok;
        }
    }
    std::printf("live soak: %s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
