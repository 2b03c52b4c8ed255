// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/data_extents.h"

#include <algorithm>

#include "media/block_format.h"

namespace quorvan {

DataExtents DataExtents::Of(RandomAccessSource& source) {
    DataExtents map;
    const uint64_t size = source.Size();
    map.m_blocks = size / kBlockSize;
    // Bytes of a partial block at the end of the source are left out of the map.
    const uint64_t end = map.m_blocks * kBlockSize;
    // The fallback treats every block as data, so no block is taken for a hole on doubtful
    // information.
    auto whole = [&] {
        map.m_extents.clear();
        if (map.m_blocks) map.m_extents.push_back({0, map.m_blocks});
    };
    uint64_t at = 0;
    while (at < end) {
        const uint64_t data = source.NextData(at);
        // No more data before the end, so the rest is a hole and gets no extent.
        if (data >= end) break;
        if (data < at) {  // a source that goes back is not to be trusted
            whole();
            break;
        }
        uint64_t hole = source.NextHole(data);
        // An answer that does not move forward, or runs past the end, counts as data up to the
        // end; this also makes every round advance.
        if (hole <= data || hole > end) hole = end;
        // A block partly data is data.
        const uint64_t first = data / kBlockSize;
        // Rounded up, as end is exclusive: data in bytes 5000 to 9000 gives blocks 1 and 2, stored
        // as {1, 3}.
        const uint64_t last = (hole + kBlockSize - 1) / kBlockSize;
        // Two stretches that share a block or touch become one extent. The list stays sorted with
        // a gap between extents, which the binary searches below rely on.
        if (!map.m_extents.empty() && map.m_extents.back().end >= first)
            map.m_extents.back().end = std::max(map.m_extents.back().end, last);
        else
            map.m_extents.push_back({first, std::min(last, map.m_blocks)});
        if (map.m_extents.size() > kMaxExtents) {
            whole();
            break;
        }
        at = hole;
    }
    // m_before[i] is the number of data blocks ahead of extent i: extents {0, 2} and {5, 8} give 0
    // and 2, with 5 in total.
    map.m_before.reserve(map.m_extents.size());
    for (const BlockExtent& e : map.m_extents) {
        map.m_before.push_back(map.m_dataBlocks);
        map.m_dataBlocks += e.end - e.first;
    }
    return map;
}

bool DataExtents::InHole(uint64_t block) const {
    // Finds the first extent ending after the block. With {0, 2} and {5, 8}, block 3 finds the
    // second and lies before it, so it is in a hole.
    const auto it = std::upper_bound(m_extents.begin(), m_extents.end(), block,
                                     [](uint64_t b, const BlockExtent& e) { return b < e.end; });
    return it == m_extents.end() || block < it->first;
}

uint64_t DataExtents::DataBlocksIn(uint64_t from, uint64_t to) const {
    uint64_t count = 0;
    auto it = std::upper_bound(m_extents.begin(), m_extents.end(), from,
                               [](uint64_t b, const BlockExtent& e) { return b < e.end; });
    // Counts from `from` up to but not including `to`, clipping each extent to that range: 1 to 6
    // over {0, 2} and {5, 8} gives 1 + 1 = 2.
    for (; it != m_extents.end() && it->first < to; ++it)
        count += std::min(to, it->end) - std::max(from, it->first);
    return count;
}

uint64_t DataExtents::BlockOfIndex(uint64_t index) const {
    // The index must be below DataBlocks(). The last extent whose m_before is not above it holds
    // the block: with {0, 2} and {5, 8}, index 3 gives 5 + (3 - 2) = 6.
    const auto it = std::upper_bound(m_before.begin(), m_before.end(), index);
    const size_t e = static_cast<size_t>(it - m_before.begin()) - 1;
    return m_extents[e].first + (index - m_before[e]);
}

uint64_t DataBlocksSource::Size() const {
    return m_extents.DataBlocks() * kBlockSize;
}

int64_t DataBlocksSource::ReadAt(uint64_t offset, void* buffer, size_t n) {
    const uint64_t size = Size();
    if (offset >= size) return 0;
    // Clipping to the size keeps every index passed to BlockOfIndex within the map.
    n = static_cast<size_t>(std::min<uint64_t>(n, size - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        const uint64_t at = offset + done;
        const uint64_t within = at % kBlockSize;
        // A piece never crosses a block boundary, because the next data block may lie elsewhere in
        // the source.
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(n - done, kBlockSize - within));
        const uint64_t real = m_extents.BlockOfIndex(at / kBlockSize) * kBlockSize + within;
        const int64_t got = m_source.ReadAt(real, out + done, piece);
        // An error after some bytes were read reports those bytes; -1 is returned only when there
        // are none.
        if (got < 0) return done ? static_cast<int64_t>(done) : -1;
        done += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < piece) break;
    }
    return static_cast<int64_t>(done);
}

}  // namespace quorvan
