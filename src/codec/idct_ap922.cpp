// SPDX-License-Identifier: GPL-3.0-or-later
// AP-922 inverse DCT, portable form. Every step mirrors a packed 16-bit SIMD instruction
// so that this form and the SIMD ones agree bit for bit on any input:
//   row pass: 16x16-bit products summed in 32 bits that wrap (pmaddwd, paddd), an
//             arithmetic >> 11 (psrad) and saturation to 16 bits (packssdw);
//   column pass: saturating adds and subtracts (paddsw, psubsw), the high half of the
//             product (pmulhw), arithmetic >> 6 (psraw).

#include "codec/idct.h"
#include "codec/idct_internal.h"

namespace quorvan {
namespace idct_detail {
namespace {

inline int16_t Sat16(int32_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
inline int16_t AddS(int16_t a, int16_t b) {
    return Sat16(int32_t{a} + b);
}
inline int16_t SubS(int16_t a, int16_t b) {
    return Sat16(int32_t{a} - b);
}
inline int16_t MulHigh(int16_t a, int16_t k) {
    return static_cast<int16_t>((int32_t{a} * k) >> 16);
}
// A 16x16-bit product always fits 32 bits; the sums of eight may not, and wrap.
inline uint32_t Mul(int16_t c, int16_t x) {
    return static_cast<uint32_t>(int32_t{c} * int32_t{x});
}
inline int16_t RowOut(uint32_t sum) {
    return Sat16(static_cast<int32_t>(sum) >> 11);
}

void Row(int16_t* x, const int16_t* k, int32_t rounder) {
    const int16_t c4 = k[kC4], c2 = k[kC2], c6 = k[kC6], c1 = k[kC1], c3 = k[kC3], c5 = k[kC5],
                  c7 = k[kC7];
    const uint32_t r = static_cast<uint32_t>(rounder);
    const uint32_t a0 = Mul(c4, x[0]) + Mul(c2, x[2]) + Mul(c4, x[4]) + Mul(c6, x[6]) + r;
    const uint32_t a1 = Mul(c4, x[0]) + Mul(c6, x[2]) - Mul(c4, x[4]) - Mul(c2, x[6]) + r;
    const uint32_t a2 = Mul(c4, x[0]) - Mul(c6, x[2]) - Mul(c4, x[4]) + Mul(c2, x[6]) + r;
    const uint32_t a3 = Mul(c4, x[0]) - Mul(c2, x[2]) + Mul(c4, x[4]) - Mul(c6, x[6]) + r;
    const uint32_t b0 = Mul(c1, x[1]) + Mul(c3, x[3]) + Mul(c5, x[5]) + Mul(c7, x[7]);
    const uint32_t b1 = Mul(c3, x[1]) - Mul(c7, x[3]) - Mul(c1, x[5]) - Mul(c5, x[7]);
    const uint32_t b2 = Mul(c5, x[1]) - Mul(c1, x[3]) + Mul(c7, x[5]) + Mul(c3, x[7]);
    const uint32_t b3 = Mul(c7, x[1]) - Mul(c5, x[3]) + Mul(c3, x[5]) - Mul(c1, x[7]);
    x[0] = RowOut(a0 + b0);
    x[1] = RowOut(a1 + b1);
    x[2] = RowOut(a2 + b2);
    x[3] = RowOut(a3 + b3);
    x[4] = RowOut(a3 - b3);
    x[5] = RowOut(a2 - b2);
    x[6] = RowOut(a1 - b1);
    x[7] = RowOut(a0 - b0);
}

void Rows(int16_t* block) {
    for (int r = 0; r < 8; ++r)
        Row(block + 8 * r, kAp922Groups[kAp922GroupOfRow[r]], kAp922Rounders[r]);
}

// Column c; y[k] receives sample row k, signed.
void Column(const int16_t* b, int16_t* y) {
    const int16_t x0 = b[0], x1 = b[8], x2 = b[16], x3 = b[24], x4 = b[32], x5 = b[40], x6 = b[48],
                  x7 = b[56];

    const int16_t tp17 = AddS(x1, MulHigh(x7, kAp922T1));
    const int16_t tm17 = SubS(MulHigh(x1, kAp922T1), x7);
    // T3 is tan(3pi/16) - 1 so that it fits 16 bits; the extra operand makes up for it.
    const int16_t tp35 = AddS(AddS(x3, MulHigh(x5, kAp922T3)), x5);
    const int16_t tm35 = SubS(AddS(x3, MulHigh(x3, kAp922T3)), x5);

    const int16_t b0 = AddS(tp17, tp35);
    const int16_t b3 = SubS(tm17, tm35);
    const int16_t t1 = SubS(tp17, tp35);
    const int16_t t2 = AddS(tm17, tm35);
    const int16_t h1 = MulHigh(AddS(t1, t2), kAp922C4);
    const int16_t h2 = MulHigh(SubS(t1, t2), kAp922C4);
    const int16_t b1 = AddS(h1, h1);
    const int16_t b2 = AddS(h2, h2);

    const int16_t tp26 = AddS(x2, MulHigh(x6, kAp922T2));
    const int16_t tm26 = SubS(MulHigh(x2, kAp922T2), x6);
    const int16_t tp04 = AddS(x0, x4);
    const int16_t tm04 = SubS(x0, x4);

    const int16_t a0 = AddS(tp04, tp26);
    const int16_t a3 = SubS(tp04, tp26);
    const int16_t a1 = AddS(tm04, tm26);
    const int16_t a2 = SubS(tm04, tm26);

    y[0] = static_cast<int16_t>(AddS(a0, b0) >> 6);
    y[1] = static_cast<int16_t>(AddS(a1, b1) >> 6);
    y[2] = static_cast<int16_t>(AddS(a2, b2) >> 6);
    y[3] = static_cast<int16_t>(AddS(a3, b3) >> 6);
    y[4] = static_cast<int16_t>(SubS(a3, b3) >> 6);
    y[5] = static_cast<int16_t>(SubS(a2, b2) >> 6);
    y[6] = static_cast<int16_t>(SubS(a1, b1) >> 6);
    y[7] = static_cast<int16_t>(SubS(a0, b0) >> 6);
}

inline uint8_t Sat8(int16_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

void Ap922Put(int16_t* block, uint8_t* dst, ptrdiff_t stride) {
    Rows(block);
    for (int c = 0; c < 8; ++c) {
        int16_t y[8];
        Column(block + c, y);
        for (int k = 0; k < 8; ++k) dst[k * stride + c] = Sat8(y[k]);
    }
}

}  // namespace idct_detail

void IdctAp922(int16_t* block) {
    using namespace idct_detail;
    Rows(block);
    for (int c = 0; c < 8; ++c) {
        int16_t y[8];
        Column(block + c, y);
        for (int k = 0; k < 8; ++k) block[8 * k + c] = y[k];
    }
}

}  // namespace quorvan
