// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file's reads counted in blocks, its holes passed on: how far the jump to a time and the
// timeline read into a disk.

#include <cstddef>
#include <cstdint>

#include "media/block_format.h"
#include "platform/file.h"

namespace quorvan::fixtures {

class CountingSource final : public RandomAccessSource {
  public:
    explicit CountingSource(RandomAccessSource& inner) : m_inner(inner) {}
    uint64_t Size() const override { return m_inner.Size(); }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
        if (n) m_reads += (offset + n - 1) / kBlockSize - offset / kBlockSize + 1;
        return m_inner.ReadAt(offset, buffer, n);
    }
    uint64_t NextData(uint64_t offset) override { return m_inner.NextData(offset); }
    uint64_t NextHole(uint64_t offset) override { return m_inner.NextHole(offset); }
    uint64_t Reads() const { return m_reads; }
    void ResetReads() { m_reads = 0; }

  private:
    RandomAccessSource& m_inner;
    uint64_t m_reads = 0;
};

}  // namespace quorvan::fixtures
