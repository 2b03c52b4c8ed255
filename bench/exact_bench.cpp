// SPDX-License-Identifier: GPL-3.0-or-later
// Exact pictures through the engine, as the viewer plays (every picture converted into its
// cell of an offscreen surface, the real SDL2 sound backend with the dummy driver unless
// SDL_AUDIODRIVER says otherwise):
//   - the time from a seek command to the first exact picture and to the last cell redrawn,
//     in 4 cells on the demo and in 16 cells on a 16-camera recording made here, beside a
//     plain seek read (the reader's SeekRead alone, which shows a picture built on a stale
//     buffer) measured in the same run;
//   - the memory of the reverse cache: its pool, and what the process grows by when reverse
//     play starts;
//   - CPU seconds per second of playing at 8x, 16x and 32x, forwards and backwards, and the
//     recorded seconds per real second at 16x and 32x over windows of 20 recorded seconds.
//
//   exact_bench [--seeks N] [--seconds S]

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/colour_convert.h"
#include "codec/video_decoder.h"
#include "engine/file_playback_reverse.h"
#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "frame/frame_time.h"
#include "media/record_reader.h"
#include "support/playback_recordings.h"

#ifndef QUORVAN_SAMPLES_DIR
#define QUORVAN_SAMPLES_DIR "samples"
#endif

namespace {

using namespace quorvan;
using Clock = std::chrono::steady_clock;

constexpr double kSeekGoalMs = 50;
constexpr double kRateGoal = 0.05;
constexpr double kWindowSeconds = 20;

double Now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Recorded time of every video unit by its position (the reader's after a forward read):
// each unit stands for (frameSkip + 1) x frameInterval.
struct Timeline {
    std::vector<uint64_t> ends;
    std::vector<double> startsAt;
    double total = 0;
    double At(uint64_t position) const {
        auto it = std::lower_bound(ends.begin(), ends.end(), position);
        const size_t k = std::min<size_t>(static_cast<size_t>(it - ends.begin()), ends.size() - 1);
        return startsAt[k];
    }
};

bool ReadTimeline(const std::string& path, Timeline* t) {
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    if (!reader.Open(path, 0)) return false;
    VideoDecoder decoder;
    decoder.Reset(ZK_ZKC);
    std::vector<uint8_t> unit(kMaxVideoUnit);
    uint32_t interval = kInitialFrameInterval;
    while (uint32_t n = reader.ReadNext(unit.data())) {
        if (reader.Audio()) continue;
        if (decoder.ParseHeader(unit.data(), n))
            interval = FrameIntervalFor(decoder.Height(), decoder.videoFormat);
        t->ends.push_back(reader.Position());
        t->startsAt.push_back(t->total);
        t->total += (reader.FrameSkip() + 1) * interval / 1e6;
    }
    return !t->ends.empty();
}

constexpr int kCellWidth = 640;
constexpr int kCellHeight = 272;

// Converts every picture into its cell of an offscreen surface, as a window would, and notes
// when it came and which unit it was.
class Watch final : public PresentObserver {
  public:
    explicit Watch(int cells) : m_side(cells > 4 ? 4 : cells > 1 ? 2 : 1) {
        m_pitch = m_side * kCellWidth * 4;
        m_pixels.resize(static_cast<size_t>(m_pitch) * m_side * kCellHeight);
        m_shown.reserve(1 << 20);
    }
    void OnPresent(int channel, const FrameTime&, const uint8_t* picture, unsigned width,
                   unsigned height) override {
        const int cell = channel % (m_side * m_side);
        uint8_t* dst = m_pixels.data() + (cell / m_side) * kCellHeight * m_pitch +
                       (cell % m_side) * kCellWidth * 4;
        YuvToSurface(Rgb32, dst, m_pitch, picture,
                     static_cast<int>(std::min<unsigned>(width, kCellWidth)),
                     static_cast<int>(std::min<unsigned>(height, kCellHeight)));
        const uint64_t position = engine ? engine->PresentedPosition() : 0;
        std::lock_guard lock(m_mutex);
        if (m_shown.size() < m_shown.capacity()) m_shown.push_back({Now(), position});
    }
    struct Shown {
        double at;
        uint64_t position;
    };
    std::vector<Shown> Taken() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
    }
    size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_shown.size();
    }
    const CPlayerEngine* engine = nullptr;

  private:
    int m_side;
    int m_pitch;
    std::vector<uint8_t> m_pixels;
    std::mutex m_mutex;
    std::vector<Shown> m_shown;
};

struct Player {
    StderrMessageSink messages{"exact_bench"};
    Watch watch;
    std::unique_ptr<CPlayerEngine> engine;
    Player(const std::string& path, int cells, double speed, bool repeat) : watch(cells) {
        EngineParts parts;
        parts.messages = &messages;
        parts.display = std::make_unique<TappedVideoDisplay>(&watch);
        engine = std::make_unique<CPlayerEngine>(std::move(parts));
        watch.engine = engine.get();
        engine->Configure(nullptr, DisplayRect{0, 0, 1280, 1088}, ZK_ZKC, ZK_ALAW, cells,
                          kConfiguredSampleRate, 0);
        engine->SetMode(kModePlayer, cells);
        engine->SetLayout(cells, 0);
        engine->SetRepeat(repeat ? 1 : 0);
        engine->SetSpeed(speed);
        ok = engine->OpenRecording(path, 0) != 0;
    }
    // Until the last command posted has been carried out and the loop is paused.
    bool WaitDone(double seconds = 5) {
        const double limit = Now() + seconds;
        while (Now() < limit) {
            if (engine->CommandTaken() && engine->PlayState() == kStatePaused) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
    // Until no picture has come for 20 ms.
    void WaitQuiet() {
        size_t count = watch.Count();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const size_t now = watch.Count();
            if (now == count) return;
            count = now;
        }
    }
    bool ok = false;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

// Seeks to spread-out block positions while paused: the time to the first picture and to
// the last one of the seek (every cell redrawn); beside it the reader's own SeekRead.
bool SeekTimes(const std::string& name, const std::string& path, int cells, int seeks) {
    Player p(path, cells, 1, false);
    if (!p.ok) return false;
    p.engine->Pause();
    if (!p.WaitDone()) return false;
    p.WaitQuiet();
    const uint64_t blocks = p.engine->Size() / kBlockSize;
    std::vector<double> first, last, plain;
    for (int i = 0; i < seeks; ++i) {
        const uint64_t block = blocks / 10 + (blocks * 8 / 10) * static_cast<uint64_t>(i) / seeks;
        p.watch.Clear();
        const double t0 = Now();
        p.engine->Seek(block * kBlockSize);
        if (!p.WaitDone()) return false;
        p.WaitQuiet();  // the cells are redrawn while paused
        const auto shown = p.watch.Taken();
        if (shown.empty()) continue;
        first.push_back((shown.front().at - t0) * 1000);
        last.push_back((shown.back().at - t0) * 1000);
    }
    // Reference: a seek read alone (no reading back, no decoding), same targets.
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    if (!reader.Open(path, 0)) return false;
    std::vector<uint8_t> unit(kMaxVideoUnit);
    VideoDecoder decoder;
    decoder.Reset(ZK_ZKC);
    std::vector<uint8_t> picture(kPictureBufferSize);
    for (int i = 0; i < seeks; ++i) {
        const uint64_t block = blocks / 10 + (blocks * 8 / 10) * static_cast<uint64_t>(i) / seeks;
        const double t0 = Now();
        reader.SetSeekTarget(block * kBlockSize);
        const uint32_t n = reader.SeekRead(unit.data());
        if (n && decoder.ParseHeader(unit.data(), n))
            decoder.Decode(unit.data(), n, picture.data());
        plain.push_back((Now() - t0) * 1000);
    }
    const double p90 = Percentile(last, 0.9);
    std::printf("%-12s %5d %8.1f %8.1f %8.1f %8.1f %8.1f %8.2f   %s\n", name.c_str(), cells,
                Percentile(first, 0.5), Percentile(first, 1.0), Percentile(last, 0.5), p90,
                Percentile(last, 1.0), Percentile(plain, 0.5),
                p90 < kSeekGoalMs ? "all cells, 9 in 10 seeks under 50 ms (met)"
                                  : "all cells, 9 in 10 seeks under 50 ms (MISSED)");
    return true;
}

// Memory of the reverse cache: its pool, and what the process grows by once reverse play
// has run.
bool ReverseMemory(const std::string& path, int cells) {
    Player p(path, cells, 1, false);
    if (!p.ok) return false;
    p.engine->Pause();
    if (!p.WaitDone()) return false;
    p.engine->Seek(p.engine->Size() / 2);
    if (!p.WaitDone()) return false;
    const long before = ResidentKiB();
    p.engine->PlayBackward(8);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long after = ResidentKiB();
    p.engine->CloseRecording();
    const int perCamera = ReverseCache::PerChannel(cells);
    std::printf(
        "reverse cache   %2d cells: pool of %d pictures (%d per camera) = %.1f MiB; "
        "the process grew by %.1f MiB while playing backwards\n",
        cells, kReversePictures, perCamera, ReverseCache::PoolBytes() / 1048576.0,
        (after - before) / 1024.0);
    return true;
}

struct Rate {
    double cpu = 0;        // CPU seconds per second
    double overall = 0;    // recorded seconds per real second over the run
    double windowMin = 0;  // over windows of 20 recorded seconds
    double windowMax = 0;
    int windows = 0;
};

Rate Play(const std::string& path, const Timeline& t, double speed, bool backwards,
          double seconds) {
    Rate r;
    Player p(path, 4, backwards ? 1 : std::min(speed, 8.0), !backwards);
    if (!p.ok) return r;
    const double limit = Now() + 5;
    while (p.engine->PlayState() != kStateForward && Now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (backwards) {
        p.engine->Pause();
        p.WaitDone();
        p.engine->Seek((p.engine->Size() - 1) / kBlockSize * kBlockSize);
        p.WaitDone();
        p.engine->PlayBackward(std::min(speed, 8.0));
        while (p.engine->Speed() < speed) {
            while (p.engine->PlayState() != kStateBackward && Now() < limit + 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            p.engine->FastBackward();
        }
    } else {
        while (p.engine->Speed() < speed) p.engine->FastForward();
    }
    // Past the presses and the first jumps.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    p.watch.Clear();
    const double cpu0 = CpuSeconds(), wall0 = Now();
    const double run = backwards ? std::min(seconds, 0.9 * t.total / speed) : seconds;
    std::this_thread::sleep_for(std::chrono::duration<double>(run));
    const double cpu1 = CpuSeconds(), wall1 = Now();
    const auto shown = p.watch.Taken();
    p.engine->CloseRecording();
    r.cpu = (cpu1 - cpu0) / (wall1 - wall0);
    if (shown.size() < 2) return r;
    // Recorded time along the run, unwrapped over the repeat.
    std::vector<double> recorded(shown.size());
    std::vector<int> lap(shown.size());  // the repeat's rounds: its start over is no jump
    double offset = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        double at = t.At(shown[i].position);
        if (i && !backwards && at + offset < recorded[i - 1] - t.total / 2) offset += t.total;
        recorded[i] = backwards ? -(at) : at + offset;
        lap[i] = static_cast<int>(offset / t.total + 0.5);
    }
    r.overall = (recorded.back() - recorded.front()) / (shown.back().at - shown.front().at);

    r.windowMin = 1e9;
    r.windowMax = 0;
    // Windows from each picture to the first picture 20 recorded seconds on.
    size_t j = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        while (j < shown.size() && recorded[j] - recorded[i] < kWindowSeconds) ++j;
        if (j == shown.size()) break;
        if (lap[j] != lap[i]) continue;
        const double rate = (recorded[j] - recorded[i]) / (shown[j].at - shown[i].at);
        r.windowMin = std::min(r.windowMin, rate);
        r.windowMax = std::max(r.windowMax, rate);
        ++r.windows;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int seeks = 40;
    double seconds = 4;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seeks") && i + 1 < argc) {
            seeks = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: exact_bench [--seeks N] [--seconds S]\n");
            return 2;
        }
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string demo = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    char sixteen[] = "/tmp/exact_bench_XXXXXX";
    const int fd = mkstemp(sixteen);
    if (fd < 0) return 1;
    close(fd);
    fixtures::CameraRecordingPlan plan;
    plan.picturesPerChannel = 60;
    plan.fullEvery = 12;
    std::string reason;
    if (!fixtures::WriteCameraRecording(sixteen, plan, &reason)) {
        std::fprintf(stderr, "exact_bench: %s\n", reason.c_str());
        return 1;
    }
    int status = 0;
    std::printf(
        "seek to the first exact picture, ms (%d seeks; plain: the reader's seek read "
        "and one decode, no reading back)\n",
        seeks);
    std::printf("%-12s %5s %8s %8s %8s %8s %8s %8s   %s\n", "recording", "cells", "first", "first",
                "all", "all", "all", "plain", "goal");
    std::printf("%-12s %5s %8s %8s %8s %8s %8s %8s\n", "", "", "median", "max", "median", "90%",
                "max", "median");
    if (!SeekTimes("demo", demo, 4, seeks)) status = 1;
    if (!SeekTimes("16 cameras", sixteen, 16, seeks)) status = 1;

    if (!ReverseMemory(demo, 4)) status = 1;
    if (!ReverseMemory(sixteen, 16)) status = 1;

    Timeline timeline;
    if (!ReadTimeline(demo, &timeline)) return 1;
    std::printf(
        "\nplaying the demo (%.1f s recorded) in 4 cells: CPU s/s, and recorded s per "
        "real s over %g s windows\n",
        timeline.total, kWindowSeconds);
    std::printf("%-12s %8s %9s %9s %9s %8s  %s\n", "speed", "CPU s/s", "overall", "window min",
                "window max", "windows", "goal");
    for (const bool backwards : {false, true}) {
        for (const double speed : {8.0, 16.0, 32.0}) {
            const Rate r = Play(demo, timeline, speed, backwards, seconds);
            char name[32];
            std::snprintf(name, sizeof name, "%gx%s", speed, backwards ? " back" : "");
            char goal[64] = "";
            if (speed >= 16) {
                const bool met = r.windows > 0 && r.windowMin > speed * (1 - kRateGoal) &&
                                 r.windowMax < speed * (1 + kRateGoal);
                std::snprintf(goal, sizeof goal, "%g within 5%% (%s)", speed,
                              met ? "met" : "MISSED");
            }
            std::printf("%-12s %8.2f %9.2f %9.2f %9.2f %8d  %s\n", name, r.cpu, r.overall,
                        r.windows ? r.windowMin : 0.0, r.windowMax, r.windows, goal);
            std::fflush(stdout);
        }
    }
    std::remove(sixteen);
    return status;
}
