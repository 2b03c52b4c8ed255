// SPDX-License-Identifier: GPL-3.0-or-later
// `zrf info` of a 5 GB recording against `cat` of the same file, both from the page cache,
// timed in the same run (wall clock of the whole process, best of several rounds, output to
// /dev/null). Goal: zrf info at least 0.9 of cat's throughput.
//
//   info_bench [--size MB] [--rounds N]
//
// The recording ($TMPDIR or /tmp, quorvan-info-bench-<pid>.zrf) holds the demo's units
// written again and again with the project's writer, the clock running on; it is made for
// the run and removed after.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "frame/frame_model.h"
#include "media/block_format.h"
#include "media/record_writer.h"

namespace {

using namespace quorvan;
using bench::FileSize;
using bench::ReadText;

double TimedRun(const std::vector<std::string>& args, const char* out) {
    return bench::TimedRun("info_bench", args, out);
}

constexpr double kGoal = 0.9;

// The demo's units, over and over, until the recording holds `bytes`. The demo has 40 units
// a second; the block times go on at that rate across the repeats.
bool MakeRecording(const std::string& demo, const std::string& path, uint64_t bytes) {
    bench::UnitRepeater repeat;
    if (!repeat.Open(demo)) return false;
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    writer.SetFrameSkip(1);
    writer.SetChannelMask(0x000F);
    uint64_t units = 0;
    writer.SetClock([&] { return int64_t{1768471200} + static_cast<int64_t>(units / 40); });
    const std::string temp = path + ".part";
    std::string reason;
    if (!writer.Create(temp, &reason)) {
        std::fprintf(stderr, "info_bench: %s: %s\n", temp.c_str(), reason.c_str());
        return false;
    }
    bool ok = true;
    while (ok && writer.BytesWritten() < bytes)
        ok = repeat.Pass(writer, [&](bool) { ++units; }) > 0;
    if (!writer.Close(&reason) || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "info_bench: %s: cannot write (%s)\n", path.c_str(), reason.c_str());
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int Measure(const std::string& work, const std::string& path, int rounds);

}  // namespace

int main(int argc, char** argv) {
    uint64_t megabytes = 5000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) megabytes = std::strtoull(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    if (megabytes == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: info_bench [--size MB] [--rounds N]\n");
        return 2;
    }
    const char* dir = std::getenv("TMPDIR");
    const std::string work = dir && *dir ? dir : "/tmp";
    const std::string path = work + "/quorvan-info-bench-" + std::to_string(::getpid()) + ".zrf";
    std::fprintf(stderr, "info_bench: writing %s (%llu MB)\n", path.c_str(),
                 static_cast<unsigned long long>(megabytes));
    if (!MakeRecording(QUORVAN_SAMPLES_DIR "/demo.zrf", path, megabytes * 1000000)) return 1;
    const int status = Measure(work, path, rounds);
    std::remove(path.c_str());
    return status;
}

namespace {

int Measure(const std::string& work, const std::string& path, int rounds) {
    const uint64_t size = FileSize(path);
    const std::string zrf = QUORVAN_BIN_DIR "/zrf";

    // Bring the file into the page cache, and check once that info reads all of it.
    const std::string listing = work + "/quorvan-info-bench.json";
    if (TimedRun({"cat", path}, "/dev/null") < 0 ||
        TimedRun({zrf, "info", "--json", path}, listing.c_str()) < 0)
        return 1;
    const std::string json = ReadText(listing);
    std::remove(listing.c_str());
    const std::string blocks = "\"blocks\":" + std::to_string(size / kBlockSize) + ",";
    if (json.find(blocks) == std::string::npos ||
        json.find("\"failed_blocks\":0,") == std::string::npos) {
        std::fprintf(stderr, "info_bench: unexpected listing: %s\n", json.c_str());
        return 1;
    }

    std::vector<double> best;
    if (!bench::BestOf("info_bench", rounds, {{zrf, "info", path}, {"cat", path}}, &best)) return 1;
    const double infoRate = size / best[0] / 1e6, catRate = size / best[1] / 1e6;
    std::printf("info: %llu MB recording from the page cache, best of %d\n",
                static_cast<unsigned long long>(size / 1000000), rounds);
    std::printf("info: zrf info %.0f MB/s  cat %.0f MB/s  ratio %.2f  (goal: >= %.2f)\n", infoRate,
                catRate, infoRate / catRate, kGoal);
    return 0;
}

}  // namespace
