// SPDX-License-Identifier: GPL-3.0-or-later
// Playback of the demo recording at speed 1 through the engine, as the viewer plays it: the
// real SDL2 sound backend (dummy driver unless SDL_AUDIODRIVER says otherwise) and a display
// that converts every picture into its cell of an offscreen 4-cell surface, so that the
// cost per picture is realistic.
//
//   playback [--seconds N] [--recording PATH]
//
// Prints how evenly pictures come (deviation of each interval from the interval the picture
// stands for), how far sound and pictures move apart over the run, and the CPU time per
// second of playback.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/colour_convert.h"
#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "platform/wave_device.h"

#ifndef QUORVAN_SAMPLES_DIR
#define QUORVAN_SAMPLES_DIR "samples"
#endif

namespace {

using namespace quorvan;
using Clock = std::chrono::steady_clock;

constexpr int kCellWidth = 640;
constexpr int kCellHeight = 272;
constexpr int kSurfacePitch = 2 * kCellWidth * 4;  // two cells of Rgb32 side by side

// Passes everything to the SDL device and notes the play position that the ring takes as
// the start of its first sound: the one read right after the first pause.
class WatchedDevice final : public WaveDevice {
  public:
    explicit WatchedDevice(std::unique_ptr<WaveDevice> inner) : m_inner(std::move(inner)) {}

    int Open(const PcmFormat& format) override { return m_inner->Open(format); }
    int Prepare(uint8_t* buffer, uint32_t size) override { return m_inner->Prepare(buffer, size); }
    int Submit() override { return m_inner->Submit(); }
    int Position(uint32_t& bytes) override {
        const int ok = m_inner->Position(bytes);
        std::lock_guard lock(m_mutex);
        if (ok && m_pausedOnce && !m_haveStart) {
            m_start = bytes;
            m_haveStart = true;
        }
        return ok;
    }
    int Pause() override {
        {
            std::lock_guard lock(m_mutex);
            m_pausedOnce = true;
            ++m_pauses;
        }
        return m_inner->Pause();
    }
    int Restart() override { return m_inner->Restart(); }
    int SetVolume(uint32_t volume) override { return m_inner->SetVolume(volume); }
    void Close() override { m_inner->Close(); }
    bool IsOpen() const override { return m_inner->IsOpen(); }
    std::string LastError() const override { return m_inner->LastError(); }
    void LockBuffer() override { m_inner->LockBuffer(); }
    void UnlockBuffer() override { m_inner->UnlockBuffer(); }

    // Bytes of sound played since the first sound, or -1 before it.
    int64_t PlayedSinceStart() {
        uint32_t position = 0;
        if (!m_inner->Position(position)) return -1;
        std::lock_guard lock(m_mutex);
        if (!m_haveStart) return -1;
        return static_cast<int32_t>(position - m_start);
    }
    int Pauses() {
        std::lock_guard lock(m_mutex);
        return m_pauses;
    }

  private:
    std::unique_ptr<WaveDevice> m_inner;
    std::mutex m_mutex;
    bool m_pausedOnce = false;
    bool m_haveStart = false;
    uint32_t m_start = 0;
    int m_pauses = 0;
};

struct Shown {
    double at;           // seconds since the start
    double standsFor;    // milliseconds this picture stands for at speed 1
    int64_t soundBytes;  // sound played when it was shown
};

class Surface final : public PresentObserver {
  public:
    Surface(CPlayerEngine* engine, WatchedDevice* device, Clock::time_point start)
        : m_engine(engine),
          m_device(device),
          m_start(start),
          m_pixels(static_cast<size_t>(kSurfacePitch) * 2 * kCellHeight) {
        m_shown.reserve(1 << 16);
    }

    void OnPresent(int channel, const FrameTime&, const uint8_t* picture, unsigned width,
                   unsigned height) override {
        const int cell = channel & 3;
        const int w = static_cast<int>(std::min<unsigned>(width, kCellWidth));
        const int h = static_cast<int>(std::min<unsigned>(height, kCellHeight));
        uint8_t* dst = m_pixels.data() + (cell / 2) * kCellHeight * kSurfacePitch +
                       (cell % 2) * kCellWidth * 4;
        YuvToSurface(Rgb32, dst, kSurfacePitch, picture, w, h);
        // The worker calls this, so the reader's fields are its own to read here.
        const double standsFor =
            (m_engine->Reader().FrameSkip() + 1) * m_engine->FrameInterval() / 1000.0;
        const double at = std::chrono::duration<double>(Clock::now() - m_start).count();
        std::lock_guard lock(m_mutex);
        if (m_shown.size() < m_shown.capacity())
            m_shown.push_back({at, standsFor, m_device->PlayedSinceStart()});
    }

    std::vector<Shown> Taken() {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

  private:
    CPlayerEngine* m_engine;
    WatchedDevice* m_device;
    Clock::time_point m_start;
    std::vector<uint8_t> m_pixels;
    std::mutex m_mutex;
    std::vector<Shown> m_shown;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(std::ceil(p * values.size())) - 1;
    return values[std::min(index, values.size() - 1)];
}

// Mean sound/picture offset (ms, pictures ahead of sound positive) over [from, to) seconds.
double MeanOffset(const std::vector<Shown>& shown, double from, double to, int byteRate) {
    double media = 0, sum = 0;
    int n = 0;
    for (const Shown& s : shown) {
        if (s.at >= from && s.at < to && s.soundBytes >= 0) {
            sum += media - s.soundBytes * 1000.0 / byteRate;
            ++n;
        }
        media += s.standsFor;
    }
    return n ? sum / n : NAN;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    std::string path = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--recording") && i + 1 < argc) {
            path = argv[++i];
        } else {
            std::fprintf(stderr, "usage: playback [--seconds N] [--recording PATH]\n");
            return 2;
        }
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    auto device = std::make_unique<WatchedDevice>(CreateSdlWaveDevice());
    const Clock::time_point start = Clock::now();
    StderrMessageSink messages("playback");
    EngineParts parts;
    parts.waveDevice = device.get();
    parts.messages = &messages;
    // The observer needs the engine, the engine its display: tie them after construction.
    struct Forward final : PresentObserver {
        PresentObserver* to = nullptr;
        void OnPresent(int c, const FrameTime& t, const uint8_t* p, unsigned w,
                       unsigned h) override {
            if (to) to->OnPresent(c, t, p, w, h);
        }
    } forward;
    parts.display = std::make_unique<TappedVideoDisplay>(&forward);
    CPlayerEngine engine(std::move(parts));
    Surface surface(&engine, device.get(), start);
    forward.to = &surface;

    engine.Configure(nullptr, DisplayRect{0, 0, 2 * kCellWidth, 2 * kCellHeight}, ZK_ZKC, ZK_ALAW,
                     kConfiguredChannelCount, kConfiguredSampleRate, 0);
    engine.SetMode(kModePlayer, 4);
    engine.SetLayout(4, 0);
    engine.SetSpeed(1.0);

    const double cpuBefore = CpuSeconds();
    const Clock::time_point playStart = Clock::now();
    if (!engine.OpenRecording(path, 0)) return 1;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    engine.CloseRecording();
    const double wall = std::chrono::duration<double>(Clock::now() - playStart).count();
    const double cpu = CpuSeconds() - cpuBefore;

    const std::vector<Shown> shown = surface.Taken();
    if (shown.size() < 3) {
        std::fprintf(stderr, "playback: only %zu pictures shown\n", shown.size());
        return 1;
    }
    std::vector<double> deviations;
    for (size_t i = 1; i < shown.size(); ++i) {
        const double interval = (shown[i].at - shown[i - 1].at) * 1000.0;
        deviations.push_back(std::fabs(interval - shown[i - 1].standsFor));
    }
    double mean = 0;
    for (double d : deviations) mean += d;
    mean /= deviations.size();

    const int byteRate = static_cast<int>(engine.AudioDecoder().DeviceFormat().avgBytesPerSec);
    const double end = shown.back().at;
    const double early = MeanOffset(shown, 1.0, 3.0, byteRate);
    const double late = MeanOffset(shown, end - 2.0, end + 1.0, byteRate);

    std::printf("recording            %s\n", path.c_str());
    std::printf("played               %.1f s at speed 1, %zu pictures (%.1f per second)\n", wall,
                shown.size(), shown.size() / wall);
    std::printf(
        "interval deviation   mean %.2f ms, 95th percentile %.2f ms, max %.2f ms"
        "  (goal: mean < 2 ms)\n",
        mean, Percentile(deviations, 0.95), Percentile(deviations, 1.0));
    std::printf(
        "sound/picture offset %.1f ms early (1-3 s), %.1f ms at the end"
        " (pictures ahead of sound)\n",
        early, late);
    std::printf("drift                %.1f ms over the run  (goal: < 40 ms)\n",
                std::fabs(late - early));
    std::printf("sound device pauses  %d (flow control stopping a device that ran dry)\n",
                device->Pauses());
    std::printf("CPU                  %.3f s per second of playback  (goal: < 0.10)\n", cpu / wall);
    return 0;
}
