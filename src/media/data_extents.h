// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a source holds data, in whole blocks. A sparse disk image's holes read as zero bytes,
// which fail the header check in every style: they are unused, known so without a read. A
// drive, or a file that keeps no record of holes, is data throughout.

#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace quorvan {

struct BlockExtent {
    uint64_t first = 0;
    uint64_t end = 0;  // one past the last block
};

class DataExtents {
  public:
    // Asks the source where its data lies; beyond kMaxExtents pieces the source is taken as
    // data throughout (the map would cost more than it saves).
    static DataExtents Of(RandomAccessSource& source);
    static constexpr size_t kMaxExtents = 65536;

    uint64_t Blocks() const { return m_blocks; }
    bool HasHoles() const { return m_dataBlocks < m_blocks; }
    uint64_t DataBlocks() const { return m_dataBlocks; }
    const std::vector<BlockExtent>& Extents() const { return m_extents; }
    bool InHole(uint64_t block) const;
    // Data blocks in [from, to).
    uint64_t DataBlocksIn(uint64_t from, uint64_t to) const;
    // The block of the index-th data block (index below DataBlocks()).
    uint64_t BlockOfIndex(uint64_t index) const;

  private:
    uint64_t m_blocks = 0;
    uint64_t m_dataBlocks = 0;
    std::vector<BlockExtent> m_extents;
    std::vector<uint64_t> m_before;  // data blocks before each extent
};

// The data blocks of a source one after the other, holes left out, for a search that needs
// only the order of the blocks.
class DataBlocksSource final : public RandomAccessSource {
  public:
    DataBlocksSource(RandomAccessSource& source, const DataExtents& extents)
        : m_source(source), m_extents(extents) {}
    uint64_t Size() const override;
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override;

  private:
    RandomAccessSource& m_source;
    const DataExtents& m_extents;
};

}  // namespace quorvan
