// SPDX-License-Identifier: GPL-3.0-or-later
// zrf decode --null of a 16-camera recording on every processor against the same decode on
// one thread, timed in the same run (best of several rounds each, as zrf reports its own
// decoding time). Goal: at least 8 times the one-thread rate on 16 cores.
//
//   parallel_decode [--rounds N] [--repeats N]
//   parallel_decode --write PATH [--repeats N]   writes the recording only (for the export's
//                                                side-by-side)
//
// The recording ($TMPDIR or /tmp) is made with the test support's 16-camera writer, its
// units written again and again with the block clock running on, and removed afterwards.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "frame/frame_model.h"
#include "media/record_writer.h"
#include "support/playback_recordings.h"

namespace {

using namespace quorvan;

constexpr double kGoal = 8.0;
constexpr int kCameras = 16;
constexpr int kRepeats = 40;
// One picture of a camera every 16 x 33333 us: frameSkip 0 at 640 x 224, the block clock
// keeping that pace, so that an export makes one output frame per round of the cameras.
constexpr int64_t kPictureMicros = 33333;

bool WriteRecording(const std::string& path, int repeats) {
    const std::string once = path + ".once";
    fixtures::CameraRecordingPlan plan;
    plan.channels = kCameras;
    plan.picturesPerChannel = 48;
    plan.frameSkip = 0;
    plan.pictureMicros = kPictureMicros;
    std::string reason;
    if (!fixtures::WriteCameraRecording(once, plan, &reason)) {
        std::fprintf(stderr, "parallel_decode: %s: %s\n", once.c_str(), reason.c_str());
        return false;
    }
    bench::UnitRepeater repeat;
    if (!repeat.Open(once)) return false;
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    writer.SetFrameSkip(0);
    writer.SetChannelMask(0xFFFF);
    int64_t pictures = 0;
    writer.SetClock([&] { return plan.startSeconds + pictures * kPictureMicros / 1000000; });
    if (!writer.Create(path, &reason)) {
        std::fprintf(stderr, "parallel_decode: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    bool ok = true;
    for (int r = 0; ok && r < repeats; ++r)
        ok = repeat.Pass(writer, [&](bool picture) { pictures += picture; }) >= 0;
    const uint8_t end[] = {0, 0, 1, kTypeVideoPredicted};
    ok = ok && writer.WriteStream(end, sizeof end);
    ok = writer.Close(&reason) && ok;
    std::remove(once.c_str());
    if (!ok) std::fprintf(stderr, "parallel_decode: %s: cannot write\n", path.c_str());
    return ok;
}

// zrf decode --null's own figures: pictures and seconds of decoding.
bool Decode(const std::string& path, int threads, uint64_t* pictures, double* seconds) {
    const std::string command = std::string(QUORVAN_BIN_DIR) + "/zrf decode --null --threads " +
                                std::to_string(threads) + " '" + path + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    const int status = pclose(p);
    unsigned long long n = 0;
    if (!got || status != 0 || std::sscanf(line, "%llu pictures in %lf s", &n, seconds) != 2)
        return false;
    *pictures = n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5, repeats = kRepeats;
    const char* write = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--write") && i + 1 < argc) write = argv[++i];
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
        if (!std::strcmp(argv[i], "--repeats") && i + 1 < argc) repeats = std::atoi(argv[++i]);
    }
    if (write) return WriteRecording(write, repeats) ? 0 : 1;
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvan-parallel-decode-" +
                             std::to_string(getpid()) + ".zrf";
    if (!WriteRecording(path, repeats)) return 1;
    double one = 1e9, all = 1e9;
    uint64_t pictures = 0;
    bool ok = true;
    for (int r = 0; ok && r < rounds; ++r) {  // alternating, so that a busy moment hits both
        double s = 0;
        ok = Decode(path, 1, &pictures, &s);
        one = std::min(one, s);
        ok = ok && Decode(path, 0, &pictures, &s);
        all = std::min(all, s);
    }
    std::remove(path.c_str());
    if (!ok || pictures == 0) {
        std::fprintf(stderr, "parallel_decode: zrf decode failed\n");
        return 1;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const double oneRate = double(pictures) / one, allRate = double(pictures) / all;
    std::printf("zrf decode --null, %d cameras, %llu pictures (best of %d):\n", kCameras,
                static_cast<unsigned long long>(pictures), rounds);
    std::printf("  one thread (--threads 1):                             %9.0f pictures/s\n",
                oneRate);
    std::printf("  every processor (--threads 0: reading + %2u decoding): %9.0f pictures/s\n",
                std::max(1u, cores - 1), allRate);
    std::printf("  ratio all/one: %.2f (goal >= %.0f on 16 cores; this machine has %u)\n",
                allRate / oneRate, kGoal, cores);
    return 0;
}
