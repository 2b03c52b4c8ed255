// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 8x8 DCT pair in double precision, straight from its definition: the yardstick the
// integer inverse transforms are measured against in tests and benchmarks.
//
//   F(v,u) = C(u) C(v) / 4 * sum f(y,x) cos((2x+1) u pi / 16) cos((2y+1) v pi / 16)
//   f(y,x) = sum C(u) C(v) / 4 * F(v,u) cos((2x+1) u pi / 16) cos((2y+1) v pi / 16)
//
// with C(0) = 1/sqrt(2), else 1; so F(0,0) is 8 times the mean. Arrays are 64 values in
// natural order (8 * row + column).

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "codec/intra_tables.h"

namespace quorvan {

namespace dct_reference_detail {
// basis[k][n] = C(k) / 2 * cos((2n+1) k pi / 16)
struct Basis {
    double m[8][8];
    Basis() {
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                m[k][n] = (k == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * n + 1) * k * pi / 16);
    }
};
inline const Basis& TheBasis() {
    static const Basis b;
    return b;
}
}  // namespace dct_reference_detail

inline void ReferenceFdct(const double* in, double* out) {
    const auto& b = dct_reference_detail::TheBasis().m;
    double t[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += b[u][x] * in[8 * y + x];
            t[8 * y + u] = s;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += b[v][y] * t[8 * y + u];
            out[8 * v + u] = s;
        }
}

inline void ReferenceIdct(const double* in, double* out) {
    const auto& b = dct_reference_detail::TheBasis().m;
    double t[64];
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int u = 0; u < 8; ++u) s += b[u][x] * in[8 * v + u];
            t[8 * v + x] = s;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (int v = 0; v < 8; ++v) s += b[v][y] * t[8 * v + x];
            out[8 * y + x] = s;
        }
}

// The coefficients an intra picture at quantiser q carries for F (from ReferenceFdct), as the
// decoder reconstructs them: DC as mean * 8, AC levels (at most 255) times quantiser * weight
// / 4, saturated to -2048..2047.
inline void QuantiseLikeTheDecoder(const double* F, int q, int16_t* out) {
    out[0] = static_cast<int16_t>(8 * std::clamp(static_cast<int>(std::lround(F[0] / 8)), 0, 255));
    for (int k = 1; k < 64; ++k) {
        const long level =
            std::min(std::lround(std::fabs(F[k]) * 4 / (q * kIntraWeights[k])), 255L);
        const long m = (level * q * kIntraWeights[k]) >> 2;
        out[k] = static_cast<int16_t>(F[k] < 0 ? -std::min(m, 2048L) : std::min(m, 2047L));
    }
}

}  // namespace quorvan
