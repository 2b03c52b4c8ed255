// SPDX-License-Identifier: GPL-3.0-or-later
// AVX2 colour kernels: 32 pixels of two rows per step. The arithmetic is that of the
// SSE2 kernels (see there for why it equals the tables); the lane order is arranged so
// that the terms of 16 chroma samples line up with 32 luma bytes without permutes, and
// only the stores put the 128-bit halves back in order.

#include <immintrin.h>

#include <array>

#include "codec/colour_convert.h"
#include "codec/colour_kernels.h"

namespace quorvan::colour_detail {
namespace {

struct Terms {
    __m256i rp, rn, gp, gn, bp, bn;
};

inline void Split(__m256i d, __m256i& p, __m256i& n) {
    // Per lane: 8 positive parts, 8 negative parts; then each sample twice, which puts
    // samples 0-7 and 8-15 into pixels 0-15 and 16-31.
    const __m256i pn = _mm256_packus_epi16(d, _mm256_sub_epi16(_mm256_setzero_si256(), d));
    p = _mm256_unpacklo_epi8(pn, pn);
    n = _mm256_unpackhi_epi8(pn, pn);
}

// Terms of 16 chroma samples, for 32 pixels.
inline Terms ChromaTerms(const uint8_t* u, const uint8_t* v) {
    const __m256i bias = _mm256_set1_epi16(128);
    const __m256i cb = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), bias);
    const __m256i cr = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), bias);
    const __m256i dr = _mm256_mulhi_epi16(_mm256_slli_epi16(cr, 6), _mm256_set1_epi16(1436));
    const __m256i db = _mm256_mulhi_epi16(_mm256_slli_epi16(cb, 6), _mm256_set1_epi16(1815));
    const __m256i kg = _mm256_setr_epi16(-352, -731, -352, -731, -352, -731, -352, -731, -352, -731,
                                         -352, -731, -352, -731, -352, -731);
    // unpack and packs both work per lane, so the pairs come back in sample order.
    const __m256i glo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(cb, cr), kg), 10);
    const __m256i ghi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(cb, cr), kg), 10);
    const __m256i dg = _mm256_packs_epi32(glo, ghi);
    Terms t;
    Split(dr, t.rp, t.rn);
    Split(dg, t.gp, t.gn);
    Split(db, t.bp, t.bn);
    return t;
}

// The 16-bit formats keep only the top 5 or 6 bits, where the clamp's floor of 1 and 0
// look the same, so they skip that step.
template <int F>
inline __m256i Channel(__m256i y, __m256i p, __m256i n) {
    const __m256i c = _mm256_subs_epu8(_mm256_adds_epu8(y, p), n);
    if constexpr (F == Rgb24 || F == Rgb32) return _mm256_max_epu8(c, _mm256_set1_epi8(1));
    return c;
}

inline __m256i Load(const uint8_t* s) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
}
inline void Store(uint8_t* d, __m256i x) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), x);
}
inline void Store128(uint8_t* d, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
}

// pshufb masks that put 16 bytes each of blue, green and red into 48 bytes blue, green,
// red: mask [3 * m + c] picks colour c (0 blue, 1 green, 2 red) for output block m.
using Mask = std::array<int8_t, 32>;
constexpr std::array<Mask, 9> MakeInterleaveMasks() {
    std::array<Mask, 9> masks{};
    for (int m = 0; m < 3; ++m) {
        for (int c = 0; c < 3; ++c) {
            for (int j = 0; j < 16; ++j) {
                const int k = 16 * m + j;
                const int8_t pick = static_cast<int8_t>(k % 3 == c ? k / 3 : -128);
                masks[3 * m + c][j] = pick;
                masks[3 * m + c][j + 16] = pick;
            }
        }
    }
    return masks;
}
alignas(32) constexpr std::array<Mask, 9> kInterleave = MakeInterleaveMasks();

inline __m256i MaskAt(int i) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kInterleave[i].data()));
}

// One 16-byte block per lane of the 48 bytes that 16 pixels make.
inline __m256i Interleave(int m, __m256i r, __m256i g, __m256i b) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, MaskAt(3 * m)),
                                           _mm256_shuffle_epi8(g, MaskAt(3 * m + 1))),
                           _mm256_shuffle_epi8(r, MaskAt(3 * m + 2)));
}

// 32 pixels of blue, green, red (in pixel order) into 96 bytes. Written out step by step:
// kept in arrays and loops, the vectors went through the stack.
inline void Store24(uint8_t* d, __m256i r, __m256i g, __m256i b) {
    const __m256i o0 = Interleave(0, r, g, b);
    const __m256i o1 = Interleave(1, r, g, b);
    const __m256i o2 = Interleave(2, r, g, b);
    // Low lanes hold bytes 0-47, high lanes bytes 48-95.
    Store128(d, _mm256_castsi256_si128(o0));
    Store128(d + 16, _mm256_castsi256_si128(o1));
    Store128(d + 32, _mm256_castsi256_si128(o2));
    Store128(d + 48, _mm256_extracti128_si256(o0, 1));
    Store128(d + 64, _mm256_extracti128_si256(o1, 1));
    Store128(d + 80, _mm256_extracti128_si256(o2, 1));
}

template <int F>
inline void StorePixels(uint8_t* d, __m256i r, __m256i g, __m256i b) {
    if constexpr (F == Rgb24) {
        Store24(d, r, g, b);
    } else if constexpr (F == Rgb32) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);
        const __m256i r0 = _mm256_unpacklo_epi8(r, zero), r1 = _mm256_unpackhi_epi8(r, zero);
        // Pixels 0-3|16-19, 4-7|20-23, 8-11|24-27, 12-15|28-31.
        const __m256i p0 = _mm256_unpacklo_epi16(bg0, r0), p1 = _mm256_unpackhi_epi16(bg0, r0);
        const __m256i p2 = _mm256_unpacklo_epi16(bg1, r1), p3 = _mm256_unpackhi_epi16(bg1, r1);
        Store(d, _mm256_permute2x128_si256(p0, p1, 0x20));
        Store(d + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
        Store(d + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
        Store(d + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
    } else {
        const auto m = [](int v) { return _mm256_set1_epi8(static_cast<char>(v)); };
        __m256i hi, lo;
        if constexpr (F == Rgb555) {
            hi = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(r, 1), m(0x7C)),
                                 _mm256_and_si256(_mm256_srli_epi16(g, 6), m(0x03)));
            lo = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g, 2), m(0xE0)),
                                 _mm256_and_si256(_mm256_srli_epi16(b, 3), m(0x1F)));
        } else {
            const __m256i top = F == Rgb565 ? r : b;
            const __m256i bottom = F == Rgb565 ? b : r;
            hi = _mm256_or_si256(_mm256_and_si256(top, m(0xF8)),
                                 _mm256_and_si256(_mm256_srli_epi16(g, 5), m(0x07)));
            lo = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g, 3), m(0xE0)),
                                 _mm256_and_si256(_mm256_srli_epi16(bottom, 3), m(0x1F)));
        }
        // Pixels 0-7|16-23 and 8-15|24-31.
        const __m256i a = _mm256_unpacklo_epi8(lo, hi), c = _mm256_unpackhi_epi8(lo, hi);
        Store(d, _mm256_permute2x128_si256(a, c, 0x20));
        Store(d + 32, _mm256_permute2x128_si256(a, c, 0x31));
    }
}

template <int F>
int YuvRows(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
            const uint8_t* v, int w) {
    constexpr int bpp = F == Rgb24 ? 3 : F == Rgb32 ? 4 : 2;
    const int n = w & ~31;
    for (int x = 0; x < n; x += 32) {
        const Terms t = ChromaTerms(u + x / 2, v + x / 2);
        const __m256i ya = Load(y0 + x);
        StorePixels<F>(d0 + x * bpp, Channel<F>(ya, t.rp, t.rn), Channel<F>(ya, t.gp, t.gn),
                       Channel<F>(ya, t.bp, t.bn));
        const __m256i yb = Load(y1 + x);
        StorePixels<F>(d1 + x * bpp, Channel<F>(yb, t.rp, t.rn), Channel<F>(yb, t.gp, t.gn),
                       Channel<F>(yb, t.bp, t.bn));
    }
    return n;
}

template <int F>
inline void Fields(__m256i p, __m256i& r, __m256i& g, __m256i& b) {
    const __m256i f8 = _mm256_set1_epi16(0xF8);
    if constexpr (F == Rgb555) {
        r = _mm256_and_si256(_mm256_srli_epi16(p, 7), f8);
        g = _mm256_and_si256(_mm256_srli_epi16(p, 2), f8);
        b = _mm256_and_si256(_mm256_slli_epi16(p, 3), f8);
    } else {
        const __m256i top = _mm256_and_si256(_mm256_srli_epi16(p, 8), f8);
        const __m256i bottom = _mm256_and_si256(_mm256_slli_epi16(p, 3), f8);
        g = _mm256_and_si256(_mm256_srli_epi16(p, 3), _mm256_set1_epi16(0xFC));
        r = F == Rgb565 ? top : bottom;
        b = F == Rgb565 ? bottom : top;
    }
}

// packus works per lane; the qword permute restores pixel order.
inline __m256i PackBytes(__m256i a, __m256i b) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
}

template <int F>
int SurfaceRow16(uint8_t* dst, const uint8_t* src, int w) {
    const int n = w & ~31;
    for (int x = 0; x < n; x += 32) {
        __m256i ra, ga, ba, rb, gb, bb;
        Fields<F>(Load(src + 2 * x), ra, ga, ba);
        Fields<F>(Load(src + 2 * x + 32), rb, gb, bb);
        Store24(dst + 3 * x, PackBytes(ra, rb), PackBytes(ga, gb), PackBytes(ba, bb));
    }
    return n;
}

// Masks for 16 pixels of 4 bytes in four vectors to 48 bytes: block m takes from source
// vectors m and m + 1 ([2 * m] and [2 * m + 1]).
using Mask16 = std::array<int8_t, 16>;
constexpr std::array<Mask16, 6> MakeDropMasks() {
    std::array<Mask16, 6> masks{};
    for (int m = 0; m < 3; ++m) {
        for (int j = 0; j < 16; ++j) {
            const int k = 16 * m + j;
            const int pixel = k / 3, byte = (pixel % 4) * 4 + k % 3;
            masks[2 * m][j] = static_cast<int8_t>(pixel / 4 == m ? byte : -128);
            masks[2 * m + 1][j] = static_cast<int8_t>(pixel / 4 == m + 1 ? byte : -128);
        }
    }
    return masks;
}
alignas(16) constexpr std::array<Mask16, 6> kDrop = MakeDropMasks();

inline __m128i DropMask(int i) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(kDrop[i].data()));
}

// Output block m of 16 bytes from source vectors m and m + 1.
inline __m128i Drop(int m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_shuffle_epi8(a, DropMask(2 * m)),
                        _mm_shuffle_epi8(b, DropMask(2 * m + 1)));
}

int SurfaceRow32(uint8_t* dst, const uint8_t* src, int w) {
    const int n = w & ~15;
    for (int x = 0; x < n; x += 16) {
        const auto* s = reinterpret_cast<const __m128i*>(src + 4 * x);
        const __m128i v0 = _mm_loadu_si128(s), v1 = _mm_loadu_si128(s + 1);
        const __m128i v2 = _mm_loadu_si128(s + 2), v3 = _mm_loadu_si128(s + 3);
        uint8_t* d = dst + 3 * x;
        Store128(d, Drop(0, v0, v1));
        Store128(d + 16, Drop(1, v1, v2));
        Store128(d + 32, Drop(2, v2, v3));
    }
    return n;
}

}  // namespace

void AddAvx2Kernels(ColourKernels& k) {
    k.yuvRows[Rgb555] = YuvRows<Rgb555>;
    k.yuvRows[Rgb565] = YuvRows<Rgb565>;
    k.yuvRows[Bgr565] = YuvRows<Bgr565>;
    k.yuvRows[Rgb24] = YuvRows<Rgb24>;
    k.yuvRows[Rgb32] = YuvRows<Rgb32>;
    k.surfaceRow[Rgb555] = SurfaceRow16<Rgb555>;
    k.surfaceRow[Rgb565] = SurfaceRow16<Rgb565>;
    k.surfaceRow[Bgr565] = SurfaceRow16<Bgr565>;
    k.surfaceRow[Rgb32] = SurfaceRow32;
}

}  // namespace quorvan::colour_detail
