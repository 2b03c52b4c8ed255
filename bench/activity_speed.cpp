// SPDX-License-Identifier: GPL-3.0-or-later
// The activity scan (zrf activity) against its peers, timed in the same run from the page
// cache (wall clock of the whole process, best of several rounds, output to /dev/null), on
// the demo repeated to at least 1 GB and on a 16-camera 640x272 recording:
//   (a) one thread against zrf decode --null on the same data: goal at least 5x faster;
//   (b) every core against cat of the file: goal at least 0.8 of cat's rate;
//   (c) pictures a second on one core against the published compressed-domain figure of
//       about 3600 CIF pictures a second on one laptop core (H.264 macroblock types).
//
//   activity_speed [--size MB] [--rounds N]
//
// The recordings are written under $TMPDIR (or /tmp) with the project's writer, the units of
// the demo (or of the 16-camera recording made here) again and again with the clock running
// on, and removed after.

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
using bench::BestOf;
using bench::FileSize;
using bench::ReadText;

double TimedRun(const std::vector<std::string>& args, const char* out) {
    return bench::TimedRun("activity_speed", args, out);
}

constexpr double kDecodeGoal = 5.0;
constexpr double kCatGoal = 0.8;
constexpr double kPublishedPictures = 3600;  // CIF pictures a second, one laptop core

// The source's units, over and over, until the recording holds `bytes`; the block times go
// on at unitsPerSecond across the repeats.
bool MakeRecording(const std::string& source, const std::string& path, uint64_t bytes,
                   int unitsPerSecond, uint16_t channelMask) {
    bench::UnitRepeater repeat;
    if (!repeat.Open(source)) return false;
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    writer.SetFrameSkip(1);
    writer.SetChannelMask(channelMask);
    uint64_t units = 0;
    writer.SetClock([&] { return int64_t{1768471200} + int64_t(units / unitsPerSecond); });
    std::string reason;
    if (!writer.Create(path, &reason)) {
        std::fprintf(stderr, "activity_speed: %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    bool ok = true;
    while (ok && writer.BytesWritten() < bytes)
        ok = repeat.Pass(writer, [&](bool) { ++units; }) > 0;
    if (!writer.Close(&reason) || !ok) {
        std::fprintf(stderr, "activity_speed: %s: cannot write (%s)\n", path.c_str(),
                     reason.c_str());
        return false;
    }
    return true;
}

bool Measure(const char* name, const std::string& path, int rounds, const std::string& work) {
    const std::string zrf = QUORVAN_BIN_DIR "/zrf";
    const uint64_t size = FileSize(path);
    // Into the page cache; the picture count from the decoder, and the scan checked once.
    const std::string listing = work + "/decode.txt";
    if (TimedRun({"cat", path}, "/dev/null") < 0 ||
        TimedRun({zrf, "decode", path, "--null", "--threads", "1"}, listing.c_str()) < 0 ||
        TimedRun({zrf, "activity", path, "--quiet", "--threads", "0"}, "/dev/null") < 0)
        return false;
    const double pictures = std::strtod(ReadText(listing).c_str(), nullptr);
    if (pictures <= 0) {
        std::fprintf(stderr, "activity_speed: no picture count from zrf decode --null\n");
        return false;
    }
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<double> t;
    if (!BestOf("activity_speed", rounds,
                {{zrf, "activity", path, "--quiet", "--threads", "1"},
                 {zrf, "decode", path, "--null", "--threads", "1"},
                 {zrf, "activity", path, "--quiet", "--threads", "0"},
                 {"cat", path}},
                &t))
        return false;
    const double mb = double(size) / 1e6;
    std::printf("activity: %s, %.0f MB, %.0f pictures, from the page cache, best of %d\n", name, mb,
                pictures, rounds);
    std::printf(
        "activity: (a) one thread %.3f s  zrf decode --null %.3f s  ratio %.1fx  "
        "(goal: >= %.0fx)\n",
        t[0], t[1], t[1] / t[0], kDecodeGoal);
    std::printf("activity: (b) %d threads %.0f MB/s  cat %.0f MB/s  ratio %.2f  (goal: >= %.1f)\n",
                cores, mb / t[2], mb / t[3], t[3] / t[2], kCatGoal);
    std::printf(
        "activity: (c) %.0f pictures/s on one core  published compressed-domain %.0f "
        "CIF pictures/s  ratio %.1f  (goal: > 1)\n",
        pictures / t[0], kPublishedPictures, pictures / t[0] / kPublishedPictures);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t megabytes = 1100;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) megabytes = std::strtoull(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    if (megabytes == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: activity_speed [--size MB] [--rounds N]\n");
        return 2;
    }
    const char* dir = std::getenv("TMPDIR");
    std::string work = std::string(dir && *dir ? dir : "/tmp") + "/quorvan-activity-XXXXXX";
    if (!mkdtemp(work.data())) {
        std::perror("activity_speed: mkdtemp");
        return 1;
    }
    const std::string demo = work + "/demo.zrf", cameras = work + "/cameras16.zrf",
                      source = work + "/cameras16-source.zrf";
    int status = 0;
    std::fprintf(stderr, "activity_speed: writing %s (%llu MB)\n", demo.c_str(),
                 (unsigned long long)megabytes);
    if (!MakeRecording(QUORVAN_SAMPLES_DIR "/demo.zrf", demo, megabytes * 1000000, 40, 0x000F) ||
        !Measure("the demo repeated", demo, rounds, work))
        status = 1;
    std::remove(demo.c_str());

    // 16 cameras at 640x272, each with a full picture every 25 of its own.
    fixtures::CameraRecordingPlan plan;
    plan.picturesPerChannel = 50;
    plan.fullEvery = 25;
    plan.height = 272;
    std::string reason;
    if (!fixtures::WriteCameraRecording(source, plan, &reason)) {
        std::fprintf(stderr, "activity_speed: %s\n", reason.c_str());
        status = 1;
    } else if (!MakeRecording(source, cameras, megabytes * 1000000, 27, 0xFFFF) ||
               !Measure("16 cameras 640x272", cameras, rounds, work)) {
        status = 1;
    }
    std::remove(source.c_str());
    std::remove(cameras.c_str());
    std::remove((work + "/decode.txt").c_str());
    ::rmdir(work.c_str());
    return status;
}
