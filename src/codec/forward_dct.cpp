// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/forward_dct.h"

#include <cmath>
#include <numbers>

namespace quorvan {

namespace {

// c[u][x] = k(u) / 2 * cos((2x + 1) u pi / 16) for x 0-3, k(0) = 1 / sqrt(2). The other
// half of each basis row mirrors it (even u) or mirrors it negated (odd u), so each
// output needs four products of folded inputs.
struct DctBasis {
    double c[8][4];
    DctBasis() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 4; ++x)
                c[u][x] = (u == 0 ? std::numbers::sqrt2 / 4 : 0.5) *
                          std::cos((2 * x + 1) * u * std::numbers::pi / 16);
    }
};

const DctBasis& Basis() {
    static const DctBasis basis;
    return basis;
}

// One 8-point DCT from in[0], in[step], ... to out[0], out[step], ...
inline void Dct8(const double* in, double* out, int step, const DctBasis& b) {
    double sum[4], diff[4];
    for (int x = 0; x < 4; ++x) {
        sum[x] = in[x * step] + in[(7 - x) * step];
        diff[x] = in[x * step] - in[(7 - x) * step];
    }
    for (int u = 0; u < 8; u += 2)
        out[u * step] =
            b.c[u][0] * sum[0] + b.c[u][1] * sum[1] + b.c[u][2] * sum[2] + b.c[u][3] * sum[3];
    for (int u = 1; u < 8; u += 2)
        out[u * step] =
            b.c[u][0] * diff[0] + b.c[u][1] * diff[1] + b.c[u][2] * diff[2] + b.c[u][3] * diff[3];
}

}  // namespace

void ForwardDct8x8(const uint8_t* src, ptrdiff_t stride, double out[64]) {
    const DctBasis& b = Basis();
    double samples[64], rows[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) samples[8 * y + x] = src[y * stride + x];
    // Rows (horizontal frequencies), then columns (vertical ones).
    for (int y = 0; y < 8; ++y) Dct8(samples + 8 * y, rows + 8 * y, 1, b);
    for (int u = 0; u < 8; ++u) Dct8(rows + u, out + u, 8, b);
}

}  // namespace quorvan
