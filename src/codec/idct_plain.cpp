// SPDX-License-Identifier: GPL-3.0-or-later
// Chen-Wang integer inverse DCT: a row pass scaled by 8 into 16 bits, then a column pass
// that clamps to 0-255 through a table. Rows and columns with no AC term take a shortcut.
//
// The arithmetic is 32-bit and must wrap like a 32-bit register: blocks with many
// coefficients near +-2048 take some sums beyond 32 bits (and row results beyond 16).
// Such blocks give garbage either way, but no undefined behaviour, and the clamp keeps
// every result in 0-255. Hence the unsigned types.

#include <mutex>

#include "codec/idct.h"
#include "codec/idct_internal.h"

namespace quorvan {
namespace idct_detail {
namespace {

constexpr uint32_t W1 = kW1, W2 = kW2, W3 = kW3, W5 = kW5, W6 = kW6, W7 = kW7;

// Results -512..511 of the column pass at index v + 512.
constinit uint8_t g_clamp[1024] = {};
std::once_flag g_clampOnce;

inline uint32_t Sar(uint32_t v, int n) {
    return static_cast<uint32_t>(static_cast<int32_t>(v) >> n);
}

inline uint8_t ClampSample(int32_t v) {
    uint32_t i = static_cast<uint32_t>(v + 512);
    if (i < 1024) return g_clamp[i];
    return v < 0 ? 0 : 255;  // beyond the table: same clamp, no read outside it
}

inline uint8_t Clamp(uint32_t s) {
    return ClampSample(static_cast<int32_t>(s) >> 14);
}

inline uint32_t In(int16_t v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

void Row(int16_t* b) {
    uint32_t x1 = In(b[4]) << 11, x2 = In(b[6]), x3 = In(b[2]), x4 = In(b[1]), x5 = In(b[7]),
             x6 = In(b[5]), x7 = In(b[3]);
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        int16_t v = static_cast<int16_t>(In(b[0]) << 3);
        for (int i = 0; i < 8; ++i) b[i] = v;
        return;
    }
    uint32_t x0 = (In(b[0]) << 11) + 128, x8;

    x8 = W7 * (x4 + x5);
    x4 = x8 + (W1 - W7) * x4;
    x5 = x8 - (W1 + W7) * x5;
    x8 = W3 * (x6 + x7);
    x6 = x8 - (W3 - W5) * x6;
    x7 = x8 - (W3 + W5) * x7;

    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2);
    x2 = x1 - (W2 + W6) * x2;
    x3 = x1 + (W2 - W6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = Sar(kR2 * (x4 + x5) + 128, 8);
    x4 = Sar(kR2 * (x4 - x5) + 128, 8);

    b[0] = static_cast<int16_t>(Sar(x7 + x1, 8));
    b[1] = static_cast<int16_t>(Sar(x3 + x2, 8));
    b[2] = static_cast<int16_t>(Sar(x0 + x4, 8));
    b[3] = static_cast<int16_t>(Sar(x8 + x6, 8));
    b[4] = static_cast<int16_t>(Sar(x8 - x6, 8));
    b[5] = static_cast<int16_t>(Sar(x0 - x4, 8));
    b[6] = static_cast<int16_t>(Sar(x3 - x2, 8));
    b[7] = static_cast<int16_t>(Sar(x7 - x1, 8));
}

// Column c of the row results; out[k * outStride] receives sample row k.
template <typename Out>
inline void Column(const int16_t* b, Out* out, ptrdiff_t outStride) {
    uint32_t x1 = In(b[8 * 4]) << 8, x2 = In(b[8 * 6]), x3 = In(b[8 * 2]), x4 = In(b[8 * 1]),
             x5 = In(b[8 * 7]), x6 = In(b[8 * 5]), x7 = In(b[8 * 3]);
    if (!(x1 | x2 | x3 | x4 | x5 | x6 | x7)) {
        Out v = static_cast<Out>(ClampSample((b[0] + 32) >> 6));
        for (int i = 0; i < 8; ++i) out[i * outStride] = v;
        return;
    }
    uint32_t x0 = (In(b[0]) << 8) + 8192, x8;

    x8 = W7 * (x4 + x5) + 4;
    x4 = Sar(x8 + (W1 - W7) * x4, 3);
    x5 = Sar(x8 - (W1 + W7) * x5, 3);
    x8 = W3 * (x6 + x7) + 4;
    x6 = Sar(x8 - (W3 - W5) * x6, 3);
    x7 = Sar(x8 - (W3 + W5) * x7, 3);

    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2) + 4;
    x2 = Sar(x1 - (W2 + W6) * x2, 3);
    x3 = Sar(x1 + (W2 - W6) * x3, 3);
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;

    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = Sar(kR2 * (x4 + x5) + 128, 8);
    x4 = Sar(kR2 * (x4 - x5) + 128, 8);

    out[0 * outStride] = static_cast<Out>(Clamp(x7 + x1));
    out[1 * outStride] = static_cast<Out>(Clamp(x3 + x2));
    out[2 * outStride] = static_cast<Out>(Clamp(x0 + x4));
    out[3 * outStride] = static_cast<Out>(Clamp(x8 + x6));
    out[4 * outStride] = static_cast<Out>(Clamp(x8 - x6));
    out[5 * outStride] = static_cast<Out>(Clamp(x0 - x4));
    out[6 * outStride] = static_cast<Out>(Clamp(x3 - x2));
    out[7 * outStride] = static_cast<Out>(Clamp(x7 - x1));
}

}  // namespace

void PrepareClampTable() {
    // Written once and only read afterwards, so selection on one thread never races with
    // a transform on another.
    std::call_once(g_clampOnce, [] {
        for (int v = -512; v < 512; ++v) g_clamp[v + 512] = v < 0 ? 0 : v > 255 ? 255 : v;
    });
}

void PlainTransform(int16_t* block) {
    for (int r = 0; r < 8; ++r) Row(block + 8 * r);
    for (int c = 0; c < 8; ++c) Column(block + c, block + c, 8);
}

void PlainPut(int16_t* block, uint8_t* dst, ptrdiff_t stride) {
    for (int r = 0; r < 8; ++r) Row(block + 8 * r);
    for (int c = 0; c < 8; ++c) Column(block + c, dst + c, stride);
}

}  // namespace idct_detail

void IdctPlain(int16_t* block) {
    idct_detail::PrepareClampTable();
    idct_detail::PlainTransform(block);
}

}  // namespace quorvan
