// SPDX-License-Identifier: GPL-3.0-or-later
// The header checks of 32 blocks at a time; only called on processors with AVX2. The
// headers are gathered and turned so that each vector holds one header byte of 32 blocks;
// the checks then run on all 32 at once, and a group with a passing block is looked at
// again block by block for its place.

#include <immintrin.h>

#include "media/block_check.h"
#include "media/block_format.h"

namespace quorvan {

namespace {

constexpr size_t kGroup = 32;

// byte[j] holds byte j of the 32 headers (in one order for every j).
struct HeaderBytes {
    __m256i byte[8];
};

HeaderBytes Gather(const uint8_t* blocks, bool swapped) {
    const __m256i offsets = _mm256_setr_epi32(0, 4096, 8192, 12288, 16384, 20480, 24576, 28672);
    // In each lane, 4 dwords (bytes 0-3 or 4-7 of 4 headers) become 4 dwords of one byte
    // each; a drive's swapped words are put right on the way.
    const int s = swapped ? 1 : 0;
    const __m128i turn =
        _mm_setr_epi8(static_cast<char>(0 ^ s), static_cast<char>(4 ^ s), static_cast<char>(8 ^ s),
                      static_cast<char>(12 ^ s), static_cast<char>(1 ^ s), static_cast<char>(5 ^ s),
                      static_cast<char>(9 ^ s), static_cast<char>(13 ^ s), static_cast<char>(2 ^ s),
                      static_cast<char>(6 ^ s), static_cast<char>(10 ^ s),
                      static_cast<char>(14 ^ s), static_cast<char>(3 ^ s), static_cast<char>(7 ^ s),
                      static_cast<char>(11 ^ s), static_cast<char>(15 ^ s));
    const __m256i control = _mm256_broadcastsi128_si256(turn);
    __m256i lo[4], hi[4];
    for (int g = 0; g < 4; ++g) {
        const auto* base = reinterpret_cast<const int*>(blocks + size_t(g) * 8 * kBlockSize);
        lo[g] = _mm256_shuffle_epi8(_mm256_i32gather_epi32(base, offsets, 1), control);
        hi[g] = _mm256_shuffle_epi8(_mm256_i32gather_epi32(base + 1, offsets, 1), control);
    }
    HeaderBytes out;
    auto transpose = [](const __m256i* in, __m256i* bytes) {
        const __m256i a = _mm256_unpacklo_epi32(in[0], in[1]);
        const __m256i b = _mm256_unpackhi_epi32(in[0], in[1]);
        const __m256i c = _mm256_unpacklo_epi32(in[2], in[3]);
        const __m256i d = _mm256_unpackhi_epi32(in[2], in[3]);
        bytes[0] = _mm256_unpacklo_epi64(a, c);
        bytes[1] = _mm256_unpackhi_epi64(a, c);
        bytes[2] = _mm256_unpacklo_epi64(b, d);
        bytes[3] = _mm256_unpackhi_epi64(b, d);
    };
    transpose(lo, out.byte);
    transpose(hi, out.byte + 4);
    return out;
}

// The checksum tables split by nibble: byte j's entry is low[j][b & 15] ^ high[j][b >> 4].
struct VectorTables {
    __m256i low[7], high[7];
    __m256i constant;
};

VectorTables MakeVectorTables() {
    const ChecksumTables& t = HeaderChecksumTables();
    VectorTables v;
    for (int j = 0; j < 7; ++j) {
        alignas(16) uint8_t low[16], high[16];
        for (int x = 0; x < 16; ++x) {
            low[x] = t.byte[j][x];
            high[x] = t.byte[j][x << 4];
        }
        v.low[j] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low)));
        v.high[j] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(high)));
    }
    v.constant = _mm256_set1_epi8(static_cast<char>(t.constant));
    return v;
}

const VectorTables& Tables() {
    static const VectorTables tables = MakeVectorTables();
    return tables;
}

// x <= limit, byte by byte, unsigned.
inline __m256i AtMost(__m256i x, uint8_t limit) {
    return _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(static_cast<char>(limit))), x);
}

// Non-zero when one of the 32 blocks passes.
uint32_t AnyPasses(const uint8_t* blocks, HeaderCheck check) {
    const HeaderBytes h = Gather(blocks, check.byteSwapped);
    __m256i pass;
    if (check.oldStyle) {
        const __m256i one = _mm256_set1_epi8(1);
        const __m256i month =
            _mm256_sub_epi8(_mm256_and_si256(h.byte[1], _mm256_set1_epi8(0x7F)), one);
        const __m256i day = _mm256_sub_epi8(h.byte[2], one);
        pass = _mm256_and_si256(AtMost(month, 11), AtMost(day, 30));
        pass = _mm256_and_si256(pass, AtMost(h.byte[3], 59));
        pass = _mm256_and_si256(pass, AtMost(h.byte[4], 59));
        pass = _mm256_and_si256(pass, AtMost(h.byte[5], 59));
    } else {
        const VectorTables& t = Tables();
        const __m256i nibble = _mm256_set1_epi8(0x0F);
        __m256i sum = t.constant;
        for (int j = 0; j < 7; ++j) {
            const __m256i b = h.byte[j];
            const __m256i low = _mm256_shuffle_epi8(t.low[j], _mm256_and_si256(b, nibble));
            const __m256i high =
                _mm256_shuffle_epi8(t.high[j], _mm256_and_si256(_mm256_srli_epi16(b, 4), nibble));
            sum = _mm256_xor_si256(sum, _mm256_xor_si256(low, high));
        }
        pass = _mm256_cmpeq_epi8(sum, h.byte[7]);
    }
    return static_cast<uint32_t>(_mm256_movemask_epi8(pass));
}

}  // namespace

size_t FirstPassingBlockAvx2(const uint8_t* blocks, size_t count, HeaderCheck check) {
    size_t i = 0;
    for (; i + kGroup <= count; i += kGroup) {
        const uint8_t* group = blocks + i * kBlockSize;
        if (AnyPasses(group, check)) return i + FirstPassingBlockPortable(group, kGroup, check);
    }
    const size_t rest = FirstPassingBlockPortable(blocks + i * kBlockSize, count - i, check);
    return rest == count - i ? count : i + rest;
}

size_t LastPassingBlockAvx2(const uint8_t* blocks, size_t count, HeaderCheck check) {
    size_t end = count;
    for (; end >= kGroup; end -= kGroup) {
        const uint8_t* group = blocks + (end - kGroup) * kBlockSize;
        if (AnyPasses(group, check))
            return end - kGroup + LastPassingBlockPortable(group, kGroup, check);
    }
    const size_t rest = LastPassingBlockPortable(blocks, end, check);
    return rest == end ? count : rest;
}

}  // namespace quorvan
