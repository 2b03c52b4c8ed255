// SPDX-License-Identifier: GPL-3.0-or-later
// IEEE 1180-1990 accuracy procedure for both inverse DCT designs (plain Chen-Wang and
// AP-922), plus the all-zero-input check. Prints the figures against the limits; see
// codec/idct_accuracy.h for the procedure and how 0-255 outputs are measured over the
// procedure's -256..255.

#include "codec/idct_accuracy.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/idct.h"

namespace quorvan {
namespace {

const char* Mark(bool ok) {
    return ok ? "ok" : "FAIL";
}

// Three runs on cleared blocks: two through transformPut and one through transform. The first put
// run alone could miss a small negative error, because samples stop at 0 and a result of -1 would
// also read 0. The second run lifts the output to mid-range, where an error in either direction
// shows.
bool ZeroInZeroOut(const IdctRoutine& r) {
    struct alignas(16) Block {
        int16_t c[64] = {};
    };
    uint8_t put[64];
    Block b;
    r.transformPut(b.c, put, 8);
    bool ok = std::all_of(put, put + 64, [](uint8_t v) { return v == 0; });
    // The block is built afresh before each run, so nothing an earlier transform left in it can
    // count as input.
    b = Block{};
    // A block with only coefficient 0 set gives every sample an eighth of it: 1024 / 8 = 128.
    b.c[0] = 8 * 128;  // the +128 run of the procedure: zero output reads 128
    r.transformPut(b.c, put, 8);
    ok = ok && std::all_of(put, put + 64, [](uint8_t v) { return v == 128; });
    b = Block{};
    // transform works in place, so its signed output is read back from the same 64 values.
    r.transform(b.c);
    return ok && std::all_of(b.c, b.c + 64, [](int16_t v) { return v == 0; });
}

}  // namespace
}  // namespace quorvan

int main() {
    using namespace quorvan;
    using namespace quorvan::ieee1180;
    constexpr int kBlocks = 10000;
    // Only these two are held to the limits directly; the SIMD forms are compared with ap922
    // further down.
    const IdctRoutine* designs[] = {IdctByName("plain"), IdctByName("ap922")};

    std::printf(
        "IEEE 1180-1990 procedure, %d blocks per condition, generator seeded with 1 per "
        "condition\n",
        kBlocks);
    std::printf(
        "Our outputs are samples 0-255, the procedure's are -256..255: every block runs "
        "three times with\ncoefficient 0 raised by 8 * (0, 128, 256), which shifts the "
        "outputs by exactly that much, and each\nsample is read from the run where its "
        "reference lands in 64..191 or at the procedure's own clip.\n");
    std::printf(
        "Limits: peak <= 1, worst pixel mse <= 0.06, overall mse <= 0.02, worst pixel "
        "|me| <= 0.015, overall |me| <= 0.0015\n\n");
    std::printf("%-6s %-10s %-4s | %-7s | %-11s | %-11s | %-12s | %-13s | %s\n", "design", "range",
                "sign", "peak", "pixel mse", "overall mse", "pixel me", "overall me", "result");

    // Gathers the limit checks and the SIMD comparison. The figures kept in notes are printed for
    // the reader and do not change the exit status.
    bool allPass = true;
    std::vector<std::string> notes;
    for (const IdctRoutine* d : designs) {
        int64_t disagreements = 0;
        // Both flags cover all conditions of one design, so a single mismatch turns its note to
        // NO. They are updated and printed only for designs that are not Plain.
        bool signedMatches = true, signedSame = true;
        for (const Condition& c : kConditions) {
            const Result r = Measure(*d, c, kBlocks);
            const Stats& s = r.shifted;
            allPass = allPass && s.Pass();
            char range[32];
            // L is a magnitude and the minus sign comes from the format: L = 256 and H = 255 print
            // as -256..255.
            std::snprintf(range, sizeof range, "-%d..%d", c.L, c.H);
            std::printf(
                "%-6s %-10s %-4s | %d %-5s | %.4f %-4s | %.4f %-4s | %+.4f %-4s | %+.5f %-4s | "
                "%s\n",
                d->name, range, c.sign > 0 ? "+" : "-", s.peak, Mark(s.PeakOk()), s.WorstPixelMse(),
                Mark(s.PixelMseOk()), s.OverallMse(), Mark(s.OverallMseOk()), s.WorstPixelMe(),
                Mark(s.PixelMeOk()), s.OverallMe(), Mark(s.OverallMeOk()),
                s.Pass() ? "pass" : "FAIL");
            disagreements += r.disagreements;
            if (d->kind != IdctKind::Plain) {
                signedMatches = signedMatches && r.signedMatches;
                signedSame = signedSame && r.signedOut == r.shifted;
            }
        }
        char note[256];
        if (d->kind == IdctKind::Plain) {
            std::snprintf(note, sizeof note,
                          "%s: shifted runs disagreeing on a sample inside 0-255: %lld", d->name,
                          static_cast<long long>(disagreements));
        } else {
            std::snprintf(note, sizeof note,
                          "%s: the signed transform output gives the same samples: %s, the same "
                          "figures: %s; shifted runs disagreeing: %lld",
                          d->name, signedMatches ? "yes" : "NO", signedSame ? "yes" : "NO",
                          static_cast<long long>(disagreements));
        }
        notes.push_back(note);
    }

    std::printf("\nSelf-checks of the shifted reading:\n");
    for (const std::string& n : notes) std::printf("  %s\n", n.c_str());

    // The SIMD forms of AP-922 must give the very same figures.
    const IdctRoutine* portable = IdctByName("ap922");
    for (const IdctRoutine* r : AvailableIdcts()) {
        if (r->kind != IdctKind::Sse2 && r->kind != IdctKind::Avx2) continue;
        bool same = true;
        // Exact equality is a fair test because the generator is reseeded for each condition, so
        // both routines see the same blocks. After the first mismatch the short circuit skips the
        // remaining measurements.
        for (const Condition& c : kConditions)
            same =
                same && Measure(*portable, c, kBlocks).shifted == Measure(*r, c, kBlocks).shifted;
        allPass = allPass && same;
        std::printf("  %s: same figures as ap922: %s\n", r->name, same ? "yes" : "NO");
    }

    std::printf("\nAll-zero input gives all-zero output:");
    bool zeroOk = true;
    for (const IdctRoutine* r : AvailableIdcts()) {
        // Called before the && below, so every routine is run and gets its own answer even after
        // one has failed.
        const bool ok = ZeroInZeroOut(*r);
        zeroOk = zeroOk && ok;
        std::printf(" %s %s", r->name, ok ? "yes" : "NO");
    }
    std::printf("\n\nOverall: %s\n",
                allPass && zeroOk ? "within the IEEE 1180 limits" : "OUTSIDE the limits");
    // The exit status repeats the verdict for scripts: 0 only when the limits, the SIMD comparison
    // and the zero check all hold.
    return allPass && zeroOk ? 0 : 1;
}
