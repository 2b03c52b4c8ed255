// SPDX-License-Identifier: GPL-3.0-or-later
// Bulk crossing of failing blocks: a reader that checks the blocks after (or before) a failing
// one many at a time delivers what one that passes them singly delivers, from every kind of
// source, and stops where a block passes, cannot be read, or the recording ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "media/block_format.h"
#include "media/record_reader.h"
#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

using fixtures::AudioUnit;
using fixtures::BuildRecording;
using fixtures::TempFile;
using fixtures::TestUnit;
using fixtures::VideoUnit;

struct Style {
    int format;
    bool swapped;
};
const Style kStyles[] = {{ZK_ZKC, false}, {ZK_ZKC, true}, {ZK_ZK4, false}};

std::vector<TestUnit> SomeUnits(int format, uint32_t seed) {
    const bool oldStyle = UsesOldStyleBlocks(format);
    std::vector<TestUnit> units;
    for (size_t length : {5, 900, 4087, 4089, 12000, 150000, 33000, 6}) {
        units.push_back(VideoUnit(format, static_cast<int>(seed % 4), length,
                                  seed % 3 ? kTypeVideoPredicted : kTypeVideoFull, seed));
        ++seed;
        // Tiny new-style audio units hold no samples and are never delivered.
        units.push_back(oldStyle
                            ? AudioUnit(0, kBlockPayloadSize, seed)
                            : AudioUnit(static_cast<int>(seed % 4), length % 5 ? 700 : 0, seed));
        ++seed;
    }
    return units;
}

// A disk's worth of cases in a few megabytes: recorded stretches, an unused stretch longer
// than one bulk crossing, foreign data with one lone block that passes, unused blocks up to
// the end, and a partial block after them.
struct Disk {
    std::vector<uint8_t> bytes;
    uint64_t wholeBlocks = 0;
    uint64_t secondAt = 0;  // where the second recorded stretch starts
};

Disk MakeDisk(const Style& style) {
    fixtures::RecordingOptions options;
    options.byteSwapped = style.swapped;
    const std::vector<uint8_t> a =
        BuildRecording(style.format, SomeUnits(style.format, 1), options);
    const std::vector<uint8_t> b =
        BuildRecording(style.format, SomeUnits(style.format, 40), options);
    Disk disk;
    auto& out = disk.bytes;
    out = a;
    // Not on a window boundary, and longer than a crossing.
    out.resize(out.size() + CRecordReader::kCrossingBytes + 300 * kBlockSize, 0);
    fixtures::Random random(7);
    const size_t foreign = out.size();
    out.resize(out.size() + 200 * kBlockSize);
    for (size_t i = foreign; i < out.size(); ++i) out[i] = random.Byte();
    // A block that passes among them, with nothing in it.
    std::fill(out.begin() + foreign + 90 * kBlockSize, out.begin() + foreign + 91 * kBlockSize, 0);
    std::copy(a.begin(), a.begin() + kBlockHeaderSize, out.begin() + foreign + 90 * kBlockSize);
    disk.secondAt = out.size();
    out.insert(out.end(), b.begin(), b.end());
    out.resize(out.size() + 40 * kBlockSize, 0);
    disk.wholeBlocks = out.size() / kBlockSize;
    out.resize(out.size() + 700, 0x5A);
    return disk;
}

// Everything a read tells: what it delivered, and the reader's state after it.
struct Delivery {
    TestUnit unit;
    uint64_t position = 0;
    int frameSkip = 0;
    uint16_t channelMask = 0;
    bool timed = false;
    FrameTime time;
    friend bool operator==(const Delivery& a, const Delivery& b) {
        return a.unit == b.unit && a.position == b.position && a.frameSkip == b.frameSkip &&
               a.channelMask == b.channelMask && a.timed == b.timed &&
               (!a.timed || std::memcmp(&a.time, &b.time, sizeof a.time) == 0);
    }
    friend std::ostream& operator<<(std::ostream& os, const Delivery& d) {
        return os << d.unit << " at " << d.position;
    }
};

// The units of reads in one direction from where the reader stands to the end (or the
// start), and where each read that delivered nothing left the reader.
struct Pass {
    std::vector<Delivery> units;
    std::vector<uint64_t> skips;
};

Pass ReadThrough(CRecordReader& reader, bool backwards) {
    Pass pass;
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    for (int i = 0; i < 1 << 20; ++i) {
        const uint64_t before = reader.Position();
        const uint32_t n =
            backwards ? reader.ReadPrevious(buffer.data()) : reader.ReadNext(buffer.data());
        if (n == 0) {
            if (reader.Position() == before) break;
            // Else a block passed, or the end reached where a block reaches past it.
            if (reader.SkippedBlock()) pass.skips.push_back(reader.Position());
            continue;
        }
        Delivery d;
        d.unit = TestUnit{reader.Audio() != 0, reader.Channel(),
                          std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)};
        d.position = reader.Position();
        d.frameSkip = reader.FrameSkip();
        d.channelMask = reader.ChannelMask();
        d.timed = reader.CurrentTime(&d.time) != 0;
        pass.units.push_back(std::move(d));
    }
    return pass;
}

bool Passes(const Disk& disk, const Style& style, uint64_t block) {
    uint8_t header[kBlockHeaderSize];
    std::memcpy(header, disk.bytes.data() + block * kBlockSize, sizeof header);
    if (style.swapped) SwapWordBytes(header, sizeof header);
    if (UsesOldStyleBlocks(style.format)) return ParseOldStyleHeader(header).valid;
    return ParseNewStyleHeader(header, UsesBigEndianBlocks(style.format), false).valid;
}

// Where a bulk crossing may stop: forwards at a block that passes, at the end of the whole
// blocks, or a whole crossing on; backwards above a block that passes, at 0, or a crossing
// down. The blocks passed all fail.
void ExpectCrossingStops(const Disk& disk, const Style& style, const Pass& pass, bool backwards) {
    const uint64_t crossing = CRecordReader::kCrossingBytes / kBlockSize;
    for (uint64_t at : pass.skips) {
        ASSERT_EQ(at % kBlockSize, 0u);
        const uint64_t block = at / kBlockSize;
        bool limit = true;
        if (!backwards) {
            ASSERT_GT(block, 0u);
            EXPECT_FALSE(Passes(disk, style, block - 1)) << block;
            for (uint64_t b = block >= crossing ? block - crossing : 0; b < block; ++b)
                limit = limit && !Passes(disk, style, b) && block >= crossing;
            EXPECT_TRUE(block == disk.wholeBlocks || Passes(disk, style, block) || limit) << block;
        } else {
            ASSERT_LT(block, disk.wholeBlocks);
            EXPECT_FALSE(Passes(disk, style, block)) << block;
            for (uint64_t b = block; b < std::min(block + crossing, disk.wholeBlocks); ++b)
                limit = limit && !Passes(disk, style, b);
            limit = limit && block + crossing <= disk.wholeBlocks;
            EXPECT_TRUE(block == 0 || Passes(disk, style, block - 1) || limit) << block;
        }
    }
}

// A source that holds nothing in view: every read copies.
class CopyingSource final : public RandomAccessSource {
  public:
    explicit CopyingSource(const std::vector<uint8_t>& bytes)
        : m_memory(bytes.data(), bytes.size()) {}
    uint64_t Size() const override { return m_memory.Size(); }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
        return m_memory.ReadAt(offset, buffer, n);
    }

  private:
    MemorySource m_memory;
};

// Blocks that cannot be read, like bad sectors: a read touching one fails.
class BadSectorSource final : public RandomAccessSource {
  public:
    BadSectorSource(const std::vector<uint8_t>& bytes, std::vector<uint64_t> bad)
        : m_memory(bytes.data(), bytes.size()), m_bad(std::move(bad)) {}
    uint64_t Size() const override { return m_memory.Size(); }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
        return Touches(offset, n) ? -1 : m_memory.ReadAt(offset, buffer, n);
    }
    const uint8_t* View(uint64_t offset, size_t n) override {
        return Touches(offset, n) ? nullptr : m_memory.View(offset, n);
    }

  private:
    bool Touches(uint64_t offset, size_t n) const {
        return std::any_of(m_bad.begin(), m_bad.end(), [&](uint64_t b) {
            return offset < (b + 1) * kBlockSize && b * kBlockSize < offset + n;
        });
    }
    MemorySource m_memory;
    std::vector<uint64_t> m_bad;
};

enum class Kind { Memory, Copying, File };

void OpenKind(CRecordReader& reader, Kind kind, const Style& style,
              const std::vector<uint8_t>& bytes, const TempFile& file) {
    reader.SetFormat(style.format);
    if (kind == Kind::File) {
        ASSERT_TRUE(reader.Open(file.path(), style.swapped));
    } else if (kind == Kind::Memory) {
        ASSERT_TRUE(reader.OpenSource(std::make_unique<MemorySource>(bytes.data(), bytes.size()),
                                      style.swapped));
    } else {
        ASSERT_TRUE(reader.OpenSource(std::make_unique<CopyingSource>(bytes), style.swapped));
    }
}

TEST(BulkCrossing, DeliversWhatSingleCrossingDeliversFromEverySource) {
    for (const Style& style : kStyles) {
        const Disk disk = MakeDisk(style);
        TempFile file("bulk-crossing.img", disk.bytes);
        CRecordReader single;
        OpenKind(single, Kind::Memory, style, disk.bytes, file);
        const Pass forward = ReadThrough(single, false);
        single.SeekToEnd();
        const Pass backward = ReadThrough(single, true);
        ASSERT_GT(forward.units.size(), 20u);
        ASSERT_EQ(forward.units.size(), backward.units.size());
        for (Kind kind : {Kind::Memory, Kind::Copying, Kind::File}) {
            SCOPED_TRACE(testing::Message() << "format " << style.format << " swapped "
                                            << style.swapped << " source " << int(kind));
            CRecordReader bulk;
            bulk.SetBulkCrossing(true);
            OpenKind(bulk, kind, style, disk.bytes, file);
            const Pass bulkForward = ReadThrough(bulk, false);
            EXPECT_EQ(bulkForward.units, forward.units);
            EXPECT_LT(bulkForward.skips.size(), forward.skips.size() / 20);
            ExpectCrossingStops(disk, style, bulkForward, false);
            EXPECT_EQ(bulk.Position(), disk.wholeBlocks * kBlockSize);
            bulk.SeekToEnd();
            const Pass bulkBackward = ReadThrough(bulk, true);
            EXPECT_EQ(bulkBackward.units, backward.units);
            ExpectCrossingStops(disk, style, bulkBackward, true);
            EXPECT_EQ(bulk.Position(), 0u);

            // Seeks into, before and after the stretches find the same first picture; one that
            // meets a failing block first fails either way (and leaves the reader beyond it).
            int found = 0;
            std::vector<uint64_t> targets = {5000, 100000, disk.secondAt + 5000,
                                             disk.secondAt + 100000};
            for (uint64_t target = 0; target < disk.bytes.size(); target += 777777)
                targets.push_back(target);
            for (uint64_t target : targets) {
                std::vector<uint8_t> a(kMaxVideoUnit), b(kMaxVideoUnit);
                ASSERT_TRUE(single.SetSeekTarget(target));
                ASSERT_TRUE(bulk.SetSeekTarget(target));
                const uint32_t n = single.SeekRead(a.data());
                ASSERT_EQ(bulk.SeekRead(b.data()), n) << target;
                if (n) EXPECT_EQ(bulk.Position(), single.Position()) << target;
                EXPECT_TRUE(std::equal(a.begin(), a.begin() + n, b.begin())) << target;
                found += n != 0;
            }
            EXPECT_GT(found, 2);
        }
    }
}

TEST(BulkCrossing, TheObserverIsToldOfEveryBlockOnce) {
    struct Seen final : BlockObserver {
        std::vector<std::pair<uint64_t, bool>> blocks;
        void OnBlock(uint64_t blockStart, const BlockHeaderInfo& header) override {
            blocks.emplace_back(blockStart, header.valid);
        }
    };
    for (const Style& style : kStyles) {
        SCOPED_TRACE(testing::Message() << "format " << style.format);
        const Disk disk = MakeDisk(style);
        TempFile unused("unused");
        Seen single, bulk;
        CRecordReader a, b;
        a.SetBlockObserver(&single);
        b.SetBlockObserver(&bulk);
        b.SetBulkCrossing(true);
        OpenKind(a, Kind::Memory, style, disk.bytes, unused);
        OpenKind(b, Kind::Memory, style, disk.bytes, unused);
        ReadThrough(a, false);
        ReadThrough(b, false);
        ASSERT_EQ(single.blocks.size(), disk.wholeBlocks);
        EXPECT_EQ(bulk.blocks, single.blocks);
    }
}

// Unreadable blocks inside an unused stretch, and one just after a failing block: the bulk
// check stops before them, and they are passed and counted as a reader passing blocks singly
// passes and counts them.
TEST(BulkCrossing, UnreadableBlocksInAStretchArePassedSinglyAndCounted) {
    for (const Style& style : kStyles) {
        SCOPED_TRACE(testing::Message()
                     << "format " << style.format << " swapped " << style.swapped);
        const Disk disk = MakeDisk(style);
        // The first unused block, and blocks in the stretch and among the foreign data.
        uint64_t firstUnused = 0;
        while (Passes(disk, style, firstUnused)) ++firstUnused;
        const std::vector<uint64_t> bad = {firstUnused + 1, firstUnused + 700, firstUnused + 701,
                                           firstUnused + 2400};
        CRecordReader single, bulk;
        bulk.SetBulkCrossing(true);
        for (CRecordReader* reader : {&single, &bulk}) {
            reader->SetFormat(style.format);
            ASSERT_TRUE(reader->OpenSource(std::make_unique<BadSectorSource>(disk.bytes, bad),
                                           style.swapped));
        }
        const Pass a = ReadThrough(single, false), b = ReadThrough(bulk, false);
        EXPECT_EQ(b.units, a.units);
        EXPECT_EQ(bulk.UnreadableBlocks(), single.UnreadableBlocks());
        EXPECT_EQ(bulk.UnreadableBlocks(), bad.size());
        for (uint64_t block : bad)
            EXPECT_NE(std::find(b.skips.begin(), b.skips.end(), (block + 1) * kBlockSize),
                      b.skips.end())
                << block;
        single.SeekToEnd();
        bulk.SeekToEnd();
        EXPECT_EQ(ReadThrough(bulk, true).units, ReadThrough(single, true).units);
        EXPECT_EQ(bulk.UnreadableBlocks(), single.UnreadableBlocks());
    }
}

// A new reader crosses singly, and a reset one is new again.
TEST(BulkCrossing, IsOffInANewAndAResetReader) {
    const Style style{ZK_ZKC, false};
    const Disk disk = MakeDisk(style);
    TempFile unused("unused");
    CRecordReader reader;
    OpenKind(reader, Kind::Memory, style, disk.bytes, unused);
    const size_t singly = ReadThrough(reader, false).skips.size();
    reader.SetBulkCrossing(true);
    reader.ResetToNew();
    OpenKind(reader, Kind::Memory, style, disk.bytes, unused);
    EXPECT_EQ(ReadThrough(reader, false).skips.size(), singly);
    EXPECT_GT(singly, CRecordReader::kCrossingBytes / kBlockSize);
}

}  // namespace
}  // namespace quorvan
