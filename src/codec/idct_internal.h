// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the inverse DCT kernels: the AP-922 constants and the kernels' entry points.
// Not for use outside the IDCT files; callers go through IdctRoutine.

#include <cstddef>
#include <cstdint>

namespace quorvan::idct_detail {

// Chen-Wang constants: 2048 * sqrt(2) * cos(k * pi / 16) rounded, and 128 * sqrt(2).
inline constexpr uint32_t kW1 = 2841, kW2 = 2676, kW3 = 2408, kW5 = 1609, kW6 = 1108, kW7 = 565;
inline constexpr uint32_t kR2 = 181;

// AP-922 row constants, one group per pair of rows sharing a scale, in the order
// c4 c2 c6 c1 c3 c5 c7: 16384 * Sg * Sm rounded, Sm = sqrt(2) * cos(m * pi / 16).
enum { kC4, kC2, kC6, kC1, kC3, kC5, kC7 };
inline constexpr int16_t kAp922Groups[4][7] = {
    {16384, 21407, 8867, 22725, 19266, 12873, 4520},   // rows 0 and 4
    {22725, 29692, 12299, 31521, 26722, 17855, 6270},  // rows 1 and 7
    {21407, 27969, 11585, 29692, 25172, 16819, 5906},  // rows 2 and 6
    {19266, 25172, 10426, 26722, 22654, 15137, 5315},  // rows 3 and 5
};
inline constexpr int kAp922GroupOfRow[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Added before the row pass's >> 11. Row 0's 65536 becomes the +32 that rounds the
// column pass's >> 6; the others are small bias corrections per row.
inline constexpr int32_t kAp922Rounders[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

// The row constants in pmaddwd lane order, shared by the SIMD forms. A row is shuffled
// to the word pairs (x0,x2) (x1,x3) (x4,x6) (x5,x7); each pair is broadcast and multiplied
// by one of these vectors, whose dword lane i then holds that pair's share of a_i (even
// part) or b_i (odd part).
struct Ap922Lanes {
    int16_t e02[8], e46[8], o13[8], o57[8];
};
constexpr Ap922Lanes MakeAp922Lanes(const int16_t* k) {
    const int16_t c4 = k[kC4], c2 = k[kC2], c6 = k[kC6], c1 = k[kC1], c3 = k[kC3], c5 = k[kC5],
                  c7 = k[kC7];
    auto n = [](int16_t v) { return static_cast<int16_t>(-v); };
    return Ap922Lanes{
        {c4, c2, c4, c6, c4, n(c6), c4, n(c2)},
        {c4, c6, n(c4), n(c2), n(c4), c2, c4, n(c6)},
        {c1, c3, c3, n(c7), c5, n(c1), c7, n(c5)},
        {c5, c7, n(c1), n(c5), c7, c3, c3, n(c1)},
    };
}

// Column constants: tan(pi/16), tan(2pi/16) and tan(3pi/16) - 1 in 1/65536 units,
// cos(pi/4) in 1/32768 units.
inline constexpr int16_t kAp922T1 = 13036;
inline constexpr int16_t kAp922T2 = 27146;
inline constexpr int16_t kAp922T3 = -21746;
inline constexpr int16_t kAp922C4 = 23170;

// Builds the plain design's clamping table once; safe to call from any thread, any time.
void PrepareClampTable();

void PlainTransform(int16_t* block);  // table must be prepared
void PlainPut(int16_t* block, uint8_t* dst, ptrdiff_t stride);
void Ap922Put(int16_t* block, uint8_t* dst, ptrdiff_t stride);

#if defined(__x86_64__) || defined(_M_X64)
void Sse2Transform(int16_t* block);
void Sse2Put(int16_t* block, uint8_t* dst, ptrdiff_t stride);
void Avx2Transform(int16_t* block);
void Avx2Put(int16_t* block, uint8_t* dst, ptrdiff_t stride);
#endif

}  // namespace quorvan::idct_detail
