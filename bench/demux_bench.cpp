// SPDX-License-Identifier: GPL-3.0-or-later
// Demultiplexer throughput over a live-like stream (pictures of 5-40 KB, audio units, now and
// then a status message), fed in 131072-byte receive blocks as the session loop does, next to
// a plain memcpy of the same blocks. Prints one line: ours, memcpy and their ratio.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "net/demultiplexer.h"

namespace {

using quorvan::CDemultiplexer;
using quorvan::FrameInfo;

class CountingSink final : public quorvan::FrameSink {
  public:
    int Put(const uint8_t* data, uint32_t length, const FrameInfo&) override {
        ++units;
        bytes += length;
        if (length) check += data[length - 1];
        return 1;
    }
    uint64_t units = 0, bytes = 0, check = 0;
};

void Append(std::vector<uint8_t>& s, std::initializer_list<uint8_t> b) {
    s.insert(s.end(), b);
}

// Entropy-coded picture bytes: skewed towards small values and zeros, as coefficient data is,
// with the occasional in-picture start code (types below F0) but never a unit boundary.
void AppendPicture(std::vector<uint8_t>& s, std::mt19937& rng, size_t size) {
    Append(s, {0x00, 0x00, 0x01, static_cast<uint8_t>(rng() % 8 ? 0xF8 : 0xF9)});
    Append(s,
           {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())});
    size_t zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (i % 4096 == 2048) {  // a slice-like code inside the picture
            Append(s, {0x00, 0x00, 0x01, static_cast<uint8_t>(1 + rng() % 0xAF)});
            zeros = 0;
            continue;
        }
        const uint32_t r = rng();
        uint8_t b = (r & 7) == 0 ? 0 : static_cast<uint8_t>((r >> 8) % ((r & 0x10) ? 256 : 16));
        if (zeros >= 2 && b == 1) b = 2;  // keep 00 00 01 out of the coded data
        zeros = b == 0 ? zeros + 1 : 0;
        s.push_back(b);
    }
}

std::vector<uint8_t> MakeStream(size_t total) {
    std::mt19937 rng(1234);
    std::vector<uint8_t> s;
    s.reserve(total + 65536);
    int n = 0;
    while (s.size() < total) {
        AppendPicture(s, rng, 5000 + rng() % 35000);
        if (++n % 2 == 0) {  // audio: start code, two header bytes, A-law samples
            Append(s, {0x00, 0x00, 0x01, 0xFA, 0x00, 0x10});
            for (int i = 0; i < 1024; ++i) s.push_back(static_cast<uint8_t>(0xD5 ^ (rng() & 0x3F)));
        }
        if (n % 25 == 0) {
            const char* msg =
                "\x00\x00\x01\xFE"
                "00100007002A";
            s.insert(s.end(), msg, msg + 16);
        }
    }
    return s;
}

constexpr size_t kBlock = 131072;

template <typename F>
double BestMBps(const std::vector<uint8_t>& stream, int rounds, F&& run) {
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double mbps = stream.size() / 1e6 / s;
        if (mbps > best) best = mbps;
    }
    return best;
}

}  // namespace

int main() {
    const std::vector<uint8_t> stream = MakeStream(size_t(128) << 20);
    CountingSink video, audio;
    CDemultiplexer demux(video, audio);

    auto feed = [&](auto member) {
        for (size_t at = 0; at < stream.size(); at += kBlock) {
            const size_t n = stream.size() - at < kBlock ? stream.size() - at : kBlock;
            (demux.*member)(stream.data() + at, n);
        }
    };
    const double ours = BestMBps(stream, 7, [&] { feed(&CDemultiplexer::Demultiplex); });
    const uint64_t unitsPerPass = (video.units + audio.units) / 7;
    const double bytewise =
        BestMBps(stream, 2, [&] { feed(&CDemultiplexer::DemultiplexBytewise); });

    static uint8_t dst[kBlock];
    uint64_t sink = 0;
    const double copy = BestMBps(stream, 7, [&] {
        for (size_t at = 0; at < stream.size(); at += kBlock) {
            const size_t n = stream.size() - at < kBlock ? stream.size() - at : kBlock;
            std::memcpy(dst, stream.data() + at, n);
            asm volatile("" : : "r"(dst) : "memory");
            sink += dst[n - 1];
        }
    });
    std::printf(
        "demux %.0f MB/s, memcpy %.0f MB/s, ratio %.2f (bytewise reference %.0f MB/s; %zu MB, "
        "%llu units per pass, check %llu)\n",
        ours, copy, ours / copy, bytewise, stream.size() >> 20,
        static_cast<unsigned long long>(unitsPerPass),
        static_cast<unsigned long long>((video.check + audio.check + sink) & 0xFFFF));
    return 0;
}
