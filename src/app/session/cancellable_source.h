// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A source whose reads fail once its work is cancelled, so that a bisection, a probe loop or
// a copy over a slow disk runs out at once instead of reading on.

#include <atomic>
#include <memory>

#include "platform/file.h"

namespace quorvan {

class CancellableSource final : public RandomAccessSource {
  public:
    // The flag must outlive the source.
    CancellableSource(std::unique_ptr<RandomAccessSource> inner, const std::atomic<bool>& cancel)
        : m_inner(std::move(inner)), m_cancel(cancel) {}
    uint64_t Size() const override { return m_inner->Size(); }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
        return m_cancel.load() ? -1 : m_inner->ReadAt(offset, buffer, n);
    }
    const uint8_t* View(uint64_t offset, size_t n) override {
        return m_cancel.load() ? nullptr : m_inner->View(offset, n);
    }
    // Holes are the file system's answer, not a read: they pass through so that a search over
    // a sparse disk image skips them here too.
    uint64_t NextData(uint64_t offset) override { return m_inner->NextData(offset); }
    uint64_t NextHole(uint64_t offset) override { return m_inner->NextHole(offset); }

  private:
    std::unique_ptr<RandomAccessSource> m_inner;
    const std::atomic<bool>& m_cancel;
};

}  // namespace quorvan
