// SPDX-License-Identifier: GPL-3.0-or-later
// Boundary search: the SSE2 form against the portable one, and both against a direct check.

#include "net/boundary_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quorvan {
namespace {

size_t Direct(const std::vector<uint8_t>& p, size_t from) {
    for (size_t k = from; k < p.size(); ++k)
        if (p[k - 3] == 0 && p[k - 2] == 0 && p[k - 1] == 1 && p[k] >= 0xF0) return k;
    return p.size();
}

std::vector<FindBoundaryFn> Forms() {
    std::vector<FindBoundaryFn> forms{FindBoundaryPortable};
#if defined(__x86_64__)
    forms.push_back(FindBoundarySse2);
#endif
    return forms;
}

TEST(BoundaryScan, TypesF0ToFFOnlyAndNothingPastTheEnd) {
    for (FindBoundaryFn find : Forms()) {
        for (int type = 0; type < 256; ++type) {
            std::vector<uint8_t> p(64, 0x55);
            p[40] = 0, p[41] = 0, p[42] = 1, p[43] = static_cast<uint8_t>(type);
            EXPECT_EQ(find(p.data(), p.size(), 3), type >= 0xF0 ? 43u : 64u) << type;
            EXPECT_EQ(find(p.data(), 43, 3), 43u);  // the type byte lies beyond the block
            EXPECT_EQ(find(p.data(), p.size(), 44), 64u);
        }
    }
}

// Random blocks dense in 00, 01 and Fx bytes, every start offset and length near the edges of
// the 32-byte steps.
TEST(BoundaryScan, FormsAgreeWithTheDirectCheck) {
    std::mt19937 rng(7);
    const uint8_t alphabet[] = {0x00, 0x00, 0x00, 0x01, 0x01, 0xF0, 0xF8, 0xFE, 0xFF, 0xEF, 0x37};
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> p(3 + rng() % 200);
        for (uint8_t& b : p) b = alphabet[rng() % sizeof alphabet];
        for (size_t from = 3; from <= p.size(); from += 1 + rng() % 5) {
            const size_t want = Direct(p, from);
            for (FindBoundaryFn find : Forms())
                ASSERT_EQ(find(p.data(), p.size(), from), want) << round << " from " << from;
        }
    }
}

}  // namespace
}  // namespace quorvan
