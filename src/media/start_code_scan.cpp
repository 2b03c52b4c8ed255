// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/start_code_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cpu_features.h"

namespace quorvan {

namespace {

// Candidates k are type-byte positions. p[k-1] decides how far to skip: a byte above 1 can be
// none of the 00 00 01 prefix, so it rules out k, k+1 and k+2; a 01 that is not a match rules
// out the same three (each would need it to be 00); only a 00 can start a prefix one later.
size_t FindFrom(const uint8_t* p, size_t n, size_t k, uint8_t maxType) {
    while (k < n) {
        const uint8_t c = p[k - 1];
        if (c > 1) {
            k += 3;
        } else if (c == 1) {
            if (p[k - 2] == 0 && p[k - 3] == 0 && p[k] >= 0xF8 && p[k] <= maxType) return k;
            k += 3;
        } else {
            ++k;
        }
    }
    return n;
}

// Backwards the candidates j are first-byte positions, and p[j] rules out j, j-1 and j-2
// when above 1, j and j-1 when it is 1.
size_t FindLastFrom(const uint8_t* p, size_t n, size_t j, uint8_t maxType) {
    for (;;) {
        const uint8_t c = p[j];
        size_t step;
        if (c > 1) {
            step = 3;
        } else if (c == 1) {
            step = 2;
        } else {
            if (p[j + 1] == 0 && p[j + 2] == 1 && p[j + 3] >= 0xF8 && p[j + 3] <= maxType) return j;
            step = 1;
        }
        if (j < step) return n;
        j -= step;
    }
}

using FindFn = size_t (*)(const uint8_t*, size_t, uint8_t);

FindFn Choose(FindFn avx2, FindFn sse2, FindFn portable) {
#if defined(__x86_64__) || defined(_M_X64)
    if (HostCpuFeatures().avx2) return avx2;
#else
    (void)avx2;
#endif
#if defined(__SSE2__)
    if (HostCpuFeatures().sse2) return sse2;
#endif
    return portable;
}

}  // namespace

#if defined(__SSE2__)
namespace {

inline __m128i Load16(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// Bit i set when the type byte type[i] lies in F8..maxType and the three bytes before it are
// 00 00 01: the 16 candidate start codes whose type bytes are type[0..15].
inline int MatchMask(const uint8_t* type, uint8_t maxType) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_sub_epi8(Load16(type), _mm_set1_epi8(static_cast<char>(0xF8)));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(maxType - 0xF8));
    const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(offset, limit), offset);
    const __m128i prefix = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(Load16(type - 3), zero),
                                                       _mm_cmpeq_epi8(Load16(type - 2), zero)),
                                         _mm_cmpeq_epi8(Load16(type - 1), _mm_set1_epi8(1)));
    return _mm_movemask_epi8(_mm_and_si128(prefix, inRange));
}

// Bits of the 16 candidates whose type byte is at least F8 with a 01 before it. Picture data
// holds many 01 bytes and many high bytes, but seldom the two together, so this rules out
// nearly every chunk in half the work of a full check.
inline int HintMask(const uint8_t* type) {
    const __m128i t = Load16(type);
    const __m128i high = _mm_cmpeq_epi8(_mm_max_epu8(t, _mm_set1_epi8(static_cast<char>(0xF8))), t);
    const __m128i one = _mm_cmpeq_epi8(Load16(type - 1), _mm_set1_epi8(1));
    return _mm_movemask_epi8(_mm_and_si128(high, one));
}

}  // namespace
#endif

size_t FindUnitStartCodePortable(const uint8_t* p, size_t n, uint8_t maxType) {
    return n < 4 ? n : FindFrom(p, n, 3, maxType);
}

size_t FindLastUnitStartCodePortable(const uint8_t* p, size_t n, uint8_t maxType) {
    return n < 4 ? n : FindLastFrom(p, n, n - 4, maxType);
}

#if defined(__SSE2__)
size_t FindUnitStartCodeSse2(const uint8_t* p, size_t n, uint8_t maxType) {
    if (n < 4) return n;
    // Full matches among the 16 candidates k .. k+15.
    auto matches = [&](size_t k) { return MatchMask(p + k, maxType); };
    size_t k = 3;
    // 32 candidates at a time through the hint before the full check.
    for (; k + 32 <= n; k += 32) {
        if ((HintMask(p + k) | HintMask(p + k + 16)) == 0) continue;
        if (int m = matches(k)) return k + static_cast<size_t>(__builtin_ctz(m));
        if (int m = matches(k + 16)) return k + 16 + static_cast<size_t>(__builtin_ctz(m));
    }
    for (; k + 16 <= n; k += 16)
        if (int m = matches(k)) return k + static_cast<size_t>(__builtin_ctz(m));
    return FindFrom(p, n, k, maxType);
}

size_t FindLastUnitStartCodeSse2(const uint8_t* p, size_t n, uint8_t maxType) {
    if (n < 4) return n;
    // Matches among the 16 first-byte candidates j .. j+15.
    auto matches = [&](size_t j) { return MatchMask(p + j + 3, maxType); };
    auto highest = [](int m) { return static_cast<size_t>(31 - __builtin_clz(m)); };
    // Candidates j with j + 3 < n; chunks from the top down while all 19 bytes are inside.
    size_t top = n - 4;  // highest candidate not yet tested
    while (top >= 31) {
        const size_t j = top - 31;
        if ((HintMask(p + j + 3) | HintMask(p + j + 19)) != 0) {
            if (int m = matches(j + 16)) return j + 16 + highest(m);
            if (int m = matches(j)) return j + highest(m);
        }
        if (j == 0) return n;
        top = j - 1;
    }
    while (top >= 15) {
        const size_t j = top - 15;
        if (int m = matches(j)) return j + highest(m);
        if (j == 0) return n;
        top = j - 1;
    }
    return FindLastFrom(p, n, top, maxType);
}
#else
size_t FindUnitStartCodeSse2(const uint8_t* p, size_t n, uint8_t maxType) {
    return FindUnitStartCodePortable(p, n, maxType);
}
size_t FindLastUnitStartCodeSse2(const uint8_t* p, size_t n, uint8_t maxType) {
    return FindLastUnitStartCodePortable(p, n, maxType);
}
#endif

#if !defined(__x86_64__) && !defined(_M_X64)
size_t FindUnitStartCodeAvx2(const uint8_t* p, size_t n, uint8_t maxType) {
    return FindUnitStartCodeSse2(p, n, maxType);
}
size_t FindLastUnitStartCodeAvx2(const uint8_t* p, size_t n, uint8_t maxType) {
    return FindLastUnitStartCodeSse2(p, n, maxType);
}
#endif

size_t FindUnitStartCode(const uint8_t* p, size_t n, uint8_t maxType) {
    static const FindFn find =
        Choose(FindUnitStartCodeAvx2, FindUnitStartCodeSse2, FindUnitStartCodePortable);
    return find(p, n, maxType);
}

size_t FindLastUnitStartCode(const uint8_t* p, size_t n, uint8_t maxType) {
    static const FindFn find =
        Choose(FindLastUnitStartCodeAvx2, FindLastUnitStartCodeSse2, FindLastUnitStartCodePortable);
    return find(p, n, maxType);
}

}  // namespace quorvan
