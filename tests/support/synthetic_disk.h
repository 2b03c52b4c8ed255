// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A DVR disk of any size whose block headers are made on the fly, for the jump to a time and
// the timeline: the recorder writes in ring order from the write point (the oldest block),
// a fixed number of blocks a second, and the blocks it never wrote are zero bytes, which
// fail their check in every style. Reads are counted.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/frame_model.h"
#include "platform/file.h"

namespace quorvan::fixtures {

struct DiskShape {
    int videoFormat = ZK_ZKC;
    bool byteSwapped = false;
    uint64_t blocks = 0;
    // Blocks written, in ring order from the write point: blocks for a disk written from its
    // start (write point 0) with the rest unused, or all of them for a full, wrapped one.
    uint64_t recorded = 0;
    uint64_t writePoint = 0;
    int64_t startSeconds = 1768471200;  // 2026-01-15 10:00:00 UTC, the oldest block's time
    uint32_t blocksPerSecond = 25;
    std::set<uint64_t> failing;  // recorded blocks whose header fails its check
    // Block ranges [from, to), sorted and apart, that read as zero bytes: never written, or
    // cleared since. Their seconds still pass, so the times on both sides keep the ring's.
    std::vector<std::pair<uint64_t, uint64_t>> unused;
};

// A run of recorded blocks, in block order, whose times rise: a recorded stretch as the
// timeline should find it.
struct RecordedRun {
    uint64_t first = 0;
    uint64_t end = 0;  // one past the last block
};

// What a jump to a time should find, by walking the ring from the oldest block.
struct ExpectedSeek {
    bool found = false;  // false: the time is after the last recorded block
    uint64_t block = 0;
};

class SyntheticDisk final : public RandomAccessSource {
  public:
    explicit SyntheticDisk(DiskShape shape) : m_shape(std::move(shape)) {}
    const DiskShape& Shape() const { return m_shape; }

    uint64_t Size() const override;
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override;

    // Seconds count of a recorded block (failing or not); -1 for one never written.
    int64_t SecondsOf(uint64_t block) const;
    // The time the headers store for those seconds: new style as local time, old style as
    // the UTC fields taken as the recorder's wall clock.
    FrameTime TimeOfSeconds(int64_t seconds) const;
    // The block at ring position r (0 = the oldest).
    uint64_t BlockAt(uint64_t r) const { return (m_shape.writePoint + r) % m_shape.blocks; }
    // First recorded block, in ring order, whose time reaches `seconds` and which passes its
    // check; the oldest such for a time before the first.
    ExpectedSeek Expected(int64_t seconds) const;

    uint64_t Reads() const { return m_reads; }
    void ResetReads() {
        m_reads = 0;
        m_blocksRead.clear();
    }
    // Every block read since the last reset, in order.
    const std::vector<uint64_t>& BlocksRead() const { return m_blocksRead; }
    void KeepBlocksRead(bool on) { m_keepBlocksRead = on; }

    // The recorded stretches in block order, split at the write point.
    std::vector<RecordedRun> RecordedRuns() const;
    bool IsUnused(uint64_t block) const;

    // The disk's bytes, for a file (small disks only).
    std::vector<uint8_t> Bytes();
    // The disk as a sparse file of its size: only the recorded stretches are written, the
    // rest left as holes. False when it cannot be written.
    bool WriteSparseImage(const std::string& path);

  private:
    void MakeHeader(uint64_t block, uint8_t header[8]) const;

    DiskShape m_shape;
    uint64_t m_reads = 0;
    bool m_keepBlocksRead = false;
    std::vector<uint64_t> m_blocksRead;
};

}  // namespace quorvan::fixtures
