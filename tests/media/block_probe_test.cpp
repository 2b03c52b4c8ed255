// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a file holds a recording: a block that passes its header check and starts a unit
// within the first 4 MiB. Random bytes pass a header check now and then; they never pass
// with a unit starting in the block too.

#include "media/block_probe.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "media/block_format.h"
#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(random());
    return bytes;
}

std::vector<uint8_t> Recording(int videoFormat, bool byteSwapped = false) {
    fixtures::RecordingOptions options;
    options.byteSwapped = byteSwapped;
    return fixtures::BuildRecording(
        videoFormat,
        {fixtures::VideoUnit(videoFormat, 0, 9000), fixtures::VideoUnit(videoFormat, 1, 7000)},
        options);
}

std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

bool Holds(const std::vector<uint8_t>& bytes, int videoFormat, bool byteSwapped = false) {
    MemorySource source(bytes.data(), bytes.size());
    return HoldsRecordingBlock(source, BlockLayout{videoFormat, byteSwapped});
}

TEST(RecordingProbe, RecordingsAndWhatIsNotOne) {
    const size_t limit = kRecordingProbeBytes;
    const std::vector<uint8_t> audioOnly = fixtures::BuildRecording(
        ZK_ZK4, {fixtures::AudioUnit(0, kBlockPayloadSize)}, fixtures::RecordingOptions{});
    const std::vector<uint8_t> whole = Recording(ZK_ZKC);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int videoFormat;
        bool byteSwapped;
        bool holds;
    } cases[] = {
        {"new style", Recording(ZK_ZKC), ZK_ZKC, false, true},
        {"old style", Recording(ZK_ZK4), ZK_ZK4, false, true},
        {"old-style sound alone", audioOnly, ZK_ZK4, false, true},
        {"words swapped as on a drive", Recording(ZK_ZKC, true), ZK_ZKC, true, true},
        {"words swapped, read plain", Recording(ZK_ZKC, true), ZK_ZKC, false, false},
        {"after unused blocks", Joined(RandomBytes(limit - kBlockSize, 7), Recording(ZK_ZKC)),
         ZK_ZKC, false, true},
        {"only after the first 4 MiB", Joined(RandomBytes(limit, 7), Recording(ZK_ZKC)), ZK_ZKC,
         false, false},
        {"random bytes", RandomBytes(6 << 20, 11), ZK_ZKC, false, false},
        {"random bytes, old style", RandomBytes(6 << 20, 12), ZK_ZK4, false, false},
        {"zeros", std::vector<uint8_t>(limit, 0), ZK_ZKC, false, false},
        {"less than a block", std::vector<uint8_t>(whole.begin(), whole.begin() + 4095), ZK_ZKC,
         false, false},
        {"empty", {}, ZK_ZKC, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Holds(c.bytes, c.videoFormat, c.byteSwapped), c.holds) << c.name;
}

// Why a header check alone cannot tell: random bytes the size of a short video hold blocks
// that pass it, in both styles.
TEST(RecordingProbe, RandomBytesPassHeaderChecksByChance) {
    for (const int videoFormat : {ZK_ZKC, ZK_ZK4}) {
        const std::vector<uint8_t> bytes = RandomBytes(6 << 20, 11);
        MemorySource source(bytes.data(), bytes.size());
        BlockProbe probe(source, BlockLayout{videoFormat, false});
        int passed = 0;
        ProbedBlock block;
        for (uint64_t b = 0; b < kRecordingProbeBytes / kBlockSize; ++b)
            passed += probe.Read(b, &block);
        EXPECT_GT(passed, 0) << videoFormat;
        EXPECT_FALSE(HoldsRecordingBlock(source, BlockLayout{videoFormat, false})) << videoFormat;
    }
}

}  // namespace
}  // namespace quorvan
