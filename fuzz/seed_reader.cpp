// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for fuzz_reader: writer-built recordings of both header styles, plain and in drive
// byte order, each prefixed with the two bytes that select format and operations. Two more
// hold a unit longer than the reader's 131072-byte unit buffer, which is cut on delivery.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/frame_model.h"
#include "media/block_format.h"
#include "media/record_writer.h"

namespace {

using namespace quorvan;

std::vector<uint8_t> Unit(int format, int channel, size_t length, uint32_t seed) {
    std::vector<uint8_t> u(length < 5 ? 5 : length);
    u[0] = 0;
    u[1] = 0;
    u[2] = 1;
    u[3] = seed % 2 ? kTypeVideoFull : kTypeVideoPredicted;
    u[4] =
        static_cast<uint8_t>(format == ZK_ZK4 ? (0x28 | (channel & 7)) : (0x50 | (channel & 15)));
    uint32_t s = seed * 2654435761u + 1;
    for (size_t i = 5; i < u.size(); ++i) {
        s = s * 1103515245u + 12345u;
        const uint8_t b = static_cast<uint8_t>(s >> 24);
        u[i] = b < 10 ? 0 : b;
        if (i >= 7 && u[i - 2] == 0 && u[i - 1] == 0 && u[i] == 1) u[i] = 2;
    }
    return u;
}

// Ten units, the fifth longLength bytes long when that is not 0.
std::vector<uint8_t> Recording(int format, uint32_t seed, size_t longLength = 0) {
    std::vector<uint8_t> out;
    RecordWriter writer;
    writer.SetFormat(format);
    writer.SetClock([] { return int64_t{1268670208}; });
    writer.SetFrameSkip(1);
    writer.CreateInMemory(&out);
    const bool oldStyle = UsesOldStyleBlocks(format);
    std::vector<uint8_t> samples(oldStyle ? kBlockPayloadSize : 300, 0xD5);
    for (int i = 0; i < 10; ++i) {
        // Lengths near the payload size put start codes across block headers.
        size_t length = (i % 3 == 0) ? 4085 + i % 4 : 200 + 613 * i;
        if (i == 4 && longLength) length = longLength;
        const std::vector<uint8_t> unit = Unit(format, i, length, seed + i);
        // In pieces: the old-style writer stages at most 131072 bytes of video at a time.
        for (size_t at = 0; at < unit.size(); at += kBlockPayloadSize)
            writer.WriteVideo(unit.data() + at,
                              std::min<size_t>(kBlockPayloadSize, unit.size() - at));
        if (i % 3 == 1) writer.WriteAudio(oldStyle ? 0 : i % 4, samples.data(), samples.size());
    }
    const uint8_t end[4] = {0, 0, 1, kTypeVideoPredicted};
    writer.WriteVideo(end, 4);
    if (oldStyle) {
        // Fill the staged rest to a whole block so that it is written.
        std::vector<uint8_t> fill(kBlockPayloadSize, 0);
        writer.WriteVideo(fill.data(), fill.size());
    }
    writer.Close();
    return out;
}

// Writes name.zrf: the selector bytes, then the recording (swapped to drive byte order).
bool WriteSeed(const std::string& name, int format, bool swapped, std::vector<uint8_t> bytes) {
    if (swapped) SwapWordBytes(bytes.data(), bytes.size());
    bytes.insert(bytes.begin(),
                 {static_cast<uint8_t>(format | (swapped ? 0x80 : 0)), uint8_t{0x5A}});
    const std::string path = name + ".zrf";
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!(f && std::fclose(f) == 0 && written)) {
        std::fprintf(stderr, "seed_reader: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_reader DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (int format : {ZK_ZK4, ZK_ZK9, ZK_ZKT3, ZK_ZKC}) {
        for (bool swapped : {false, true}) {
            ok &= WriteSeed(dir + "/seed-" + std::to_string(format) + (swapped ? "-swapped" : ""),
                            format, swapped, Recording(format, 17 + format));
        }
    }
    // 140000 bytes: past the buffer, and the whole recording within the fuzzers' -max_len.
    for (int format : {ZK_ZK4, ZK_ZKC})
        ok &= WriteSeed(dir + "/seed-" + std::to_string(format) + "-long-unit", format, false,
                        Recording(format, 40 + format, 140000));
    return ok ? 0 : 1;
}
