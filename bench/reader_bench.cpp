// SPDX-License-Identifier: GPL-3.0-or-later
// Recording scan speed: forward ReadNext over a large writer-built recording against plain
// 4096-byte pread of the same file, both from the page cache, measured in the same run.
// Also the byte-at-a-time reference scan and backward reads, for comparison.
//
//   reader_bench [--size MIB] [--rounds N]
//
// The recording ($TMPDIR or /tmp, quorvan-reader-bench-<MIB>.zrf) is made once and reused.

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

class Random {
  public:
    explicit Random(uint64_t seed) : m_state(seed | 1) {}
    uint64_t Next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }

  private:
    uint64_t m_state;
};

// A coded picture as the encoder leaves it: entropy-coded bytes (near uniform, about one in
// 30 zero), a slice code every kilobyte or so, never a unit start code inside.
void MakePicture(Random& random, std::vector<uint8_t>& unit, size_t length, int channel,
                 bool full) {
    unit.resize(length);
    unit[0] = 0;
    unit[1] = 0;
    unit[2] = 1;
    unit[3] = full ? kTypeVideoFull : kTypeVideoPredicted;
    unit[4] = static_cast<uint8_t>((5 << 4) | channel);
    size_t i = 5;
    while (i < length) {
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
            if (b < 8)
                b = 0;  // 1 in 32 is zero
            else if (b < 16)
                b = static_cast<uint8_t>(b + 16);
            unit[i] = b;
        }
    }
    for (size_t k = 8; k < length; ++k)
        if (unit[k - 3] == 0 && unit[k - 2] == 0 && unit[k - 1] == 1 && unit[k] >= 0xF8)
            unit[k] = 0xB8;
}

bool MakeRecording(const std::string& path, uint64_t bytes) {
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    int64_t seconds = 1268670208;
    uint64_t units = 0;
    writer.SetClock([&] { return seconds + static_cast<int64_t>(units / 100); });
    writer.SetFrameSkip(1);
    writer.SetChannelMask(0x000F);
    std::string reason;
    const std::string temp = path + ".part";
    if (!writer.Create(temp, &reason)) {
        std::fprintf(stderr, "reader_bench: %s: %s\n", temp.c_str(), reason.c_str());
        return false;
    }
    Random random(20100315);
    std::vector<uint8_t> unit, samples(2048);
    while (writer.BytesWritten() < bytes) {
        const int channel = static_cast<int>(units % 4);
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

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

struct Pass {
    double seconds = 0;
    uint64_t units = 0, bytes = 0;
};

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

Pass ReaderPass(const std::string& path, bool reference, bool backwards) {
    Pass pass;
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    reader.SetReferenceScan(reference);
    if (!reader.Open(path, 0)) return pass;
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

double MBps(uint64_t fileBytes, const Pass& pass) {
    return pass.seconds > 0 ? fileBytes / pass.seconds / 1e6 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t mib = 512;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) mib = std::strtoull(argv[i + 1], nullptr, 10);
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    }
    if (mib == 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: reader_bench [--size MIB] [--rounds N]\n");
        return 2;
    }
    const char* dir = std::getenv("TMPDIR");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/quorvan-reader-bench-" +
                             std::to_string(mib) + ".zrf";
    const uint64_t wanted = mib << 20;
    uint64_t size = FileSize(path);
    if (size < wanted || size % kBlockSize != 0) {
        std::fprintf(stderr, "reader_bench: writing %s (%llu MiB)\n", path.c_str(),
                     static_cast<unsigned long long>(mib));
        const auto start = Clock::now();
        if (!MakeRecording(path, wanted)) return 1;
        size = FileSize(path);
        std::fprintf(stderr, "reader_bench: written in %.1f s\n", Seconds(start));
    }
    // Bring the whole file into the page cache before timing anything.
    PreadPass(path, 1 << 20);

    Pass bestNext, bestRef, bestPrev, bestPread;
    auto keep = [](Pass& best, const Pass& p) {
        if (best.seconds == 0 || (p.seconds > 0 && p.seconds < best.seconds)) best = p;
    };
    for (int r = 0; r < rounds; ++r) {
        keep(bestPread, PreadPass(path, kBlockSize));
        keep(bestNext, ReaderPass(path, false, false));
        keep(bestRef, ReaderPass(path, true, false));
        keep(bestPrev, ReaderPass(path, false, true));
    }
    if (bestNext.units == 0 || bestNext.units != bestRef.units || bestNext.bytes != bestRef.bytes ||
        bestNext.units != bestPrev.units || bestNext.bytes != bestPrev.bytes) {
        std::fprintf(stderr, "reader_bench: the scans disagree (%llu vs %llu units)\n",
                     static_cast<unsigned long long>(bestNext.units),
                     static_cast<unsigned long long>(bestRef.units));
        return 1;
    }
    const double pread = MBps(size, bestPread);
    const double next = MBps(size, bestNext), ref = MBps(size, bestRef),
                 prev = MBps(size, bestPrev);
    std::printf("reader: %llu MB recording, %llu units, best of %d\n",
                static_cast<unsigned long long>(size / 1000000),
                static_cast<unsigned long long>(bestNext.units), rounds);
    std::printf("reader: ReadNext %.0f MB/s  pread %.0f MB/s  ratio %.2f\n", next, pread,
                next / pread);
    std::printf("reader: reference scan %.0f MB/s  pread %.0f MB/s  ratio %.2f\n", ref, pread,
                ref / pread);
    std::printf("reader: ReadPrevious %.0f MB/s  pread %.0f MB/s  ratio %.2f\n", prev, pread,
                prev / pread);
    return 0;
}
