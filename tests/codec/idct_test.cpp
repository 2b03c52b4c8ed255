// SPDX-License-Identifier: GPL-3.0-or-later
// Inverse DCTs: known sample values, agreement with the exact transform, agreement of the
// AP-922 forms with each other, the put path, the plain design's clamp, and selection.

#include "codec/idct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/dct_reference.h"
#include "codec/idct_accuracy.h"
#include "codec/idct_internal.h"
#include "platform/cpu_features.h"

namespace quorvan {
namespace {

struct alignas(16) Block {
    int16_t c[64] = {};
};

using Samples = std::array<int, 64>;

Samples Put(const IdctRoutine& r, const Block& in) {
    Block b = in;
    uint8_t out[64];
    r.transformPut(b.c, out, 8);
    Samples s;
    for (int i = 0; i < 64; ++i) s[i] = out[i];
    return s;
}

Samples Transformed(const IdctRoutine& r, const Block& in) {
    Block b = in;
    r.transform(b.c);
    Samples s;
    for (int i = 0; i < 64; ++i) s[i] = b.c[i];
    return s;
}

// The exact inverse DCT, rounded; clamped to 0-255 unless asked not to.
Samples Exact(const Block& in, bool clamp = true) {
    double f[64], out[64];
    for (int i = 0; i < 64; ++i) f[i] = in.c[i];
    ReferenceIdct(f, out);
    Samples s;
    for (int i = 0; i < 64; ++i) {
        int v = static_cast<int>(std::floor(out[i] + 0.5));
        s[i] = clamp ? std::clamp(v, 0, 255) : v;
    }
    return s;
}

int MaxDifference(const Samples& a, const Samples& b) {
    int m = 0;
    for (int i = 0; i < 64; ++i) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

bool IsAp922(const IdctRoutine& r) {
    return r.kind != IdctKind::Plain;
}

// --- Block generators (fixed seeds; mt19937's output is the same everywhere) ---

int Uniform(std::mt19937& rng, int lo, int hi) {
    return lo + static_cast<int>(rng() % static_cast<uint32_t>(hi - lo + 1));
}

Block DenseBlock(std::mt19937& rng) {
    Block b;
    for (int16_t& v : b.c) v = static_cast<int16_t>(Uniform(rng, -2048, 2047));
    return b;
}

// Like a decoded block: a DC value and a few AC terms, mostly at low frequencies.
Block SparseBlock(std::mt19937& rng) {
    Block b;
    b.c[0] = static_cast<int16_t>(8 * Uniform(rng, 0, 255));
    const int n = Uniform(rng, 0, 6);
    for (int i = 0; i < n; ++i) {
        const int pos = Uniform(rng, 1, 63) * Uniform(rng, 1, 63) / 63;  // favours the start
        b.c[std::max(pos, 1)] =
            static_cast<int16_t>(Uniform(rng, -2048, 2047) / Uniform(rng, 1, 16));
    }
    return b;
}

Block ExtremeBlock(std::mt19937& rng) {
    Block b;
    for (int16_t& v : b.c) v = (rng() & 1) ? 2047 : -2048;
    return b;
}

// A picture-like 8x8 area (a gradient, maybe an edge, some noise) coded the way the
// decoder reconstructs it: DC as mean * 8, AC levels times quantiser * weight / 4.
Block NaturalBlock(std::mt19937& rng) {
    auto unit = [&] { return (rng() >> 8) / double(1 << 24); };
    const double base = 16 + 220 * unit(), gx = 16 * (unit() - 0.5), gy = 16 * (unit() - 0.5);
    const double ex = 8 * unit(), ey = 8 * unit(), angle = 6.2832 * unit();
    const double step = unit() < 0.5 ? 120 * (unit() - 0.5) : 0, noise = 4 * unit();
    double f[64], F[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double v = base + gx * (x - 3.5) + gy * (y - 3.5) + 2 * noise * (unit() - 0.5);
            if ((x - ex) * std::cos(angle) + (y - ey) * std::sin(angle) > 0) v += step;
            f[8 * y + x] = std::clamp(std::round(v), 0.0, 255.0);
        }
    ReferenceFdct(f, F);
    const int q = Uniform(rng, 1, 14);
    Block b;
    QuantiseLikeTheDecoder(F, q, b.c);
    return b;
}

// --- Every form ---

class IdctForm : public testing::TestWithParam<const IdctRoutine*> {
  protected:
    const IdctRoutine& R() const { return *GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Available, IdctForm,
                         testing::ValuesIn(AvailableIdcts().begin(), AvailableIdcts().end()),
                         [](const testing::TestParamInfo<const IdctRoutine*>& info) {
                             return std::string(info.param->name);
                         });

TEST_P(IdctForm, DcOnlyBlockGivesItsMean) {
    // Coefficient 0 is 8 times the mean; 0 is the all-zero block, 800 gives 100.
    for (int d = 0; d <= 255; ++d) {
        Block b;
        b.c[0] = static_cast<int16_t>(8 * d);
        Samples want;
        want.fill(d);
        EXPECT_EQ(Put(R(), b), want) << "d=" << d;
        EXPECT_EQ(Transformed(R(), b), want) << "d=" << d;
    }
}

TEST_P(IdctForm, DcOnlyBlockRoundsItsMean) {
    // Any coefficient 0, also off the multiples of 8: the exact result is dc / 8 rounded,
    // which the plain design gives everywhere. In AP-922 the rounders of rows 1 and 2 leave
    // a 1 in rows 1 and 2 of the column input, on top of the 32 that row 0's rounder adds
    // to 8 * dc; the column pass then gives (X0 + 2) >> 6 in sample row 0, (X0 - 1) >> 6 in
    // sample rows 3 and 4 and X0 >> 6 elsewhere. So only the ties (dc / 8 = n + 1/2) come
    // out as n, in sample rows 3 and 4.
    for (int dc = 0; dc <= 2047; ++dc) {
        Block b;
        b.c[0] = static_cast<int16_t>(dc);
        const int rounded = std::min((dc + 4) / 8, 255);
        const Samples s = Put(R(), b);
        for (int i = 0; i < 64; ++i) {
            const int row = i / 8;
            const bool tie = IsAp922(R()) && dc % 8 == 4 && (row == 3 || row == 4);
            ASSERT_EQ(s[i], tie ? dc / 8 : rounded) << "dc=" << dc << " sample " << i;
        }
    }
}

TEST_P(IdctForm, MeetsIeee1180Limits) {
    for (const ieee1180::Condition& c : ieee1180::kConditions) {
        SCOPED_TRACE(testing::Message() << "range -" << c.L << ".." << c.H << " sign " << c.sign);
        const ieee1180::Result r = ieee1180::Measure(R(), c);
        const ieee1180::Stats& s = r.shifted;
        EXPECT_EQ(s.peak, 1);  // 0 would mean the comparison is broken
        EXPECT_LE(s.WorstPixelMse(), ieee1180::kPixelMse);
        EXPECT_LE(s.OverallMse(), ieee1180::kOverallMse);
        EXPECT_LE(std::fabs(s.WorstPixelMe()), ieee1180::kPixelMe);
        EXPECT_LE(std::fabs(s.OverallMe()), ieee1180::kOverallMe);
        // The shifted runs read the very samples the design computes.
        EXPECT_EQ(r.disagreements, 0);
        if (IsAp922(R())) {
            EXPECT_TRUE(r.signedMatches);
        }
    }
}

struct KnownCase {
    const char* what;
    int index, value;  // besides coefficient 0
    int dc;
    bool alongRows, alongColumns;  // the values run left to right / top to bottom
    bool everyLine;                // on all eight rows or columns, else the first only
    std::array<int, 8> values;
};

TEST_P(IdctForm, KnownSampleValues) {
    const KnownCase cases[] = {
        {"horizontal cosine", 1, 50, 800, true, false, true, {109, 107, 105, 102, 98, 95, 93, 91}},
        {"vertical cosine", 8, 50, 800, false, true, true, {109, 107, 105, 102, 98, 95, 93, 91}},
        {"diagonal", 9, -100, 1024, true, true, false, {104, 108, 114, 123, 133, 142, 148, 152}},
    };
    for (const KnownCase& c : cases) {
        SCOPED_TRACE(c.what);
        Block b;
        b.c[0] = static_cast<int16_t>(c.dc);
        b.c[c.index] = static_cast<int16_t>(c.value);
        const Samples s = Put(R(), b);
        const int lines = c.everyLine ? 8 : 1;
        for (int line = 0; line < lines; ++line)
            for (int i = 0; i < 8; ++i) {
                if (c.alongRows) {
                    EXPECT_EQ(s[8 * line + i], c.values[i]) << "row " << line;
                }
                if (c.alongColumns) {
                    EXPECT_EQ(s[8 * i + line], c.values[i]) << "column " << line;
                }
            }
        EXPECT_LE(MaxDifference(s, Exact(b)), 1);
    }
}

TEST_P(IdctForm, PutIsTransformSaturatedToBytes) {
    std::mt19937 rng(20240611);
    constexpr ptrdiff_t kStride = 21;  // odd, so rows land unaligned
    uint8_t frame[8 * kStride + 16];
    for (int n = 0; n < 20000; ++n) {
        const int kind = n % 3;
        const Block b = kind == 0   ? DenseBlock(rng)
                        : kind == 1 ? SparseBlock(rng)
                                    : ExtremeBlock(rng);
        const Samples t = Transformed(R(), b);
        std::memset(frame, 0xA5, sizeof frame);
        Block work = b;
        R().transformPut(work.c, frame + 3, kStride);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                if (!IsAp922(R())) {
                    ASSERT_TRUE(t[8 * y + x] >= 0 && t[8 * y + x] <= 255);
                }
                ASSERT_EQ(frame[3 + y * kStride + x], std::clamp(t[8 * y + x], 0, 255))
                    << "block " << n << " y=" << y << " x=" << x;
            }
        // Nothing outside the 8x8 area is touched.
        for (ptrdiff_t i = 0; i < static_cast<ptrdiff_t>(sizeof frame); ++i) {
            const ptrdiff_t rel = i - 3;
            const bool inside = rel >= 0 && rel / kStride < 8 && rel % kStride < 8;
            if (!inside) {
                ASSERT_EQ(frame[i], 0xA5) << "byte " << i;
            }
        }
    }
}

TEST_P(IdctForm, NaturalBlocksWithinOneOfExactTransform) {
    std::mt19937 rng(7);
    int worst = 0, offByOne = 0;
    constexpr int kBlocks = 5000;
    for (int n = 0; n < kBlocks; ++n) {
        const Block b = NaturalBlock(rng);
        const Samples got = Put(R(), b), want = Exact(b);
        worst = std::max(worst, MaxDifference(got, want));
        for (int i = 0; i < 64; ++i) offByOne += got[i] != want[i];
    }
    EXPECT_LE(worst, 1);
    // Both designs round well: only a few samples in a hundred are off at all.
    EXPECT_LT(offByOne, kBlocks * 64 * 3 / 100);
}

TEST_P(IdctForm, LargeSamplesClampToTheByteRange) {
    // Only column 0 is coded: the rows take their shortcut and stay well inside 16 bits,
    // while the column results reach about +-1900, far beyond the plain design's
    // -512..511 clamping table.
    struct Case {
        const char* what;
        int dc, ac;
        int topSample;
    } cases[] = {{"bright", 2047, 2047, 255}, {"dark", 0, -2048, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block b;
        b.c[0] = static_cast<int16_t>(c.dc);
        for (int k = 8; k < 64; k += 8) b.c[k] = static_cast<int16_t>(c.ac);
        ASSERT_GT(std::abs(Exact(b, false)[0] - 128), 1500);
        const Samples s = Put(R(), b);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(s[x], c.topSample);
        // The plain design's 32-bit column pass is exact here. AP-922's 16-bit column
        // pass has room for about +-511 and saturates on the way, which also bends the
        // samples that share a butterfly with the big ones; natural pictures never get
        // there.
        if (!IsAp922(R())) {
            EXPECT_LE(MaxDifference(s, Exact(b)), 1);
        }
    }
}

TEST_P(IdctForm, ExtremeBlocksStayInRange) {
    // Coefficients all at +-2048 overflow the intermediate stages; the result is noise,
    // but it is bytes, and (under the sanitizers) nothing is read out of bounds.
    std::mt19937 rng(99);
    for (int n = 0; n < 2000; ++n) {
        const Samples s = Put(R(), ExtremeBlock(rng));
        for (int v : s) ASSERT_TRUE(v >= 0 && v <= 255);
    }
}

TEST_P(IdctForm, SignedResultsOnlyFromAp922) {
    // The right half of this block is dark below zero. The plain design clamps there;
    // AP-922 keeps the signed values for the put to saturate.
    Block b;
    b.c[0] = 0;
    b.c[1] = 400;
    const Samples t = Transformed(R(), b);
    if (IsAp922(R())) {
        EXPECT_LE(MaxDifference(t, Exact(b, false)), 1);
        EXPECT_LT(*std::min_element(t.begin(), t.end()), -50);
    } else {
        EXPECT_EQ(MaxDifference(t, Exact(b, true)), 0);
        EXPECT_EQ(*std::min_element(t.begin(), t.end()), 0);
    }
}

// --- The AP-922 forms against each other ---

TEST(IdctAp922, SimdFormsGiveTheSameBlocksAsThePortableForm) {
    const IdctRoutine* portable = IdctByName("ap922");
    ASSERT_NE(portable, nullptr);
    std::vector<const IdctRoutine*> simd;
    for (const IdctRoutine* r : AvailableIdcts())
        if (r->kind == IdctKind::Sse2 || r->kind == IdctKind::Avx2) simd.push_back(r);
    if (simd.empty()) GTEST_SKIP() << "no SIMD form on this processor";

    std::mt19937 rng(1180);
    for (int n = 0; n < 120000; ++n) {
        Block b;
        switch (n % 4) {
            case 0:
                b = DenseBlock(rng);
                break;
            case 1:
                b = SparseBlock(rng);
                break;
            case 2:
                b = ExtremeBlock(rng);
                break;
            default:  // any 16-bit values: the forms share the saturation points too
                for (int16_t& v : b.c) v = static_cast<int16_t>(rng());
        }
        const Samples want = Transformed(*portable, b), wantPut = Put(*portable, b);
        for (const IdctRoutine* r : simd) {
            ASSERT_EQ(Transformed(*r, b), want) << r->name << " block " << n;
            ASSERT_EQ(Put(*r, b), wantPut) << r->name << " block " << n;
        }
    }
}

TEST(IdctConstants, FollowFromTheirDefinitions) {
    using namespace idct_detail;
    const double pi = std::acos(-1.0);
    auto s = [&](int m) { return m == 4 ? 1.0 : std::sqrt(2.0) * std::cos(m * pi / 16); };
    // Chen-Wang: 2048 * sqrt(2) * cos(k pi / 16) and 128 * sqrt(2).
    const uint32_t w[8] = {0, kW1, kW2, kW3, 0, kW5, kW6, kW7};
    for (int k : {1, 2, 3, 5, 6, 7})
        EXPECT_EQ(w[k], std::lround(2048 * std::sqrt(2.0) * std::cos(k * pi / 16))) << k;
    EXPECT_EQ(kR2, std::lround(128 * std::sqrt(2.0)));
    // AP-922 rows: 16384 * Sg * Sm, the group's scale Sg being S1, S2, S3 for rows 1/7,
    // 2/6, 3/5 and 1 for rows 0/4.
    const int order[7] = {4, 2, 6, 1, 3, 5, 7};  // c4 c2 c6 c1 c3 c5 c7
    const int groupScale[4] = {4, 1, 2, 3};
    for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(kAp922Groups[g][i], std::lround(16384 * s(groupScale[g]) * s(order[i])))
                << "group " << g << " constant " << i;
    const int rowScale[8] = {4, 1, 2, 3, 4, 3, 2, 1};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(groupScale[kAp922GroupOfRow[r]], rowScale[r]) << r;
    // The rounders have no closed form; they are pinned as the design gives them.
    const int32_t rounders[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(kAp922Rounders[r], rounders[r]) << r;
    // Columns: tangents in 1/65536, the third less one, and cos(pi/4) in 1/32768.
    EXPECT_EQ(kAp922T1, std::lround(std::tan(pi / 16) * 65536));
    EXPECT_EQ(kAp922T2, std::lround(std::tan(2 * pi / 16) * 65536));
    EXPECT_EQ(kAp922T3, std::lround(std::tan(3 * pi / 16) * 65536 - 65536));
    EXPECT_EQ(kAp922C4, std::lround(std::cos(pi / 4) * 32768));
}

TEST(IdctDesigns, PlainAndAp922DifferRarelyAndByOneAtMost) {
    const IdctRoutine* plain = IdctByName("plain");
    const IdctRoutine* ap922 = IdctByName("ap922");
    ASSERT_TRUE(plain && ap922);
    std::mt19937 rng(2003);
    int worst = 0, differing = 0;
    constexpr int kBlocks = 5000;
    for (int n = 0; n < kBlocks; ++n) {
        const Block b = NaturalBlock(rng);
        const Samples p = Put(*plain, b), a = Put(*ap922, b);
        worst = std::max(worst, MaxDifference(p, a));
        for (int i = 0; i < 64; ++i) differing += p[i] != a[i];
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(differing, 0);  // different designs: not bit-identical
    EXPECT_LT(differing, kBlocks * 64 * 3 / 100);
}

TEST(IdctKernels, PublicKernelsMatchTheRoutines) {
    std::mt19937 rng(5);
    for (int n = 0; n < 1000; ++n) {
        const Block b = n % 2 ? SparseBlock(rng) : DenseBlock(rng);
        Block p = b, a = b;
        IdctPlain(p.c);
        IdctAp922(a.c);
        Samples ps, as;
        for (int i = 0; i < 64; ++i) ps[i] = p.c[i], as[i] = a.c[i];
        EXPECT_EQ(ps, Transformed(*IdctByName("plain"), b));
        EXPECT_EQ(as, Transformed(*IdctByName("ap922"), b));
    }
}

// --- Selection ---

class IdctSelection : public testing::Test {
  protected:
    // Leaves a QUORVAN_IDCT given to the whole test run in place for the other tests.
    void SetUp() override {
        if (const char* v = std::getenv("QUORVAN_IDCT")) m_saved = v, m_hadValue = true;
        unsetenv("QUORVAN_IDCT");
        SetIdctOverride(nullptr);
    }
    void TearDown() override {
        SetIdctOverride(nullptr);
        if (m_hadValue) {
            setenv("QUORVAN_IDCT", m_saved.c_str(), 1);
        } else {
            unsetenv("QUORVAN_IDCT");
        }
    }

    // What the processor alone picks: AP-922 in its fastest form wherever the MMX, SSE or
    // SSE2 decode routine would run, else plain.
    static std::string AutomaticName() {
        const CpuFeatures& f = HostCpuFeatures();
        if (!((f.cmov && f.sse2) || (f.cmov && f.sse) || f.mmx)) return "plain";
        return f.avx2 ? "avx2" : f.sse2 ? "sse2" : "ap922";
    }
    static bool IsAutomatic(const IdctRoutine& r) { return r.name == AutomaticName(); }

  private:
    std::string m_saved;
    bool m_hadValue = false;
};

TEST_F(IdctSelection, ProcessorFeaturesChooseWithoutOverride) {
    const IdctRoutine& r = SelectIdct();
    EXPECT_TRUE(IsAutomatic(r)) << r.name;
    EXPECT_EQ(&r, &SelectIdct());
}

TEST_F(IdctSelection, OverrideNamesAnyAvailableRoutine) {
    for (const IdctRoutine* r : AvailableIdcts()) {
        EXPECT_TRUE(SetIdctOverride(r->name));
        EXPECT_EQ(&SelectIdct(), r);
        EXPECT_EQ(IdctByName(r->name), r);
    }
    EXPECT_TRUE(SetIdctOverride(""));
    EXPECT_TRUE(IsAutomatic(SelectIdct()));
}

TEST_F(IdctSelection, UnknownOrUnavailableNamesFallBackToAutomatic) {
    std::vector<const char*> bad = {"bogus", "SSE2", "mmx", "sse2 "};
    const CpuFeatures& f = HostCpuFeatures();
    if (!f.sse2) bad.push_back("sse2");
    if (!f.avx2) bad.push_back("avx2");
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SetIdctOverride("plain"));
        EXPECT_FALSE(SetIdctOverride(name));
        EXPECT_TRUE(IsAutomatic(SelectIdct())) << SelectIdct().name;
        EXPECT_EQ(IdctByName(name), nullptr);
    }
    EXPECT_EQ(IdctByName(nullptr), nullptr);
}

TEST_F(IdctSelection, EnvironmentChoosesUnlessOverridden) {
    setenv("QUORVAN_IDCT", "plain", 1);
    EXPECT_EQ(SelectIdct().kind, IdctKind::Plain);
    setenv("QUORVAN_IDCT", "ap922", 1);
    EXPECT_EQ(SelectIdct().kind, IdctKind::Ap922);
    ASSERT_TRUE(SetIdctOverride("plain"));
    EXPECT_EQ(SelectIdct().kind, IdctKind::Plain);
    SetIdctOverride(nullptr);
    setenv("QUORVAN_IDCT", "nonsense", 1);
    EXPECT_TRUE(IsAutomatic(SelectIdct())) << SelectIdct().name;
}

TEST_F(IdctSelection, SelectedPlainRoutineClampsThroughItsTable) {
    // Selection prepares the clamping table; with it missing every sample would be 0.
    ASSERT_TRUE(SetIdctOverride("plain"));
    const IdctRoutine& r = SelectIdct();
    Block b;
    b.c[0] = 800;
    b.c[1] = 50;
    const Samples s = Put(r, b);
    EXPECT_EQ(s[0], 109);
    EXPECT_EQ(s[7], 91);
}

}  // namespace
}  // namespace quorvan
