// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The IEEE 1180-1990 accuracy procedure for the inverse DCTs, shared by the accuracy
// benchmark (which prints the figures) and the tests (which hold them to the limits).
// Header-only; nothing here is part of the decoder.
//
// Per condition (L, H, sign), for each of n blocks:
//   1. 64 random samples in -L..H from the procedure's generator, times the sign
//      (seed 1 per condition, so the sign-reversed run negates the same blocks);
//   2. forward DCT in double precision, rounded, clipped to -2048..2047;
//   3. reference inverse DCT in double precision, rounded, clipped to -256..255;
//   4. the tested inverse DCT on the same coefficients, clipped to -256..255;
//   5. per-sample error statistics.
//
// Our transforms give samples 0-255 (the plain design clamps there, the AP-922 put path
// saturates there), while the procedure compares residuals in -256..255. Adding 8 * k to
// coefficient 0 shifts every output of both designs by exactly k: the row pass turns it
// into an exact 64 * k on row 0, the column pass into k. So each block is run three
// times, shifted by 0, +128 and +256, and each sample is read from the run where its
// reference value lands in 64..191, or at the window edge that is the procedure's own
// clip (-256 in the +256 run, 255 in the unshifted one). Every sample of -256..255 is
// measured and no error is hidden by the 0-255 window. Two self-checks come with it:
// runs that disagree where both hold a sample strictly inside 0-255 are counted, and for
// AP-922 the signed output of the transform (no put) is measured as well.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "codec/dct_reference.h"
#include "codec/idct.h"

namespace quorvan::ieee1180 {

// The procedure's generator: a 32-bit linear congruential sequence; samples in -L..H.
class Random {
  public:
    explicit Random(uint32_t seed = 1) : m_x(seed) {}
    int Next(int L, int H) {
        m_x = m_x * 1103515245u + 12345u;  // wraps in 32 bits
        const int32_t i = static_cast<int32_t>(m_x & 0x7FFFFFFEu);
        double x = static_cast<double>(i) / static_cast<double>(0x7FFFFFFF);
        x *= L + H + 1;
        return static_cast<int>(x) - L;
    }

  private:
    uint32_t m_x;
};

// Limits of the procedure.
inline constexpr int kPeak = 1;
inline constexpr double kPixelMse = 0.06, kOverallMse = 0.02, kPixelMe = 0.015, kOverallMe = 0.0015;

struct Stats {
    int64_t sum[64] = {}, sumSq[64] = {};
    int peak = 0;
    int64_t blocks = 0;

    void Add(const int* tested, const int* reference) {
        for (int i = 0; i < 64; ++i) {
            const int e = tested[i] - reference[i];
            sum[i] += e;
            sumSq[i] += e * e;
            peak = std::max(peak, std::abs(e));
        }
        ++blocks;
    }
    double WorstPixelMse() const {
        double m = 0;
        for (int i = 0; i < 64; ++i) m = std::max(m, double(sumSq[i]) / blocks);
        return m;
    }
    double OverallMse() const {
        double s = 0;
        for (int i = 0; i < 64; ++i) s += double(sumSq[i]);
        return s / (64.0 * blocks);
    }
    // The signed per-sample mean of largest magnitude.
    double WorstPixelMe() const {
        double m = 0;
        for (int i = 0; i < 64; ++i) {
            const double me = double(sum[i]) / blocks;
            if (std::fabs(me) > std::fabs(m)) m = me;
        }
        return m;
    }
    double OverallMe() const {
        double s = 0;
        for (int i = 0; i < 64; ++i) s += double(sum[i]);
        return s / (64.0 * blocks);
    }
    bool PeakOk() const { return peak <= kPeak; }
    bool PixelMseOk() const { return WorstPixelMse() <= kPixelMse; }
    bool OverallMseOk() const { return OverallMse() <= kOverallMse; }
    bool PixelMeOk() const { return std::fabs(WorstPixelMe()) <= kPixelMe; }
    bool OverallMeOk() const { return std::fabs(OverallMe()) <= kOverallMe; }
    bool Pass() const {
        return PeakOk() && PixelMseOk() && OverallMseOk() && PixelMeOk() && OverallMeOk();
    }
    bool operator==(const Stats&) const = default;
};

struct Condition {
    int L, H, sign;
};

struct Result {
    Stats shifted;    // through the three shifted put runs
    Stats signedOut;  // AP-922 only: the transform's own signed output, clipped
    int64_t disagreements = 0;
    bool signedMatches = true;  // AP-922: both readings give the same samples
};

namespace detail {
struct alignas(16) Block {
    int16_t c[64];
};
inline int RoundClip(double v, int lo, int hi) {
    return std::clamp(static_cast<int>(std::floor(v + 0.5)), lo, hi);
}
}  // namespace detail

inline Result Measure(const IdctRoutine& r, const Condition& c, int blocks = 10000) {
    using detail::Block;
    using detail::RoundClip;
    constexpr int kShift[3] = {0, 128, 256};
    Result res;
    Random rng(1);
    for (int n = 0; n < blocks; ++n) {
        double f[64], F[64], rounded[64], back[64];
        for (int i = 0; i < 64; ++i) f[i] = c.sign * rng.Next(c.L, c.H);
        ReferenceFdct(f, F);
        Block coefficients;
        for (int i = 0; i < 64; ++i) {
            coefficients.c[i] = static_cast<int16_t>(RoundClip(F[i], -2048, 2047));
            rounded[i] = coefficients.c[i];
        }
        ReferenceIdct(rounded, back);
        int reference[64];
        for (int i = 0; i < 64; ++i) reference[i] = RoundClip(back[i], -256, 255);

        int out[3][64];
        for (int s = 0; s < 3; ++s) {
            Block b = coefficients;
            b.c[0] = static_cast<int16_t>(b.c[0] + 8 * kShift[s]);
            uint8_t put[64];
            r.transformPut(b.c, put, 8);
            for (int i = 0; i < 64; ++i) out[s][i] = put[i];
        }
        int tested[64];
        for (int i = 0; i < 64; ++i) {
            const int s = reference[i] < -64 ? 2 : reference[i] < 64 ? 1 : 0;
            tested[i] = out[s][i] - kShift[s];
            for (int a = 0; a < 3; ++a)
                for (int b = a + 1; b < 3; ++b) {
                    const bool inside =
                        out[a][i] > 0 && out[a][i] < 255 && out[b][i] > 0 && out[b][i] < 255;
                    if (inside && out[a][i] - kShift[a] != out[b][i] - kShift[b])
                        ++res.disagreements;
                }
        }
        res.shifted.Add(tested, reference);

        if (r.kind != IdctKind::Plain) {
            Block b = coefficients;
            r.transform(b.c);
            int s[64];
            for (int i = 0; i < 64; ++i) {
                s[i] = std::clamp<int>(b.c[i], -256, 255);
                if (s[i] != tested[i]) res.signedMatches = false;
            }
            res.signedOut.Add(s, reference);
        }
    }
    return res;
}

// The procedure's conditions: three ranges, each with both signs.
inline constexpr Condition kConditions[6] = {{256, 255, 1}, {256, 255, -1}, {5, 5, 1},
                                             {5, 5, -1},    {300, 300, 1},  {300, 300, -1}};

}  // namespace quorvan::ieee1180
