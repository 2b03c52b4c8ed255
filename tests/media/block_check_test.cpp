// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/block_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "media/block_format.h"
#include "platform/cpu_features.h"
#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

using FindFn = size_t (*)(const uint8_t*, size_t, HeaderCheck);

struct Forms {
    FindFn first, last;
};

// The forms this processor can run, the dispatching one last.
std::vector<Forms> AllForms() {
    std::vector<Forms> forms{{FirstPassingBlockPortable, LastPassingBlockPortable}};
    if (HostCpuFeatures().avx2) forms.push_back({FirstPassingBlockAvx2, LastPassingBlockAvx2});
    forms.push_back({FirstPassingBlock, LastPassingBlock});
    return forms;
}

struct Layout {
    int format;
    bool swapped;
};
const Layout kLayouts[] = {
    {ZK_ZKC, false}, {ZK_ZKC, true}, {ZK_ZKN, false}, {ZK_ZK4, false}, {ZK_ZK4, true}};

// The reader's verdict: the header parsed the way it parses it, which for the new style is
// the checksum step by step.
bool ParserPasses(const uint8_t* block, const Layout& layout) {
    uint8_t header[kBlockHeaderSize];
    std::memcpy(header, block, sizeof header);
    if (layout.swapped) SwapWordBytes(header, sizeof header);
    if (UsesOldStyleBlocks(layout.format)) return ParseOldStyleHeader(header).valid;
    const bool valid = HeaderChecksum(header) == header[7];
    EXPECT_EQ(ParseNewStyleHeader(header, UsesBigEndianBlocks(layout.format), false).valid, valid);
    return valid;
}

// A header of the kind that sits on disks: zero (unused), random (foreign data), one the
// writer made, or one of those with a byte changed; stored as the layout stores it.
void MakeHeader(fixtures::Random& random, const Layout& layout, uint8_t* block) {
    uint8_t header[kBlockHeaderSize] = {};
    const uint32_t kind = random.Below(4);
    if (kind == 1) {
        for (uint8_t& b : header) b = random.Byte();
    } else if (kind >= 2) {
        if (UsesOldStyleBlocks(layout.format)) {
            struct tm fields {};
            fields.tm_year = 100 + static_cast<int>(random.Below(27));
            fields.tm_mon = static_cast<int>(random.Below(12));
            fields.tm_mday = 1 + static_cast<int>(random.Below(31));
            fields.tm_hour = static_cast<int>(random.Below(60));  // 24-59 pass too
            fields.tm_min = static_cast<int>(random.Below(60));
            fields.tm_sec = static_cast<int>(random.Below(60));
            MakeOldStyleHeader(header, &fields, static_cast<uint8_t>(random.Below(128)),
                               random.Below(2) != 0);
        } else {
            MakeNewStyleHeader(header, 1268670208 + random.Below(1u << 30),
                               static_cast<uint16_t>(random.Below(65536)),
                               static_cast<uint8_t>(random.Below(128)),
                               UsesBigEndianBlocks(layout.format));
        }
        if (kind == 3) header[random.Below(8)] ^= static_cast<uint8_t>(1u << random.Below(8));
    }
    if (layout.swapped) SwapWordBytes(header, sizeof header);
    std::memcpy(block, header, sizeof header);
}

TEST(BlockCheck, EveryFormFindsTheBlocksTheParsersAccept) {
    fixtures::Random random(24);
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(testing::Message()
                     << "format " << layout.format << " swapped " << layout.swapped);
        const HeaderCheck check = HeaderCheckFor(layout.format, layout.swapped);
        std::vector<uint8_t> blocks(200 * kBlockSize);
        for (int round = 0; round < 300; ++round) {
            const size_t count = random.Below(200);
            // From every block passing to almost none, around the 32-block groups.
            const uint32_t zeroShare = random.Below(101);
            for (size_t i = 0; i < count; ++i) {
                uint8_t* block = blocks.data() + i * kBlockSize;
                block[kBlockHeaderSize] = random.Byte();  // payload: never looked at
                if (random.Below(100) < zeroShare)
                    std::memset(block, 0, kBlockHeaderSize);
                else
                    MakeHeader(random, layout, block);
            }
            size_t first = count, last = count;
            for (size_t i = 0; i < count; ++i) {
                const bool passes = ParserPasses(blocks.data() + i * kBlockSize, layout);
                ASSERT_EQ(HeaderPasses(blocks.data() + i * kBlockSize, check), passes) << i;
                if (passes) {
                    if (first == count) first = i;
                    last = i;
                }
            }
            for (const Forms& form : AllForms()) {
                ASSERT_EQ(form.first(blocks.data(), count, check), first) << count;
                ASSERT_EQ(form.last(blocks.data(), count, check), last) << count;
            }
        }
    }
}

// One passing block among zero blocks, at every place of a run that is not a whole number
// of groups: the vector forms must find it in a group, in the rest, and at both ends.
TEST(BlockCheck, OnePassingBlockIsFoundWhereverItLies) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(testing::Message() << "format " << layout.format);
        const HeaderCheck check = HeaderCheckFor(layout.format, layout.swapped);
        uint8_t header[kBlockHeaderSize];
        if (UsesOldStyleBlocks(layout.format)) {
            struct tm fields {};
            fields.tm_year = 110;
            fields.tm_mday = 15;
            MakeOldStyleHeader(header, &fields, 1, false);
        } else {
            MakeNewStyleHeader(header, 1268670208, 1, 1, UsesBigEndianBlocks(layout.format));
        }
        if (layout.swapped) SwapWordBytes(header, sizeof header);
        constexpr size_t kCount = 3 * 32 + 7;
        std::vector<uint8_t> blocks(kCount * kBlockSize, 0);
        for (const Forms& form : AllForms()) {
            EXPECT_EQ(form.first(blocks.data(), kCount, check), kCount);
            EXPECT_EQ(form.last(blocks.data(), kCount, check), kCount);
            EXPECT_EQ(form.first(blocks.data(), 0, check), 0u);
            EXPECT_EQ(form.last(blocks.data(), 0, check), 0u);
        }
        for (size_t at = 0; at < kCount; ++at) {
            std::memcpy(blocks.data() + at * kBlockSize, header, sizeof header);
            for (const Forms& form : AllForms()) {
                ASSERT_EQ(form.first(blocks.data(), kCount, check), at);
                ASSERT_EQ(form.last(blocks.data(), kCount, check), at);
            }
            std::memset(blocks.data() + at * kBlockSize, 0, sizeof header);
        }
    }
}

}  // namespace
}  // namespace quorvan
