// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/start_code_scan.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/cpu_features.h"
#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

using FindFn = size_t (*)(const uint8_t*, size_t, uint8_t);

// The forms this processor can run, the dispatching one last.
std::vector<FindFn> ForwardForms() {
    // SSE2 belongs to the x86-64 baseline, so that form needs no check. The AVX2 form is listed
    // only after the processor reports the feature, since running it elsewhere would fault.
    std::vector<FindFn> forms{FindUnitStartCodePortable, FindUnitStartCodeSse2};
    if (HostCpuFeatures().avx2) forms.push_back(FindUnitStartCodeAvx2);
    forms.push_back(FindUnitStartCode);
    return forms;
}
// These forms return the index of the first zero of the last matching code, not of its type byte,
// so their results are checked against NaiveLast and not Naive.
std::vector<FindFn> BackwardForms() {
    std::vector<FindFn> forms{FindLastUnitStartCodePortable, FindLastUnitStartCodeSse2};
    if (HostCpuFeatures().avx2) forms.push_back(FindLastUnitStartCodeAvx2);
    forms.push_back(FindLastUnitStartCode);
    return forms;
}

// A plain restatement: the first type byte position k >= 3 with 00 00 01 T before it.
size_t Naive(const uint8_t* p, size_t n, uint8_t maxType) {
    // Starting at 3 keeps p[k - 3] inside the block. With n of 3 or less the loop does not run and
    // the result is n, which means not found.
    for (size_t k = 3; k < n; ++k)
        if (p[k - 3] == 0 && p[k - 2] == 0 && p[k - 1] == 1 && p[k] >= 0xF8 && p[k] <= maxType)
            return k;
    return n;
}

size_t NaiveLast(const uint8_t* p, size_t n, uint8_t maxType) {
    // The test before the decrement lets the unsigned index reach 0 without wrapping, and n of 0
    // skips the loop. The bound j + 3 < n comes first in the condition, so no byte past the block
    // is read.
    for (size_t j = n; j-- > 0;)
        if (j + 3 < n && p[j] == 0 && p[j + 1] == 0 && p[j + 2] == 1 && p[j + 3] >= 0xF8 &&
            p[j + 3] <= maxType)
            return j;
    return n;
}

TEST(StartCodeScan, EveryFormAgreesWithTheDefinition) {
    fixtures::Random random(99);
    std::vector<uint8_t> buffer(4200);
    for (int round = 0; round < 4000; ++round) {
        // Byte mixes from start-code-dense to picture-like.
        const uint32_t zeros = random.Below(60), ones = random.Below(30), types = random.Below(30);
        for (uint8_t& b : buffer) {
            // With zeros 40, ones 20 and types 10, draws 0-39 give 00, 40-59 give 01, 60-69 a byte
            // from F6 up, and the rest a random byte. The types start below F8 and run past both
            // limits, so near misses turn up as well.
            const uint32_t r = random.Below(100);
            b = r < zeros                  ? 0
                : r < zeros + ones         ? 1
                : r < zeros + ones + types ? static_cast<uint8_t>(0xF6 + random.Below(10))
                                           : random.Byte();
        }
        // Moving the start changes how the data lies against the vector width. The length is then
        // drawn from what is left after the offset.
        const size_t offset = random.Below(40);
        const size_t n = random.Below(static_cast<uint32_t>(buffer.size() - offset));
        const uint8_t maxType = random.Below(2) ? 0xF9 : 0xFD;
        const uint8_t* p = buffer.data() + offset;
        const size_t expected = Naive(p, n, maxType);
        for (FindFn find : ForwardForms()) ASSERT_EQ(find(p, n, maxType), expected) << round;
        const size_t last = NaiveLast(p, n, maxType);
        for (FindFn find : BackwardForms()) ASSERT_EQ(find(p, n, maxType), last) << round;
    }
}

TEST(StartCodeScan, PlacedCodesAndNearMisses) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t maxType;
        // The index of the type byte, or the size of bytes when no code counts.
        size_t expected;
    };
    const Case cases[] = {
        {{0, 0, 1, 0xF8}, 0xFD, 3},
        {{0, 0, 1}, 0xFD, 3},        // too short for a type byte
        {{0, 0, 1, 0xFA}, 0xF9, 4},  // audio codes do not count in the old style
        {{0, 0, 1, 0xFE, 0, 0, 1, 0xFD}, 0xFD, 7},
        {{0, 0, 0, 1, 0xF7, 0, 0, 1, 0xF9}, 0xFD, 8},
        {{1, 0, 1, 0xF8, 0, 0, 2, 0xF8}, 0xFD, 8},
    };
    for (const Case& c : cases) {
        for (FindFn find : ForwardForms()) {
            EXPECT_EQ(find(c.bytes.data(), c.bytes.size(), c.maxType), c.expected);
        }
        // Backwards: the first byte of the last code, or n.
        const size_t last = c.expected == c.bytes.size()
                                ? c.bytes.size()
                                : NaiveLast(c.bytes.data(), c.bytes.size(), c.maxType);
        for (FindFn find : BackwardForms()) {
            EXPECT_EQ(find(c.bytes.data(), c.bytes.size(), c.maxType), last);
        }
    }
    // A code at every position of a long span, for the vector loop and its tail.
    for (size_t at = 0; at + 4 <= 200; ++at) {
        // The filler 77 can be no part of a start code, so the four bytes placed below form the
        // only one.
        std::vector<uint8_t> bytes(200, 0x77);
        bytes[at] = 0;
        bytes[at + 1] = 0;
        bytes[at + 2] = 1;
        bytes[at + 3] = 0xFC;
        for (FindFn find : ForwardForms()) {
            EXPECT_EQ(find(bytes.data(), bytes.size(), 0xFD), at + 3);
            // FC lies above F9, so the same code must go unseen under the lower limit.
            EXPECT_EQ(find(bytes.data(), bytes.size(), 0xF9), bytes.size());
        }
        for (FindFn find : BackwardForms()) {
            EXPECT_EQ(find(bytes.data(), bytes.size(), 0xFD), at);
            EXPECT_EQ(find(bytes.data(), bytes.size(), 0xF9), bytes.size());
        }
    }
}

}  // namespace
}  // namespace quorvan
