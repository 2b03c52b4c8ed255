// SPDX-License-Identifier: GPL-3.0-or-later
// Recording scan speed: forward ReadNext over a large writer-built recording against a plain
// read of the same file in 1 MiB pieces (what cat does), both from the page cache, measured
// in the same run; also with the file read ahead (as zrf info reads), the byte-at-a-time
// reference scan and backward reads. Then the crossing of 1 GiB of unused (zero) blocks
// between two recorded stretches, forwards and backwards, with the failing blocks checked in
// bulk (as playback and zrf cross them) and one per read, against a plain read of the same
// bytes. Goal for the bulk crossing: at least half the plain read's rate.
//
//   reader_bench [--size MIB] [--unused MIB] [--rounds N]
//
// The files ($TMPDIR or /tmp, quorvan-reader-bench-<pid>.*) are made for the run and
// removed after.

#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

using namespace quorvan;
using Clock = std::chrono::steady_clock;

// Builds a synthetic recording when no usable one is on disk, then times several ways of going
// through it. The generator below feeds MakePicture, whose units MakeRecording hands to the writer
// until the file is large enough. main reads the file once untimed, then runs the raw reads and
// the three reader scans in turn each round, keeping the fastest Pass of each kind. The passes
// share only the file, since each one opens it anew. Figures are printed only if the three scans
// agree on units and bytes.
class Random {
  public:
    // The state must not be zero: shifts and xors would keep it zero and every output would be
    // zero. Setting the low bit rules that out.
    explicit Random(uint64_t seed) : m_state(seed | 1) {}
    uint64_t Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    // Takes the upper half of the output and reduces it to 0..n-1; n must not be zero.
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }

  private:
    uint64_t m_state;
};

// A coded picture as the encoder leaves it: entropy-coded bytes (near uniform, about one in
// 30 zero), a slice code every kilobyte or so, never a unit start code inside.
void MakePicture(Random& random, std::vector<uint8_t>& unit, size_t length, int channel,
                 bool full) {
    // The vector is reused between pictures, so each byte up to length is written again below. The
    // length must be at least 5 for the header bytes.
    unit.resize(length);
    unit[0] = 0;
    unit[1] = 0;
    unit[2] = 1;
    unit[3] = full ? kTypeVideoFull : kTypeVideoPredicted;
    // The channel fills the low four bits: channel 3 gives 0x53.
    unit[4] = static_cast<uint8_t>((5 << 4) | channel);
    size_t i = 5;
    while (i < length) {
        // The fill below advances 8 bytes at a time, so a window of 8 offsets cannot be stepped
        // over. From 9 it reaches 1025 (remainder 1), writes a code there and another at 1029
        // (remainder 5), then resumes filling at 1033.
        if (i % 1024 < 8 && i + 4 <= length) {
            unit[i] = 0;
            unit[i + 1] = 0;
            unit[i + 2] = 1;
            unit[i + 3] = static_cast<uint8_t>(1 + random.Below(0xAF));
            i += 4;
            continue;
        }
        uint64_t r = random.Next();
        for (int k = 0; k < 8 && i < length; ++k, ++i, r >>= 8) {
            uint8_t b = static_cast<uint8_t>(r);
            // Values 1 to 15 are never produced here: 0-7 become 0 and 8-15 become 24-31. Random
            // bytes therefore cannot supply the 1 that completes a start code.
            if (b < 8)
                b = 0;  // 1 in 32 is zero
            else if (b < 16)
                b = static_cast<uint8_t>(b + 16);
            unit[i] = b;
        }
    }
    // Starts at 8 so that the unit's own start code and type byte, at 0 to 3, are left alone.
    for (size_t k = 8; k < length; ++k)
        if (unit[k - 3] == 0 && unit[k - 2] == 0 && unit[k - 1] == 1 && unit[k] >= 0xF8)
            unit[k] = 0xB8;
}

bool MakeRecording(const std::string& path, uint64_t bytes) {
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    int64_t seconds = 1268670208;
    uint64_t units = 0;
    // Captures the unit counter by reference, so recorded time follows the pictures and not the
    // real clock. A hundred pictures make a second, 25 for each of the four channels; at unit 250
    // the clock is 2 seconds on.
    writer.SetClock([&] { return seconds + static_cast<int64_t>(units / 100); });
    writer.SetFrameSkip(1);
    writer.SetChannelMask(0x000F);
    std::string reason;
    // Written under a temporary name and renamed after closing, so a run killed midway leaves
    // nothing under the name that later runs look for.
    const std::string temp = path + ".part";
    if (!writer.Create(temp, &reason)) {
        std::fprintf(stderr, "reader_bench: %s: %s\n", temp.c_str(), reason.c_str());
        return false;
    }
    // A fixed seed gives the same pictures and samples each time the recording is made.
    Random random(20100315);
    std::vector<uint8_t> unit, samples(2048);
    while (writer.BytesWritten() < bytes) {
        const int channel = static_cast<int>(units % 4);
        // Lengths run from 5000 to 40000 bytes. As 25 and 4 have no common factor, full pictures
        // move round the channels: units 0, 25, 50 and 75 fall on channels 0, 1, 2 and 3, so each
        // channel gets one in every 25 of its pictures.
        MakePicture(random, unit, 5000 + random.Below(35001), channel, units % 25 == 0);
        bool ok = writer.WriteVideo(unit.data(), unit.size());
        if (units % 4 == 3) {
            // A-law silence hovers around 0xD5; the samples never form a start code.
            const size_t n = 1000 + random.Below(1001);
            for (size_t k = 0; k < n; ++k)
                samples[k] = static_cast<uint8_t>(0xD0 + random.Below(12));
            ok = ok && writer.WriteAudio(0, samples.data(), n);
        }
        if (!ok) break;
        ++units;
    }
    if (!writer.Close(&reason) || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "reader_bench: %s: cannot write (%s)\n", path.c_str(), reason.c_str());
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int Run(const std::string& path, const std::string& stretch, uint64_t edge, uint64_t unused,
        int rounds);

// A file that cannot be examined counts as size 0, which makes main write it.
uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Zero seconds means that nothing was timed, as when the file could not be opened; keep and MBps
// rely on this.
struct Pass {
    double seconds = 0;
    uint64_t units = 0, bytes = 0;
};

// Here units counts reads, not recorded units. The loop ends at end of file or on a read error.
Pass PreadPass(const std::string& path, size_t chunk) {
    Pass pass;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return pass;
    std::vector<uint8_t> buffer(chunk);
    const auto start = Clock::now();
    for (off_t at = 0;; at += static_cast<off_t>(chunk)) {
        const ssize_t got = ::pread(fd, buffer.data(), chunk, at);
        if (got <= 0) break;
        pass.bytes += static_cast<uint64_t>(got);
        ++pass.units;
    }
    pass.seconds = Seconds(start);
    ::close(fd);
    return pass;
}

struct ReaderSetup {
    bool reference = false;
    bool backwards = false;
    bool readAhead = false;
    bool bulk = false;
    bool drive = false;
};

Pass ReaderPass(const std::string& path, const ReaderSetup& setup) {
    Pass pass;
    const bool backwards = setup.backwards;
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    reader.SetReferenceScan(setup.reference);
    reader.SetReadAhead(setup.readAhead);
    reader.SetBulkCrossing(setup.bulk);
    if (!reader.Open(path, setup.drive)) return pass;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kMaxVideoUnit]);
    if (backwards) reader.SeekToEnd();
    const auto start = Clock::now();
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t n =
            backwards ? reader.ReadPrevious(buffer.get()) : reader.ReadNext(buffer.get());
        if (n == 0) {
            if (reader.Position() == before) break;
            continue;
        }
        ++pass.units;
        pass.bytes += n;
    }
    pass.seconds = Seconds(start);
    return pass;
}

// Divides the file's size, not the unit bytes, so reader scans and raw reads are rated on the same
// amount. MB is decimal: 536870912 bytes in 0.5 s gives about 1074.
double MBps(uint64_t fileBytes, const Pass& pass) {
    return pass.seconds > 0 ? fileBytes / pass.seconds / 1e6 : 0;
}

// A disk image: two recorded stretches of `edge` bytes with `unused` zero bytes between them,
// the zeros a hole of a sparse file, the words swapped as on a DVR disk.
bool MakeUnusedStretch(const std::string& recording, const std::string& path, uint64_t edge,
                       uint64_t unused) {
    const int in = ::open(recording.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<uint8_t> bytes(edge);
    bool ok = in >= 0 && out >= 0 && ::pread(in, bytes.data(), edge, 0) == ssize_t(edge);
    SwapWordBytes(bytes.data(), bytes.size());
    ok = ok && ::pwrite(out, bytes.data(), edge, 0) == ssize_t(edge) &&
         ::pwrite(out, bytes.data(), edge, off_t(edge + unused)) == ssize_t(edge);
    if (in >= 0) ::close(in);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t mib = 512, unusedMib = 1024;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) mib = std::strtoull(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--unused")) unusedMib = std::strtoull(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    if (mib == 0 || unusedMib == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: reader_bench [--size MIB] [--unused MIB] [--rounds N]\n");
        return 2;
    }
    const char* dir = std::getenv("TMPDIR");
    const std::string base = std::string(dir && *dir ? dir : "/tmp") + "/quorvan-reader-bench-" +
                             std::to_string(::getpid());
    const std::string path = base + ".zrf", stretch = base + "-unused.img";
    std::fprintf(stderr, "reader_bench: writing %s (%llu MiB)\n", path.c_str(),
                 static_cast<unsigned long long>(mib));
    const auto start = Clock::now();
    const uint64_t edge = uint64_t{4} << 20;
    const uint64_t unused = unusedMib << 20;
    if (!MakeRecording(path, mib << 20) || !MakeUnusedStretch(path, stretch, edge, unused)) {
        std::remove(path.c_str());
        std::remove(stretch.c_str());
        return 1;
    }
    std::fprintf(stderr, "reader_bench: written in %.1f s\n", Seconds(start));
    const int status = Run(path, stretch, edge, unused, rounds);
    std::remove(path.c_str());
    std::remove(stretch.c_str());
    return status;
}

namespace {

int Run(const std::string& path, const std::string& stretch, uint64_t edge, uint64_t unused,
        int rounds) {
    const uint64_t size = FileSize(path);
    // Bring the whole file into the page cache before timing anything.
    PreadPass(path, 1 << 20);

    Pass bestNext, bestAhead, bestRef, bestPrev, bestPread;
    auto keep = [](Pass& best, const Pass& p) {
        if (best.seconds == 0 || (p.seconds > 0 && p.seconds < best.seconds)) best = p;
    };
    for (int r = 0; r < rounds; ++r) {
        keep(bestPread, PreadPass(path, 1 << 20));
        keep(bestNext, ReaderPass(path, {}));
        keep(bestAhead, ReaderPass(path, {.readAhead = true}));
        keep(bestRef, ReaderPass(path, {.reference = true}));
        keep(bestPrev, ReaderPass(path, {.backwards = true}));
    }
    for (const Pass* p : {&bestAhead, &bestRef, &bestPrev}) {
        if (bestNext.units == 0 || p->units != bestNext.units || p->bytes != bestNext.bytes) {
            std::fprintf(stderr, "reader_bench: the scans disagree (%llu vs %llu units)\n",
                         static_cast<unsigned long long>(bestNext.units),
                         static_cast<unsigned long long>(p->units));
            return 1;
        }
    }
    const double pread = MBps(size, bestPread);
    std::printf("reader: %llu MB recording, %llu units, best of %d\n",
                static_cast<unsigned long long>(size / 1000000),
                static_cast<unsigned long long>(bestNext.units), rounds);
    auto line = [&](const char* name, const Pass& pass) {
        const double rate = MBps(size, pass);
        std::printf("reader: %-22s %6.0f MB/s  plain read %6.0f MB/s  ratio %.2f\n", name, rate,
                    pread, rate / pread);
    };
    line("ReadNext", bestNext);
    line("ReadNext, read ahead", bestAhead);
    line("reference scan", bestRef);
    line("ReadPrevious", bestPrev);

    // The crossing. The first read of a hole makes its zero pages: read it once first.
    PreadPass(stretch, 1 << 20);
    const uint64_t stretchSize = FileSize(stretch);
    Pass plain, bulkNext, bulkPrev, singleNext;
    for (int r = 0; r < rounds; ++r) {
        keep(plain, PreadPass(stretch, 1 << 20));
        keep(bulkNext, ReaderPass(stretch, {.bulk = true, .drive = true}));
        keep(bulkPrev, ReaderPass(stretch, {.backwards = true, .bulk = true, .drive = true}));
    }
    singleNext = ReaderPass(stretch, {.drive = true});
    if (bulkNext.units == 0 || bulkNext.units != singleNext.units ||
        bulkPrev.units != singleNext.units) {
        std::fprintf(stderr, "reader_bench: the crossings disagree\n");
        return 1;
    }
    // Each figure is the whole file's; the recorded edges are the same for all of them.
    const double plainRate = MBps(stretchSize, plain);
    std::printf(
        "reader: disk image, %llu MiB unused between two %llu MiB recorded stretches, best of %d\n",
        static_cast<unsigned long long>(unused >> 20), static_cast<unsigned long long>(edge >> 20),
        rounds);
    auto crossing = [&](const char* name, const Pass& pass) {
        const double rate = MBps(stretchSize, pass);
        std::printf("reader: %-22s %6.0f MB/s  plain read %6.0f MB/s  ratio %.2f%s\n", name, rate,
                    plainRate, rate / plainRate, &pass == &singleNext ? "" : "  (goal: >= 0.50)");
    };
    crossing("bulk, ReadNext", bulkNext);
    crossing("bulk, ReadPrevious", bulkPrev);
    crossing("one per read, ReadNext", singleNext);
    return 0;
}

}  // namespace
