// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/block_check.h"

#include <array>

#include "frame/frame_model.h"
#include "media/block_format.h"
#include "platform/cpu_features.h"

namespace quorvan {

namespace {

// One step of the checksum, c ^= crc[b ^ c], is c ^ crc[c] ^ crc[b]: the CRC table is linear,
// so every step is a fixed linear map of c plus a term of b alone.
ChecksumTables MakeTables() {
    std::array<uint8_t, 256> crc{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        // The top bit decides before the shift whether the polynomial is added. For i = 1, seven
        // shifts bring the bit to 0x80, and the eighth drops it and leaves 0x07.
        for (int bit = 0; bit < 8; ++bit)
            c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
        crc[i] = c;
    }
    auto step = [&](uint8_t c) { return static_cast<uint8_t>(c ^ crc[c]); };
    ChecksumTables t{};
    // The last byte, i = 6, has no steps after it, so byte[6] equals the CRC table itself; a term
    // of byte 0 goes through six steps.
    for (int i = 0; i < 7; ++i) {
        // Byte i's term goes through the steps of the bytes after it.
        for (int b = 0; b < 256; ++b) {
            uint8_t v = crc[b];
            for (int k = i + 1; k < 7; ++k) v = step(v);
            t.byte[i][b] = v;
        }
    }
    // The start value 0xFF runs through all seven steps, and the final complement of
    // HeaderChecksum is folded in here too, so the XOR of entries and constant is the finished
    // checksum.
    uint8_t c = 0xFF;
    for (int k = 0; k < 7; ++k) c = step(c);
    t.constant = static_cast<uint8_t>(~c);
    return t;
}

// Must give the same verdict as ParseOldStyleHeader, including the hour limit of 59. The top bit
// of the month byte marks audio, so it is masked off before the range check.
inline bool OldStylePasses(const uint8_t h[8]) {
    const uint8_t month = h[1] & 0x7F;
    return month >= 1 && month <= 12 && h[2] >= 1 && h[2] <= 31 && h[3] <= 59 && h[4] <= 59 &&
           h[5] <= 59;
}

using FindFn = size_t (*)(const uint8_t*, size_t, HeaderCheck);

FindFn Choose(FindFn avx2, FindFn portable) {
#if defined(__x86_64__) || defined(_M_X64)
    if (HostCpuFeatures().avx2) return avx2;
#else
    (void)avx2;
#endif
    return portable;
}

}  // namespace

const ChecksumTables& HeaderChecksumTables() {
    // Built on the first call and shared from then on; the language makes this initialisation
    // happen once even with several threads.
    static const ChecksumTables tables = MakeTables();
    return tables;
}

HeaderCheck HeaderCheckFor(int videoFormat, bool byteSwapped) {
    return HeaderCheck{UsesOldStyleBlocks(videoFormat), byteSwapped};
}

bool HeaderPasses(const uint8_t* block, HeaderCheck check) {
    uint8_t h[kBlockHeaderSize];
    // i ^ 1 picks the other byte of the same 16-bit word, so h[0] comes from block[1] and h[1]
    // from block[0]. The block itself stays as it was.
    for (uint32_t i = 0; i < kBlockHeaderSize; ++i) h[i] = block[check.byteSwapped ? i ^ 1 : i];
    if (check.oldStyle) return OldStylePasses(h);
    const ChecksumTables& t = HeaderChecksumTables();
    // The sum runs over the bytes in stored order, so the byte order of the numbers inside the
    // header plays no part.
    const uint8_t sum = t.constant ^ t.byte[0][h[0]] ^ t.byte[1][h[1]] ^ t.byte[2][h[2]] ^
                        t.byte[3][h[3]] ^ t.byte[4][h[4]] ^ t.byte[5][h[5]] ^ t.byte[6][h[6]];
    return sum == h[7];
}

size_t FirstPassingBlockPortable(const uint8_t* blocks, size_t count, HeaderCheck check) {
    for (size_t i = 0; i < count; ++i)
        if (HeaderPasses(blocks + i * kBlockSize, check)) return i;
    return count;
}

size_t LastPassingBlockPortable(const uint8_t* blocks, size_t count, HeaderCheck check) {
    // The test comes before the decrement, so the unsigned index stops at 0 without wrapping:
    // count 3 visits 2, 1, 0, and count 0 visits nothing.
    for (size_t i = count; i-- > 0;)
        if (HeaderPasses(blocks + i * kBlockSize, check)) return i;
    return count;
}

#if !defined(__x86_64__) && !defined(_M_X64)
size_t FirstPassingBlockAvx2(const uint8_t* blocks, size_t count, HeaderCheck check) {
    return FirstPassingBlockPortable(blocks, count, check);
}
size_t LastPassingBlockAvx2(const uint8_t* blocks, size_t count, HeaderCheck check) {
    return LastPassingBlockPortable(blocks, count, check);
}
#endif

size_t FirstPassingBlock(const uint8_t* blocks, size_t count, HeaderCheck check) {
    // Chosen once, on the first call, so the processor is not asked again for every run of blocks.
    static const FindFn find = Choose(FirstPassingBlockAvx2, FirstPassingBlockPortable);
    return find(blocks, count, check);
}

size_t LastPassingBlock(const uint8_t* blocks, size_t count, HeaderCheck check) {
    static const FindFn find = Choose(LastPassingBlockAvx2, LastPassingBlockPortable);
    return find(blocks, count, check);
}

}  // namespace quorvan
