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

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/frame_model.h"
#include "media/block_format.h"
#include "media/record_reader.h"
#include "media/record_writer.h"

extern char** environ;

namespace {

using namespace quorvan;
using Clock = std::chrono::steady_clock;

constexpr double kGoal = 0.9;

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// The demo's units, over and over, until the recording holds `bytes`. The demo has 40 units
// a second; the block times go on at that rate across the repeats.
bool MakeRecording(const std::string& demo, const std::string& path, uint64_t bytes) {
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    if (!reader.Open(demo, 0)) return false;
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
    std::unique_ptr<uint8_t[]> unit(new uint8_t[kMaxVideoUnit]);
    bool ok = true;
    while (ok && writer.BytesWritten() < bytes) {
        reader.SetPosition(0);
        uint64_t read = 0;
        for (;;) {
            const uint64_t before = reader.Position();
            const uint32_t n = reader.ReadNext(unit.get());
            if (n == 0) {
                if (reader.Position() <= before) break;
                continue;
            }
            ok = reader.Audio() ? writer.WriteAudio(reader.Channel(), unit.get(), n)
                                : writer.WriteVideo(unit.get(), n);
            if (!ok) break;
            ++units;
            ++read;
        }
        if (read == 0) ok = false;
    }
    if (!writer.Close(&reason) || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "info_bench: %s: cannot write (%s)\n", path.c_str(), reason.c_str());
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Runs the program with stdout to `out` and returns its wall time, or a negative value when
// it could not run or failed.
double TimedRun(const std::vector<std::string>& args, const char* out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "info_bench: %s: %s\n", argv[0], std::strerror(spawned));
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "info_bench: %s failed\n", argv[0]);
        return -1;
    }
    return seconds;
}

std::string ReadText(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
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

    double info = 0, cat = 0;
    for (int r = 0; r < rounds; ++r) {
        const double i = TimedRun({zrf, "info", path}, "/dev/null");
        const double c = TimedRun({"cat", path}, "/dev/null");
        if (i < 0 || c < 0) return 1;
        if (info == 0 || i < info) info = i;
        if (cat == 0 || c < cat) cat = c;
    }
    const double infoRate = size / info / 1e6, catRate = size / cat / 1e6;
    std::printf("info: %llu MB recording from the page cache, best of %d\n",
                static_cast<unsigned long long>(size / 1000000), rounds);
    std::printf("info: zrf info %.0f MB/s  cat %.0f MB/s  ratio %.2f  (goal: >= %.2f)\n", infoRate,
                catRate, infoRate / catRate, kGoal);
    return 0;
}

}  // namespace
