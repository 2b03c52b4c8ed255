// SPDX-License-Identifier: GPL-3.0-or-later
// AP-922 inverse DCT with SSE2: the row pass one row at a time with pmaddwd, the column
// pass on all eight columns at once in 16-bit lanes. Same results as the portable form.
// Blocks are 16-byte aligned, but the loads do not insist: unaligned loads cost nothing
// on aligned data and spare a careless caller a fault.

#include <emmintrin.h>

#include "codec/idct_internal.h"

namespace quorvan::idct_detail {
namespace {

struct alignas(16) RowTable {
    Ap922Lanes lanes;
};

alignas(16) constexpr RowTable kRowTables[4] = {{MakeAp922Lanes(kAp922Groups[0])},
                                                {MakeAp922Lanes(kAp922Groups[1])},
                                                {MakeAp922Lanes(kAp922Groups[2])},
                                                {MakeAp922Lanes(kAp922Groups[3])}};

struct alignas(16) Rounder {
    int32_t v[4];
};
constexpr Rounder MakeRounder(int row) {
    const int32_t r = kAp922Rounders[row];
    return Rounder{{r, r, r, r}};
}
alignas(16) constexpr Rounder kRounders[8] = {MakeRounder(0), MakeRounder(1), MakeRounder(2),
                                              MakeRounder(3), MakeRounder(4), MakeRounder(5),
                                              MakeRounder(6), MakeRounder(7)};

inline __m128i Load(const void* p) {
    return _mm_load_si128(static_cast<const __m128i*>(p));
}

// Splitting even and odd parts costs two more shuffles per row than multiplying the
// natural word pairs, but half the pmaddwd; measured faster.
__attribute__((always_inline)) inline __m128i Row(const int16_t* src, int r) {
    const Ap922Lanes& t = kRowTables[kAp922GroupOfRow[r]].lanes;
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    x = _mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    x = _mm_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    __m128i a = _mm_madd_epi16(_mm_shuffle_epi32(x, 0x00), Load(t.e02));
    a = _mm_add_epi32(a, _mm_madd_epi16(_mm_shuffle_epi32(x, 0xAA), Load(t.e46)));
    a = _mm_add_epi32(a, Load(kRounders[r].v));
    __m128i b = _mm_madd_epi16(_mm_shuffle_epi32(x, 0x55), Load(t.o13));
    b = _mm_add_epi32(b, _mm_madd_epi16(_mm_shuffle_epi32(x, 0xFF), Load(t.o57)));
    __m128i lo = _mm_srai_epi32(_mm_add_epi32(a, b), 11);  // y0 y1 y2 y3
    __m128i hi = _mm_srai_epi32(_mm_sub_epi32(a, b), 11);  // y7 y6 y5 y4
    hi = _mm_shuffle_epi32(hi, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_packs_epi32(lo, hi);
}

__attribute__((always_inline)) inline void Transform(const int16_t* block, __m128i y[8]) {
    const __m128i x0 = Row(block + 0, 0), x1 = Row(block + 8, 1), x2 = Row(block + 16, 2),
                  x3 = Row(block + 24, 3), x4 = Row(block + 32, 4), x5 = Row(block + 40, 5),
                  x6 = Row(block + 48, 6), x7 = Row(block + 56, 7);

    const __m128i t1 = _mm_set1_epi16(kAp922T1), t2 = _mm_set1_epi16(kAp922T2),
                  t3 = _mm_set1_epi16(kAp922T3), c4 = _mm_set1_epi16(kAp922C4);

    const __m128i tp17 = _mm_adds_epi16(x1, _mm_mulhi_epi16(x7, t1));
    const __m128i tm17 = _mm_subs_epi16(_mm_mulhi_epi16(x1, t1), x7);
    const __m128i tp35 = _mm_adds_epi16(_mm_adds_epi16(x3, _mm_mulhi_epi16(x5, t3)), x5);
    const __m128i tm35 = _mm_subs_epi16(_mm_adds_epi16(x3, _mm_mulhi_epi16(x3, t3)), x5);

    const __m128i b0 = _mm_adds_epi16(tp17, tp35);
    const __m128i b3 = _mm_subs_epi16(tm17, tm35);
    const __m128i u1 = _mm_subs_epi16(tp17, tp35);
    const __m128i u2 = _mm_adds_epi16(tm17, tm35);
    __m128i b1 = _mm_mulhi_epi16(_mm_adds_epi16(u1, u2), c4);
    __m128i b2 = _mm_mulhi_epi16(_mm_subs_epi16(u1, u2), c4);
    b1 = _mm_adds_epi16(b1, b1);
    b2 = _mm_adds_epi16(b2, b2);

    const __m128i tp26 = _mm_adds_epi16(x2, _mm_mulhi_epi16(x6, t2));
    const __m128i tm26 = _mm_subs_epi16(_mm_mulhi_epi16(x2, t2), x6);
    const __m128i tp04 = _mm_adds_epi16(x0, x4);
    const __m128i tm04 = _mm_subs_epi16(x0, x4);

    const __m128i a0 = _mm_adds_epi16(tp04, tp26);
    const __m128i a3 = _mm_subs_epi16(tp04, tp26);
    const __m128i a1 = _mm_adds_epi16(tm04, tm26);
    const __m128i a2 = _mm_subs_epi16(tm04, tm26);

    y[0] = _mm_srai_epi16(_mm_adds_epi16(a0, b0), 6);
    y[1] = _mm_srai_epi16(_mm_adds_epi16(a1, b1), 6);
    y[2] = _mm_srai_epi16(_mm_adds_epi16(a2, b2), 6);
    y[3] = _mm_srai_epi16(_mm_adds_epi16(a3, b3), 6);
    y[4] = _mm_srai_epi16(_mm_subs_epi16(a3, b3), 6);
    y[5] = _mm_srai_epi16(_mm_subs_epi16(a2, b2), 6);
    y[6] = _mm_srai_epi16(_mm_subs_epi16(a1, b1), 6);
    y[7] = _mm_srai_epi16(_mm_subs_epi16(a0, b0), 6);
}

inline void StoreRows(uint8_t* dst, ptrdiff_t stride, __m128i first, __m128i second) {
    const __m128i p = _mm_packus_epi16(first, second);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), p);
    // movhps: any alignment (the double-typed store would want 8 bytes).
    _mm_storeh_pi(reinterpret_cast<__m64*>(dst + stride), _mm_castsi128_ps(p));
}

}  // namespace

void Sse2Transform(int16_t* block) {
    __m128i y[8];
    Transform(block, y);
    for (int k = 0; k < 8; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k), y[k]);
}

void Sse2Put(int16_t* block, uint8_t* dst, ptrdiff_t stride) {
    __m128i y[8];
    Transform(block, y);
    StoreRows(dst, stride, y[0], y[1]);
    StoreRows(dst + 2 * stride, stride, y[2], y[3]);
    StoreRows(dst + 4 * stride, stride, y[4], y[5]);
    StoreRows(dst + 6 * stride, stride, y[6], y[7]);
}

}  // namespace quorvan::idct_detail
