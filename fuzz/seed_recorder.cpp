// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for fuzz_recorder: a live stream as the DVR sends it (a full picture of channel 0,
// then predicted pictures of four channels with rising sequence numbers, and sound between
// them) for every recorded format and layout the fuzzer picks.

#include <cstdio>
#include <string>
#include <vector>

namespace {

// kind: bit 0 sound, bits 1-2 the length's multiplier less one, bit 3 a full picture.
void Add(std::vector<uint8_t>& out, uint8_t kind, const std::vector<uint8_t>& bytes) {
    const size_t multiplier = (kind >> 1 & 3) + 1;
    out.push_back(kind);
    out.push_back(uint8_t(bytes.size() / multiplier));
    out.insert(out.end(), bytes.begin(), bytes.begin() + bytes.size() / multiplier * multiplier);
}

std::vector<uint8_t> Picture(uint8_t byte4, uint16_t sequence, size_t body) {
    std::vector<uint8_t> bytes = {
        byte4, uint8_t(sequence >> 8), uint8_t(sequence), 0x00, 0x00, 0x01, 0x01};
    for (size_t i = 0; i < body; ++i) bytes.push_back(uint8_t(0x20 + (i * 37) % 200));
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_recorder DIR\n");
        return 2;
    }
    bool ok = true;
    for (int selector = 0; selector < 32; selector += 3) {
        std::vector<uint8_t> seed = {uint8_t(selector)};
        Add(seed, 0x0E, Picture(0x80 | 0x30, 100, 300));
        for (uint16_t i = 1; i < 8; ++i) {
            Add(seed, 0x02, Picture(uint8_t(0x28 | (i & 3)), uint16_t(100 + 2 * i), 120 + 10 * i));
            if (i % 2) Add(seed, 0x03, std::vector<uint8_t>(160, 0xD5));
        }
        const std::string path = std::string(argv[1]) + "/stream-" + std::to_string(selector);
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool written = f && std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
        if (!(f && std::fclose(f) == 0 && written)) {
            std::fprintf(stderr, "seed_recorder: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
