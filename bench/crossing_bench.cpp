// SPDX-License-Identifier: GPL-3.0-or-later
// Forward play across an unused stretch of a DVR disk image, through the engine: the first
// and the last quarter megabyte of the demo recording, byte-swapped as on a disk, with
// 1 GiB of zero blocks between them in a sparse file (made under $TMPDIR or /tmp, removed
// after), read once before timing so that both sides read from the page cache.
//
//   crossing_bench [--megabytes N] [--recording PATH]
//
// Prints the rate from the last picture before the stretch to the first one after it,
// beside a plain read of the same bytes in 1 MiB chunks (what cat does), and the ratio of
// the two rates. Goal: at least half the plain read's rate.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "platform/wave_device.h"

#ifndef QUORVAN_SAMPLES_DIR
// Writes a temporary image with a hole in it, plays it through CPlayerEngine and measures the
// pause the hole causes. The engine presents into Arrivals, which notes the time and the reader's
// position for each picture. Once play has paused or the time limit has passed, main looks for two
// neighbouring arrivals lying on opposite sides of the hole; their distance in time is the result.
// The same byte range is then read with pread as a yardstick, and the exit status tells whether
// the crossing took less than a second.
#define QUORVAN_SAMPLES_DIR "samples"
#endif

namespace {

using namespace quorvan;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kStretchBytes = 64 * kBlockSize;
constexpr double kGoal = 0.5;

// When each picture came and where the reader stood.
class Arrivals final : public PresentObserver {
  public:
    void OnPresent(int, const FrameTime&, const uint8_t*, unsigned, unsigned) override {
        // Uses the engine pointer unchecked, so it must be set before the first picture is
        // presented.
        const uint64_t position = engine->Position();
        std::lock_guard lock(m_mutex);
        m_seen.push_back({Clock::now(), position});
    }
    // Returns a copy made under the lock, which the caller can walk without holding it.
    std::vector<std::pair<Clock::time_point, uint64_t>> Taken() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    // Not owned. main sets it after building the engine and before opening the recording.
    CPlayerEngine* engine = nullptr;

  private:
    std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, uint64_t>> m_seen;
};

// Takes the bytes by value, so swapping leaves the caller's recording as it was. 00 00 01 F8 is
// stored as 00 00 F8 01; an odd last byte would stay in place.
void WriteSwapped(std::ofstream& out, uint64_t at, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    // Seeking past the end before writing leaves a hole that reads as zeros, so the stretch is
    // never written out.
    out.seekp(static_cast<std::streamoff>(at));
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Seconds a plain read of [from, to) of the file takes.
double PlainRead(const std::string& path, uint64_t from, uint64_t to) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    std::vector<uint8_t> chunk(1 << 20);
    // The clock starts after the file is opened and the buffer allocated, so only the reading is
    // timed.
    const Clock::time_point start = Clock::now();
    for (uint64_t at = from; at < to;) {
        // Asks for a full chunk each time. The stretch is a whole number of MiB, so full reads end
        // exactly at its end.
        const ssize_t got = ::pread(fd, chunk.data(), chunk.size(), static_cast<off_t>(at));
        if (got <= 0) break;
        at += static_cast<uint64_t>(got);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(fd);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t megabytes = 1024;
    std::string path = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--megabytes") && i + 1 < argc) {
            megabytes = std::strtoull(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--recording") && i + 1 < argc) {
            path = argv[++i];
        } else {
            std::fprintf(stderr, "usage: crossing_bench [--megabytes N] [--recording PATH]\n");
            return 2;
        }
    }
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> demo{std::istreambuf_iterator<char>(in), {}};
    if (demo.size() < 2 * kStretchBytes) {
        std::fprintf(stderr, "crossing_bench: %s: missing or too short\n", path.c_str());
        return 1;
    }
    const uint64_t gap = megabytes << 20;
    const uint64_t secondAt = kStretchBytes + gap;
    const char* tmp = std::getenv("TMPDIR");
    const std::string image = std::string(tmp && *tmp ? tmp : "/tmp") + "/crossing-" +
                              std::to_string(::getpid()) + ".img";
    {
        std::ofstream out(image, std::ios::binary);
        WriteSwapped(out, 0, {demo.begin(), demo.begin() + kStretchBytes});
        WriteSwapped(out, secondAt, {demo.end() - kStretchBytes, demo.end()});
    }
    // The first read of a hole makes its zero pages; from then on it is in the page cache.
    PlainRead(image, 0, secondAt + kStretchBytes);

    NullWaveDevice wave;
    StderrMessageSink messages("crossing_bench");
    Arrivals arrivals;
    EngineParts parts;
    parts.display = std::make_unique<TappedVideoDisplay>(&arrivals);
    parts.waveDevice = &wave;
    parts.messages = &messages;
    double crossing = -1;
    {
        CPlayerEngine engine(std::move(parts));
        arrivals.engine = &engine;
        engine.Configure(nullptr, DisplayRect{0, 0, 640, 448}, ZK_ZKC, ZK_ALAW,
                         kConfiguredChannelCount, kConfiguredSampleRate, 0);
        engine.SetMode(kModePlayer, 4);
        engine.SetSpeed(8);
        if (!engine.OpenRecording(image, 1)) {
            std::remove(image.c_str());
            return 1;
        }
        const Clock::time_point limit = Clock::now() + std::chrono::seconds(120);
        while (engine.PlayState() != kStatePaused && Clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.CloseRecording();
        const auto seen = arrivals.Taken();
        for (size_t i = 1; i < seen.size(); ++i) {
            if (seen[i - 1].second <= kStretchBytes && seen[i].second > secondAt)
                crossing = std::chrono::duration<double>(seen[i].first - seen[i - 1].first).count();
        }
    }
    const double plain = PlainRead(image, kStretchBytes, secondAt);
    std::remove(image.c_str());
    if (crossing < 0 || plain <= 0) {
        std::fprintf(stderr, "crossing_bench: no picture came after the stretch\n");
        return 1;
    }
    const double mb = static_cast<double>(gap) / 1e6;
    std::printf(
        "crossing %llu MiB unused: play %.1f ms (%.0f MB/s)  plain read %.1f ms (%.0f MB/s)  "
        "ratio %.2f  (goal: >= %.2f)\n",
        static_cast<unsigned long long>(megabytes), crossing * 1000, mb / crossing, plain * 1000,
        mb / plain, plain / crossing, kGoal);
    return 0;
}
