// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seeds of fuzz_time_seek: disks of 300 block headers, written from the start with
// the rest unused or full and wrapped, with a few failing blocks, in both header styles.

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "frame/frame_model.h"
#include "media/block_format.h"

namespace {

using namespace quorvan;

// WriteSeed takes the 1000000000 off again, so a seed carries 5000 plus its offset.
constexpr int64_t kStart = 1000000000 + 5000;
constexpr uint32_t kBlocks = 300;

// Block r in time order lies at (writePoint + r) % kBlocks, seven blocks to a second. With 300
// blocks and write point 123, the oldest is in block 123 and r = 177 lands in block 0. Blocks not
// recorded stay zero.
std::vector<uint8_t> Headers(int format, uint32_t recorded, uint32_t writePoint) {
    std::vector<uint8_t> headers(kBlocks * kBlockHeaderSize, 0);
    for (uint32_t r = 0; r < recorded; ++r) {
        uint8_t* h = headers.data() + (writePoint + r) % kBlocks * kBlockHeaderSize;
        const int64_t seconds = kStart + r / 7;
        if (UsesOldStyleBlocks(format)) {
            // UTC fields keep the old-style headers independent of the machine's time zone.
            const time_t t = static_cast<time_t>(seconds);
            struct tm fields {};
            gmtime_r(&t, &fields);
            MakeOldStyleHeader(h, &fields, 1, false);
        } else {
            MakeNewStyleHeader(h, seconds, 1, 1, UsesBigEndianBlocks(format));
        }
        // Hits r = 5, 42, 79 and so on, after the header is complete, so that one flipped bit
        // spoils it.
        if (r % 37 == 5) h[1] ^= 0x40;  // a failing block now and then
    }
    return headers;
}

bool WriteSeed(const std::string& path, int format, uint32_t offset, std::vector<uint8_t> bytes) {
    // The time goes out high byte first: offset 20 gives 5020, stored as 00 00 13 9C.
    const uint32_t seconds = kStart - 1000000000 + offset;
    bytes.insert(bytes.begin(),
                 {static_cast<uint8_t>(format), static_cast<uint8_t>(seconds >> 24),
                  static_cast<uint8_t>(seconds >> 16), static_cast<uint8_t>(seconds >> 8),
                  static_cast<uint8_t>(seconds)});
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!(f && std::fclose(f) == 0 && written)) {
        std::fprintf(stderr, "seed_time_seek: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_time_seek DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (int format : {ZK_ZK4, ZK_ZKN, ZK_ZKC}) {
        const std::string name = dir + "/seed-" + std::to_string(format);
        // Offset 20 falls within the 28 seconds that 200 blocks span. Offset 30 in the wrapped
        // disk means r = 210 to 216, which are blocks 33 to 39, past the wrap.
        ok &= WriteSeed(name + "-from-start", format, 20, Headers(format, 200, 0));
        ok &= WriteSeed(name + "-wrapped", format, 30, Headers(format, kBlocks, 123));
    }
    return ok ? 0 : 1;
}
