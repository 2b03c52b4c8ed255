// SPDX-License-Identifier: GPL-3.0-or-later
// The start code searches 32 candidates at a time; only called on processors with AVX2.

#include <immintrin.h>

#include "media/start_code_scan.h"

namespace quorvan {

namespace {

inline __m256i Load32(const uint8_t* q) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
}

// As the SSE2 forms: a type byte of at least F8 with a 01 before it rules a chunk in.
inline uint32_t HintMask(const uint8_t* type) {
    const __m256i t = Load32(type);
    const __m256i high =
        _mm256_cmpeq_epi8(_mm256_max_epu8(t, _mm256_set1_epi8(static_cast<char>(0xF8))), t);
    const __m256i one = _mm256_cmpeq_epi8(Load32(type - 1), _mm256_set1_epi8(1));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(high, one)));
}

// Bit i set when type[i] lies in F8..maxType behind 00 00 01.
inline uint32_t MatchMask(const uint8_t* type, uint8_t maxType) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i offset = _mm256_sub_epi8(Load32(type), _mm256_set1_epi8(static_cast<char>(0xF8)));
    const __m256i limit = _mm256_set1_epi8(static_cast<char>(maxType - 0xF8));
    const __m256i inRange = _mm256_cmpeq_epi8(_mm256_min_epu8(offset, limit), offset);
    const __m256i prefix =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(Load32(type - 3), zero),
                                          _mm256_cmpeq_epi8(Load32(type - 2), zero)),
                         _mm256_cmpeq_epi8(Load32(type - 1), _mm256_set1_epi8(1)));
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(prefix, inRange)));
}

}  // namespace

size_t FindUnitStartCodeAvx2(const uint8_t* p, size_t n, uint8_t maxType) {
    if (n < 4) return n;
    size_t k = 3;  // candidate type-byte positions
    for (; k + 64 <= n; k += 64) {
        if ((HintMask(p + k) | HintMask(p + k + 32)) == 0) continue;
        if (uint32_t m = MatchMask(p + k, maxType)) return k + __builtin_ctz(m);
        if (uint32_t m = MatchMask(p + k + 32, maxType)) return k + 32 + __builtin_ctz(m);
    }
    // The rest, with its three bytes of prefix, in the narrower form.
    const size_t rest = FindUnitStartCodeSse2(p + k - 3, n - k + 3, maxType);
    return rest == n - k + 3 ? n : k - 3 + rest;
}

size_t FindLastUnitStartCodeAvx2(const uint8_t* p, size_t n, uint8_t maxType) {
    if (n < 4) return n;
    auto highest = [](uint32_t m) { return static_cast<size_t>(31 - __builtin_clz(m)); };
    // First-byte candidates j with j + 3 < n, 64 at a time from the top down.
    size_t top = n - 4;  // highest candidate not yet tested
    while (top >= 63) {
        const size_t j = top - 63;
        if ((HintMask(p + j + 3) | HintMask(p + j + 35)) != 0) {
            if (uint32_t m = MatchMask(p + j + 35, maxType)) return j + 32 + highest(m);
            if (uint32_t m = MatchMask(p + j + 3, maxType)) return j + highest(m);
        }
        if (j == 0) return n;
        top = j - 1;
    }
    // Candidates 0..top need the bytes up to top + 3.
    const size_t rest = FindLastUnitStartCodeSse2(p, top + 4, maxType);
    return rest == top + 4 ? n : rest;
}

}  // namespace quorvan
