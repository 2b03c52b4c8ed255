// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/frame_queue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorvan {

// Moves units from a producer to a consumer through a fixed pool of buffers, named by their pool
// index in two rings. Allocate fills the free ring; Put takes its front index, copies a unit in
// and appends the index to the filled ring; Get copies out the oldest and gives the index back.
// Between calls an index sits in exactly one ring. One mutex guards the pool, both rings and both
// events, so an event agrees with its ring whenever the lock is free.
void CFrameQueue::IndexRing::Grow(size_t size) {
    std::vector<uint32_t> next(size);
    // Unwraps the ring: with 4 entries, head 3 and count 2, slots 3 and 0 move to 0 and 1. On the
    // first call entries is empty, but count is 0 too, so the modulo is not reached.
    for (uint32_t i = 0; i < count; ++i) next[i] = entries[(head + i) % entries.size()];
    entries = std::move(next);
    head = 0;
}

CFrameQueue::CFrameQueue(std::string name) : m_name(std::move(name)) {}

CFrameQueue::~CFrameQueue() = default;

int CFrameQueue::Allocate(uint32_t size, uint32_t count) {
    const uint32_t capacity = std::max<uint32_t>(size, 16);
    std::lock_guard lock(m_lock);
    int result = 1;
    uint32_t made = 0;
    try {
        const size_t total = m_pool.size() + count;
        m_pool.reserve(total);
        m_filled.Grow(total);
        m_free.Grow(total);
        for (uint32_t i = 0; i < count; ++i) {
            FrameBuffer buffer;
            buffer.data.reset(new (std::nothrow) uint8_t[capacity]);
            if (!buffer.data) {
                result = 0;
                break;
            }
            buffer.capacity = capacity;
            m_pool.push_back(std::move(buffer));
            m_free.PushBack(static_cast<uint32_t>(m_pool.size() - 1));
            ++made;
        }
    } catch (const std::bad_alloc&) {
        result = 0;  // the rings are resized before any buffer joins, so they still fit
    }
    if (made > 0) m_bufferSize = capacity;
    if (!m_free.Empty()) m_roomEvent.Set();
    return result;
}

int CFrameQueue::Put(const uint8_t* data, uint32_t length, const FrameInfo& info) {
    if (!data && length > 0) return 0;
    std::lock_guard lock(m_lock);
    if (m_free.Empty()) return 0;
    // Leaving it at the front of the free list is the same as putting it back.
    FrameBuffer& buffer = m_pool[m_free.Front()];
    // Only the front buffer is tried, even when Allocate calls with different sizes have mixed the
    // pool.
    if (buffer.capacity < length) return 0;
    const uint32_t index = m_free.Front();
    m_free.PopFront();
    if (length > 0) std::memcpy(buffer.data.get(), data, length);
    buffer.length = length;
    buffer.info = info;
    m_filled.PushBack(index);
    m_dataEvent.Set();
    if (m_free.Empty()) m_roomEvent.Reset();
    return 1;
}

// A result of 0 has two meanings: an empty queue leaves the unit untouched, while a unit that does
// not fit sets length to 0.
int CFrameQueue::Get(FrameUnit& unit) {
    std::lock_guard lock(m_lock);
    if (m_filled.Empty()) return 0;
    const uint32_t index = m_filled.Front();
    m_filled.PopFront();
    // Done under the same lock as the pop, so a concurrent Put cannot have its signal wiped.
    if (m_filled.Empty()) m_dataEvent.Reset();
    FrameBuffer& buffer = m_pool[index];
    int result = 1;
    if (buffer.length > unit.capacity || (!unit.data && buffer.length > 0)) {
        unit.length = 0;
        result = 0;
    } else {
        if (buffer.length > 0) std::memcpy(unit.data, buffer.data.get(), buffer.length);
        unit.length = buffer.length;
        unit.info = buffer.info;
    }
    buffer.length = 0;
    // Reached after a drop as well, otherwise the pool would lose a buffer each time.
    m_free.PushBack(index);
    m_roomEvent.Set();
    return result;
}

uint32_t CFrameQueue::Total() const {
    std::lock_guard lock(m_lock);
    return static_cast<uint32_t>(m_pool.size());
}

uint32_t CFrameQueue::FilledCount() const {
    std::lock_guard lock(m_lock);
    return m_filled.count;
}

uint32_t CFrameQueue::FreeCount() const {
    std::lock_guard lock(m_lock);
    return m_free.count;
}

uint32_t CFrameQueue::BufferSize() const {
    std::lock_guard lock(m_lock);
    return m_bufferSize;
}

}  // namespace quorvan
