// SPDX-License-Identifier: GPL-3.0-or-later
// Playback speed through the engine on the demo recording, as the viewer plays it (the real
// SDL2 sound backend, dummy driver unless SDL_AUDIODRIVER says otherwise, and every picture
// converted for a 4-cell window): for each speed,
// the recorded time that the pictures shown cover while playing, beside the nominal speed
// times the time it took.
//
//   play_speed [--seconds N] [--recording PATH]
//
// The recorded time of a picture comes from an independent reading of the recording: each
// video unit stands for (frameSkip + 1) x frameInterval, and the engine's position after a
// picture says which unit it was. Forward runs repeat the recording, so fast ones do not
// run out of it.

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
#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "frame/frame_time.h"
#include "media/record_reader.h"
#include "platform/wave_device.h"

#ifndef QUORVAN_SAMPLES_DIR
#define QUORVAN_SAMPLES_DIR "samples"
#endif

namespace {

using namespace quorvan;
using Clock = std::chrono::steady_clock;

constexpr double kWarmUpSeconds = 1.0;  // the sound ring filling, the first full pictures
constexpr double kGoal = 0.02;

// Where each video unit ends, read forwards and backwards, and the recorded time before it.
struct Timeline {
    std::vector<uint64_t> forward;   // position after ReadNext of unit k, ascending
    std::vector<uint64_t> backward;  // position after ReadPrevious of unit k, ascending
    std::vector<double> startsAt;    // seconds of recording before unit k
    double total = 0;                // seconds of the whole recording

    // Recorded time at a position reported after a picture was read.
    double At(uint64_t position, bool backwards) const {
        const std::vector<uint64_t>& ends = backwards ? backward : forward;
        auto it = std::upper_bound(ends.begin(), ends.end(), position);
        const size_t k = it == ends.begin() ? 0 : static_cast<size_t>(it - ends.begin()) - 1;
        return startsAt[std::min(k, startsAt.size() - 1)];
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
        t->forward.push_back(reader.Position());
        t->startsAt.push_back(t->total);
        t->total += (reader.FrameSkip() + 1) * interval / 1e6;
    }
    reader.SeekToEnd();
    while (uint32_t n = reader.ReadPrevious(unit.data())) {
        (void)n;
        if (!reader.Audio()) t->backward.push_back(reader.Position());
    }
    std::reverse(t->backward.begin(), t->backward.end());
    return !t->forward.empty() && t->forward.size() == t->backward.size();
}

struct Shown {
    double at;
    uint64_t position;
};

constexpr int kCellWidth = 640;
constexpr int kCellHeight = 272;
constexpr int kSurfacePitch = 2 * kCellWidth * 4;  // two cells of Rgb32 side by side

// Converts every picture into its cell of an offscreen 4-cell surface, as a window would, so
// that a picture costs what it costs on screen (this sets the pace of 16x and 32x), and
// notes when it came and where the engine had read to.
class Watch final : public PresentObserver {
  public:
    explicit Watch(size_t capacity)
        : m_pixels(static_cast<size_t>(kSurfacePitch) * 2 * kCellHeight) {
        m_shown.reserve(capacity);
    }
    void OnPresent(int channel, const FrameTime&, const uint8_t* picture, unsigned width,
                   unsigned height) override {
        if (!engine) return;
        const int cell = channel & 3;
        uint8_t* dst = m_pixels.data() + (cell / 2) * kCellHeight * kSurfacePitch +
                       (cell % 2) * kCellWidth * 4;
        YuvToSurface(Rgb32, dst, kSurfacePitch, picture,
                     static_cast<int>(std::min<unsigned>(width, kCellWidth)),
                     static_cast<int>(std::min<unsigned>(height, kCellHeight)));
        const double at = std::chrono::duration<double>(Clock::now() - m_start).count();
        const uint64_t position = engine->Position();  // published after the read
        std::lock_guard lock(m_mutex);
        if (m_shown.size() < m_shown.capacity()) m_shown.push_back({at, position});
    }
    void Start() {
        std::lock_guard lock(m_mutex);
        m_shown.clear();
        m_start = Clock::now();
    }
    std::vector<Shown> Taken() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    CPlayerEngine* engine = nullptr;

  private:
    std::vector<uint8_t> m_pixels;  // the worker's own
    std::mutex m_mutex;
    Clock::time_point m_start = Clock::now();
    std::vector<Shown> m_shown;
};

struct Result {
    double wall = 0;      // seconds between the first and last picture measured
    double recorded = 0;  // seconds of recording they cover
};

// Sums the recorded time from picture to picture; a forward step that goes back is the
// repeat starting over, a jump shows as a larger step.
Result Measure(const std::vector<Shown>& shown, const Timeline& t, bool backwards, double seconds) {
    Result r;
    size_t first = 0;
    while (first < shown.size() && shown[first].at < kWarmUpSeconds) ++first;
    if (first + 1 >= shown.size()) return r;
    size_t last = first;
    double previous = t.At(shown[first].position, backwards);
    for (size_t i = first + 1; i < shown.size(); ++i) {
        if (shown[i].at - shown[first].at > seconds) break;
        const double now = t.At(shown[i].position, backwards);
        double step = backwards ? previous - now : now - previous;
        if (step < 0) step += t.total;
        r.recorded += step;
        previous = now;
        last = i;
    }
    r.wall = shown[last].at - shown[first].at;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 10;
    std::string path = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--recording") && i + 1 < argc) {
            path = argv[++i];
        } else {
            std::fprintf(stderr, "usage: play_speed [--seconds N] [--recording PATH]\n");
            return 2;
        }
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    Timeline timeline;
    if (!ReadTimeline(path, &timeline)) {
        std::fprintf(stderr, "play_speed: cannot read the pictures of %s\n", path.c_str());
        return 1;
    }
    std::printf("recording  %s: %zu pictures, %.1f s recorded\n", path.c_str(),
                timeline.forward.size(), timeline.total);
    std::printf("%-13s %9s %12s %12s %7s  %s\n", "speed", "played s", "recorded s", "nominal s",
                "ratio", "goal");

    const struct {
        double speed;
        bool backwards;
        bool goal;
    } runs[] = {{0.5, false, true}, {1, false, true}, {2, false, true},   {4, false, true},
                {8, false, true},   {1, true, true},  {16, false, false}, {32, false, false}};
    int status = 0;
    for (const auto& run : runs) {
        StderrMessageSink messages("play_speed");
        Watch watch(1 << 20);
        EngineParts parts;
        parts.messages = &messages;
        parts.display = std::make_unique<TappedVideoDisplay>(&watch);
        CPlayerEngine engine(std::move(parts));
        watch.engine = &engine;
        engine.Configure(nullptr, DisplayRect{0, 0, 1280, 544}, ZK_ZKC, ZK_ALAW,
                         kConfiguredChannelCount, kConfiguredSampleRate, 0);
        engine.SetMode(kModePlayer, 4);
        engine.SetLayout(4, 0);
        engine.SetRepeat(run.backwards ? 0 : 1);
        // Play takes at most 8; fast forward doubles it from there.
        engine.SetSpeed(run.backwards ? 1.0 : std::min(run.speed, 8.0));
        if (!engine.OpenRecording(path, 0)) return 1;
        auto waitForState = [&](int state) {
            const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
            while (engine.PlayState() != state && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        if (run.backwards) {
            // From near the end, with room for the whole run.
            engine.Seek(engine.Size() - 64 * kBlockSize);
            waitForState(kStatePaused);
            watch.Start();
            engine.PlayBackward(run.speed);
        } else {
            waitForState(kStateForward);
            while (engine.Speed() < run.speed) engine.FastForward();
            watch.Start();
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds + seconds + 0.2));
        engine.CloseRecording();

        const Result r = Measure(watch.Taken(), timeline, run.backwards, seconds);
        const double nominal = r.wall * run.speed;
        const double ratio = nominal > 0 ? r.recorded / nominal : 0;
        char name[32];
        std::snprintf(name, sizeof name, "%g%s%s", run.speed, "x", run.backwards ? " back" : "");
        char goal[64] = "none here (the repeat starts over unpaced): exact_bench";
        if (run.goal) {
            const bool met = ratio > 1 - kGoal && ratio < 1 + kGoal;
            std::snprintf(goal, sizeof goal, "within 2%% of 1 (%s)", met ? "met" : "MISSED");
        }
        std::printf("%-13s %9.2f %12.2f %12.2f %7.3f  %s\n", name, r.wall, r.recorded, nominal,
                    ratio, goal);
        std::fflush(stdout);
        if (r.wall <= 0) status = 1;
    }
    return status;
}
