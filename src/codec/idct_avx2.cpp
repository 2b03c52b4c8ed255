// SPDX-License-Identifier: GPL-3.0-or-later
// AP-922 inverse DCT with AVX2, one block at a time. The row pass takes two rows per
// register, each 128-bit lane with its own row's constants. The column pass pairs the
// eight row vectors so that both lanes do useful work on most steps: (x2|x1) with
// (x6|x7) for the 1-7 and 2-6 butterflies, (x0|x3) with (x4|x5) for 0-4 and 3-5.
// Same results as the portable form.

#include <immintrin.h>

#include "codec/idct_internal.h"

namespace quorvan::idct_detail {
namespace {

// Per pair of rows (2p, 2p+1): the SSE2 lane layout of row 2p in the low lane and of row
// 2p+1 in the high lane; see idct_sse2.cpp.
struct alignas(32) PairTable {
    int16_t e02[16], e46[16], o13[16], o57[16];
    int32_t rounder[8];
};

constexpr void FillRow(PairTable& t, int lane, int row) {
    const Ap922Lanes l = MakeAp922Lanes(kAp922Groups[kAp922GroupOfRow[row]]);
    for (int i = 0; i < 8; ++i) {
        t.e02[8 * lane + i] = l.e02[i];
        t.e46[8 * lane + i] = l.e46[i];
        t.o13[8 * lane + i] = l.o13[i];
        t.o57[8 * lane + i] = l.o57[i];
    }
    for (int i = 0; i < 4; ++i) t.rounder[4 * lane + i] = kAp922Rounders[row];
}

constexpr PairTable MakePairTable(int p) {
    PairTable t{};
    FillRow(t, 0, 2 * p);
    FillRow(t, 1, 2 * p + 1);
    return t;
}

alignas(32) constexpr PairTable kPairTables[4] = {MakePairTable(0), MakePairTable(1),
                                                  MakePairTable(2), MakePairTable(3)};

inline __m256i Load(const void* p) {
    return _mm256_load_si256(static_cast<const __m256i*>(p));
}

// Rows 2p and 2p+1 (block rows are adjacent, so one unaligned 32-byte load).
__attribute__((always_inline)) inline __m256i RowPair(const int16_t* block, int p) {
    const PairTable& t = kPairTables[p];
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 16 * p));
    x = _mm256_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    x = _mm256_shufflehi_epi16(x, _MM_SHUFFLE(3, 1, 2, 0));
    __m256i a = _mm256_madd_epi16(_mm256_shuffle_epi32(x, 0x00), Load(t.e02));
    a = _mm256_add_epi32(a, _mm256_madd_epi16(_mm256_shuffle_epi32(x, 0xAA), Load(t.e46)));
    a = _mm256_add_epi32(a, Load(t.rounder));
    __m256i b = _mm256_madd_epi16(_mm256_shuffle_epi32(x, 0x55), Load(t.o13));
    b = _mm256_add_epi32(b, _mm256_madd_epi16(_mm256_shuffle_epi32(x, 0xFF), Load(t.o57)));
    __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(a, b), 11);
    __m256i hi = _mm256_srai_epi32(_mm256_sub_epi32(a, b), 11);
    hi = _mm256_shuffle_epi32(hi, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm256_packs_epi32(lo, hi);
}

struct Out {
    __m256i y01, y76, y32, y45;  // (row 0 | row 1), (row 7 | row 6), ...
};

inline __m256i Hi(__m256i lo, __m256i hi) {
    return _mm256_blend_epi32(lo, hi, 0xF0);
}

__attribute__((always_inline)) inline Out Transform(const int16_t* block) {
    const __m256i r01 = RowPair(block, 0), r23 = RowPair(block, 1), r45 = RowPair(block, 2),
                  r67 = RowPair(block, 3);

    const __m256i tan21 = _mm256_setr_epi16(
        kAp922T2, kAp922T2, kAp922T2, kAp922T2, kAp922T2, kAp922T2, kAp922T2, kAp922T2, kAp922T1,
        kAp922T1, kAp922T1, kAp922T1, kAp922T1, kAp922T1, kAp922T1, kAp922T1);
    // Zero in the low lane leaves x0 alone where x3 gets its tan(3pi/16) product.
    const __m256i tan03 = _mm256_setr_epi16(0, 0, 0, 0, 0, 0, 0, 0, kAp922T3, kAp922T3, kAp922T3,
                                            kAp922T3, kAp922T3, kAp922T3, kAp922T3, kAp922T3);
    const __m256i c4 = _mm256_set1_epi16(kAp922C4);

    const __m256i x21 = Hi(r23, r01);  // (x2 | x1)
    const __m256i x03 = Hi(r01, r23);  // (x0 | x3)

    const __m256i tp26_17 = _mm256_adds_epi16(x21, _mm256_mulhi_epi16(r67, tan21));
    const __m256i tm26_17 = _mm256_subs_epi16(_mm256_mulhi_epi16(x21, tan21), r67);
    const __m256i tp04_35 =
        _mm256_adds_epi16(_mm256_adds_epi16(x03, _mm256_mulhi_epi16(r45, tan03)), r45);
    const __m256i tm04_35 =
        _mm256_subs_epi16(_mm256_adds_epi16(x03, _mm256_mulhi_epi16(x03, tan03)), r45);

    const __m256i tp04_17 = Hi(tp04_35, tp26_17), tp26_35 = Hi(tp26_17, tp04_35);
    const __m256i tm04_17 = Hi(tm04_35, tm26_17), tm26_35 = Hi(tm26_17, tm04_35);
    const __m256i a0b0 = _mm256_adds_epi16(tp04_17, tp26_35);
    const __m256i a3t1 = _mm256_subs_epi16(tp04_17, tp26_35);
    const __m256i a1t2 = _mm256_adds_epi16(tm04_17, tm26_35);
    const __m256i a2b3 = _mm256_subs_epi16(tm04_17, tm26_35);

    // Only the high lanes (t1 + t2, t1 - t2) matter here.
    __m256i b1 = _mm256_mulhi_epi16(_mm256_adds_epi16(a3t1, a1t2), c4);
    __m256i b2 = _mm256_mulhi_epi16(_mm256_subs_epi16(a3t1, a1t2), c4);
    b1 = _mm256_adds_epi16(b1, b1);
    b2 = _mm256_adds_epi16(b2, b2);

    const __m256i a01 = _mm256_permute2x128_si256(a0b0, a1t2, 0x20);
    const __m256i b01 = _mm256_permute2x128_si256(a0b0, b1, 0x31);
    const __m256i a32 = _mm256_permute2x128_si256(a3t1, a2b3, 0x20);
    const __m256i b32 = _mm256_permute2x128_si256(a2b3, b2, 0x31);

    Out o;
    o.y01 = _mm256_srai_epi16(_mm256_adds_epi16(a01, b01), 6);
    o.y76 = _mm256_srai_epi16(_mm256_subs_epi16(a01, b01), 6);
    o.y32 = _mm256_srai_epi16(_mm256_adds_epi16(a32, b32), 6);
    o.y45 = _mm256_srai_epi16(_mm256_subs_epi16(a32, b32), 6);
    return o;
}

inline void Store8(uint8_t* dst, __m128i v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), v);
}
inline void Store8High(uint8_t* dst, __m128i v) {
    _mm_storeh_pi(reinterpret_cast<__m64*>(dst), _mm_castsi128_ps(v));  // movhps: any alignment
}

}  // namespace

void Avx2Transform(int16_t* block) {
    const Out o = Transform(block);
    auto* p = reinterpret_cast<__m256i*>(block);
    _mm256_storeu_si256(p + 0, o.y01);
    _mm256_storeu_si256(p + 1, _mm256_permute4x64_epi64(o.y32, 0x4E));
    _mm256_storeu_si256(p + 2, o.y45);
    _mm256_storeu_si256(p + 3, _mm256_permute4x64_epi64(o.y76, 0x4E));
}

void Avx2Put(int16_t* block, uint8_t* dst, ptrdiff_t stride) {
    const Out o = Transform(block);
    const __m256i p0 = _mm256_packus_epi16(o.y01, o.y76);  // (row 0, row 7 | row 1, row 6)
    const __m256i p1 = _mm256_packus_epi16(o.y32, o.y45);  // (row 3, row 4 | row 2, row 5)
    const __m128i p0lo = _mm256_castsi256_si128(p0), p0hi = _mm256_extracti128_si256(p0, 1);
    const __m128i p1lo = _mm256_castsi256_si128(p1), p1hi = _mm256_extracti128_si256(p1, 1);
    Store8(dst, p0lo);
    Store8(dst + stride, p0hi);
    Store8(dst + 2 * stride, p1hi);
    Store8(dst + 3 * stride, p1lo);
    Store8High(dst + 4 * stride, p1lo);
    Store8High(dst + 5 * stride, p1hi);
    Store8High(dst + 6 * stride, p0hi);
    Store8High(dst + 7 * stride, p0lo);
}

}  // namespace quorvan::idct_detail
