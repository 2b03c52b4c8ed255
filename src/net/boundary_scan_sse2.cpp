// SPDX-License-Identifier: GPL-3.0-or-later
#include <emmintrin.h>

#include "net/boundary_scan.h"

namespace quorvan {

// Thirty-two candidate positions per step: the four bytes of each window are compared from
// four shifted loads, so the coded data streams through without a branch per byte.
size_t FindBoundarySse2(const uint8_t* p, size_t n, size_t from) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const __m128i high = _mm_set1_epi8(static_cast<char>(0xF0));
    auto matches = [&](const uint8_t* q) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 3));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 2));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 1));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i m = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)),
            _mm_and_si128(_mm_cmpeq_epi8(c, one), _mm_cmpeq_epi8(_mm_and_si128(d, high), high)));
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    };
    size_t k = from;
    for (; k + 32 <= n; k += 32) {
        const unsigned lo = matches(p + k);
        const unsigned hi = matches(p + k + 16);
        if (lo | hi) return k + static_cast<size_t>(__builtin_ctz(lo | hi << 16));
    }
    for (; k < n; ++k)
        if (p[k - 1] == 1 && (p[k] & 0xF0) == 0xF0 && p[k - 2] == 0 && p[k - 3] == 0) return k;
    return n;
}

}  // namespace quorvan
