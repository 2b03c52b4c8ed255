// SPDX-License-Identifier: GPL-3.0-or-later
// SSE2 colour kernels: 16 pixels of two rows per step.
//
// Why they match the tables bit for bit: Y * 1024 is a multiple of 1024, so
// (Y * 1024 + t) >> 10 == Y + (t >> 10) for any integer t, and the clamp table is
// max(1, min(255, x)). Each chroma sample's three terms d = t >> 10 are computed exactly:
//   red   1436 (V - 128) >> 10 == high half of (64 (V - 128)) * 1436   (mulhi)
//   blue  1815 (U - 128) >> 10 == high half of (64 (U - 128)) * 1815
// (64 (V - 128) lies in -8192 ... 8128, so it fits 16 bits and the high half of the
// 32-bit product is the product >> 16, which is t >> 10);
//   green -(352 (U - 128) + 731 (V - 128)) >> 10, summed in 32 bits (madd), then shifted.
// All terms lie in -227 ... 225. A term is split into its parts p = max(d, 0) and
// n = max(-d, 0) as bytes; one of them is 0, so Y +sat p -sat n == max(0, min(255, Y + d)),
// and max with 1 finishes the clamp.

#include <emmintrin.h>

#include "codec/colour_convert.h"
#include "codec/colour_kernels.h"

namespace quorvan::colour_detail {
namespace {

struct Terms {
    __m128i rp, rn, gp, gn, bp, bn;
};

inline void Split(__m128i d, __m128i& p, __m128i& n) {
    const __m128i pn = _mm_packus_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    p = _mm_unpacklo_epi8(pn, pn);  // each chroma sample serves two pixels
    n = _mm_unpackhi_epi8(pn, pn);
}

// Terms of 8 chroma samples, for 16 pixels.
inline Terms ChromaTerms(const uint8_t* u, const uint8_t* v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i cb = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), bias);
    const __m128i cr = _mm_sub_epi16(
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), bias);
    const __m128i dr = _mm_mulhi_epi16(_mm_slli_epi16(cr, 6), _mm_set1_epi16(1436));
    const __m128i db = _mm_mulhi_epi16(_mm_slli_epi16(cb, 6), _mm_set1_epi16(1815));
    const __m128i kg = _mm_setr_epi16(-352, -731, -352, -731, -352, -731, -352, -731);
    const __m128i glo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), kg), 10);
    const __m128i ghi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), kg), 10);
    const __m128i dg = _mm_packs_epi32(glo, ghi);
    Terms t;
    Split(dr, t.rp, t.rn);
    Split(dg, t.gp, t.gn);
    Split(db, t.bp, t.bn);
    return t;
}

// The 16-bit formats keep only the top 5 or 6 bits, where the clamp's floor of 1 and 0
// look the same, so they skip that step.
template <int F>
inline __m128i Channel(__m128i y, __m128i p, __m128i n) {
    const __m128i c = _mm_subs_epu8(_mm_adds_epu8(y, p), n);
    if constexpr (F == Rgb24 || F == Rgb32) return _mm_max_epu8(c, _mm_set1_epi8(1));
    return c;
}

inline void Store(uint8_t* d, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
}

inline __m128i Load(const uint8_t* s) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
}

// Four 32-bit pixels, byte 3 of each dropped: each 64-bit half holds its two pixels' 6
// bytes at the bottom, the top 2 bytes zero.
inline __m128i Pairs(__m128i p) {
    const __m128i low = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i high = _mm_set1_epi64x(0x0000FFFFFF000000);
    return _mm_or_si128(_mm_and_si128(p, low), _mm_and_si128(_mm_srli_epi64(p, 8), high));
}

// Their 12 bytes at the bottom, the top 4 bytes zero.
inline __m128i Compact(__m128i p) {
    const __m128i t = Pairs(p);
    return _mm_or_si128(_mm_move_epi64(t), _mm_slli_si128(_mm_srli_si128(t, 8), 6));
}

// Sixteen 32-bit pixels (four vectors) into 48 bytes blue, green, red. SSE2 has no byte
// shuffle, so the fast form writes 6 bytes at a time with 8-byte stores whose 2 extra
// bytes the next store covers; it writes 2 bytes past the 48, which the caller lets it
// do only where later pixels of the same row are still to be written. The exact form
// merges the bytes into three whole vectors.
template <bool kSpill>
inline void Store24From32(uint8_t* d, __m128i p0, __m128i p1, __m128i p2, __m128i p3) {
    if constexpr (kSpill) {
        const auto put = [](uint8_t* at, __m128i t) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at), t);
            _mm_storeh_pi(reinterpret_cast<__m64*>(at + 6), _mm_castsi128_ps(t));
        };
        put(d, Pairs(p0));
        put(d + 12, Pairs(p1));
        put(d + 24, Pairs(p2));
        put(d + 36, Pairs(p3));
    } else {
        const __m128i s0 = Compact(p0), s1 = Compact(p1), s2 = Compact(p2), s3 = Compact(p3);
        Store(d, _mm_or_si128(s0, _mm_slli_si128(s1, 12)));
        Store(d + 16, _mm_or_si128(_mm_srli_si128(s1, 4), _mm_slli_si128(s2, 8)));
        Store(d + 32, _mm_or_si128(_mm_srli_si128(s2, 8), _mm_slli_si128(s3, 4)));
    }
}

template <int F, bool kSpill = false>
inline void StorePixels(uint8_t* d, __m128i r, __m128i g, __m128i b) {
    if constexpr (F == Rgb24 || F == Rgb32) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i bg0 = _mm_unpacklo_epi8(b, g), bg1 = _mm_unpackhi_epi8(b, g);
        const __m128i r0 = _mm_unpacklo_epi8(r, zero), r1 = _mm_unpackhi_epi8(r, zero);
        const __m128i p0 = _mm_unpacklo_epi16(bg0, r0), p1 = _mm_unpackhi_epi16(bg0, r0);
        const __m128i p2 = _mm_unpacklo_epi16(bg1, r1), p3 = _mm_unpackhi_epi16(bg1, r1);
        if constexpr (F == Rgb32) {
            Store(d, p0);
            Store(d + 16, p1);
            Store(d + 32, p2);
            Store(d + 48, p3);
        } else {
            Store24From32<kSpill>(d, p0, p1, p2, p3);
        }
    } else {
        // High and low byte of each pixel, built on bytes; shifts work on 16-bit lanes,
        // so the masks drop the bits that crossed from the neighbouring byte.
        const auto m = [](int v) { return _mm_set1_epi8(static_cast<char>(v)); };
        __m128i hi, lo;
        if constexpr (F == Rgb555) {
            hi = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(r, 1), m(0x7C)),
                              _mm_and_si128(_mm_srli_epi16(g, 6), m(0x03)));
            lo = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g, 2), m(0xE0)),
                              _mm_and_si128(_mm_srli_epi16(b, 3), m(0x1F)));
        } else {
            const __m128i top = F == Rgb565 ? r : b;
            const __m128i bottom = F == Rgb565 ? b : r;
            hi = _mm_or_si128(_mm_and_si128(top, m(0xF8)),
                              _mm_and_si128(_mm_srli_epi16(g, 5), m(0x07)));
            lo = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g, 3), m(0xE0)),
                              _mm_and_si128(_mm_srli_epi16(bottom, 3), m(0x1F)));
        }
        Store(d, _mm_unpacklo_epi8(lo, hi));
        Store(d + 16, _mm_unpackhi_epi8(lo, hi));
    }
}

// Blocks of 16 before this may use the spilling 24-bit store: pixels follow them.
inline int SpillEnd(int w) {
    return (w - 1) & ~15;
}

template <int F, bool kSpill>
inline void YuvBlock(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1,
                     const uint8_t* u, const uint8_t* v) {
    const Terms t = ChromaTerms(u, v);
    const __m128i ya = Load(y0);
    StorePixels<F, kSpill>(d0, Channel<F>(ya, t.rp, t.rn), Channel<F>(ya, t.gp, t.gn),
                           Channel<F>(ya, t.bp, t.bn));
    const __m128i yb = Load(y1);
    StorePixels<F, kSpill>(d1, Channel<F>(yb, t.rp, t.rn), Channel<F>(yb, t.gp, t.gn),
                           Channel<F>(yb, t.bp, t.bn));
}

template <int F>
int YuvRows(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
            const uint8_t* v, int w) {
    constexpr int bpp = F == Rgb24 ? 3 : F == Rgb32 ? 4 : 2;
    const int n = w & ~15;
    int x = 0;
    for (const int end = F == Rgb24 ? SpillEnd(w) : n; x < end; x += 16) {
        YuvBlock<F, F == Rgb24>(d0 + x * bpp, d1 + x * bpp, y0 + x, y1 + x, u + x / 2, v + x / 2);
    }
    for (; x < n; x += 16) {
        YuvBlock<F, false>(d0 + x * bpp, d1 + x * bpp, y0 + x, y1 + x, u + x / 2, v + x / 2);
    }
    return n;
}

// One 16-bit pixel vector into blue, green and red, each in the low byte of its lane.
template <int F>
inline void Fields(__m128i p, __m128i& r, __m128i& g, __m128i& b) {
    const __m128i f8 = _mm_set1_epi16(0xF8);
    if constexpr (F == Rgb555) {
        r = _mm_and_si128(_mm_srli_epi16(p, 7), f8);
        g = _mm_and_si128(_mm_srli_epi16(p, 2), f8);
        b = _mm_and_si128(_mm_slli_epi16(p, 3), f8);
    } else {
        const __m128i top = _mm_and_si128(_mm_srli_epi16(p, 8), f8);
        const __m128i bottom = _mm_and_si128(_mm_slli_epi16(p, 3), f8);
        g = _mm_and_si128(_mm_srli_epi16(p, 3), _mm_set1_epi16(0xFC));
        r = F == Rgb565 ? top : bottom;
        b = F == Rgb565 ? bottom : top;
    }
}

template <int F, bool kSpill>
inline void SurfaceBlock16(uint8_t* d, const uint8_t* s) {
    __m128i ra, ga, ba, rb, gb, bb;
    Fields<F>(Load(s), ra, ga, ba);
    Fields<F>(Load(s + 16), rb, gb, bb);
    StorePixels<Rgb24, kSpill>(d, _mm_packus_epi16(ra, rb), _mm_packus_epi16(ga, gb),
                               _mm_packus_epi16(ba, bb));
}

template <int F>
int SurfaceRow16(uint8_t* dst, const uint8_t* src, int w) {
    const int n = w & ~15;
    int x = 0;
    for (const int end = SpillEnd(w); x < end; x += 16)
        SurfaceBlock16<F, true>(dst + 3 * x, src + 2 * x);
    for (; x < n; x += 16) SurfaceBlock16<F, false>(dst + 3 * x, src + 2 * x);
    return n;
}

template <bool kSpill>
inline void SurfaceBlock32(uint8_t* d, const uint8_t* s) {
    Store24From32<kSpill>(d, Load(s), Load(s + 16), Load(s + 32), Load(s + 48));
}

int SurfaceRow32(uint8_t* dst, const uint8_t* src, int w) {
    const int n = w & ~15;
    int x = 0;
    for (const int end = SpillEnd(w); x < end; x += 16)
        SurfaceBlock32<true>(dst + 3 * x, src + 4 * x);
    for (; x < n; x += 16) SurfaceBlock32<false>(dst + 3 * x, src + 4 * x);
    return n;
}

}  // namespace

void AddSse2Kernels(ColourKernels& k) {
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
