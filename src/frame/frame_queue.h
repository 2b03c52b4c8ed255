// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frame queues between the network client's receive thread and the engine's live loop:
// a fixed pool of buffers circulating between a free and a filled list. Bytes are copied
// in and out under the lock, so no buffer is shared across threads.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/frame_model.h"
#include "platform/event.h"

namespace quorvan {

// What producer and consumer hand over: a data area, its size, the bytes in use and the
// unit's attributes.
struct FrameUnit {
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;
    FrameInfo info;
};

// Where the live loop takes units from.
class FrameSource {
  public:
    virtual ~FrameSource() = default;
    // Signalled while at least one unit is waiting.
    virtual Event& DataEvent() = 0;
    // Copies the oldest unit into `unit` (data, length, info); 1, or 0 when none waits.
    virtual int Get(FrameUnit& unit) = 0;
};

// Where the producer puts units: takes a copy of one complete unit. The result (0 when the
// unit was dropped, e.g. a full queue) need not be looked at: reception never waits.
class FrameSink {
  public:
    virtual ~FrameSink() = default;
    virtual int Put(const uint8_t* data, uint32_t length, const FrameInfo& info) = 0;
};

constexpr uint32_t kFrameQueueBuffers = 16;
constexpr uint32_t kVideoQueueBufferSize = kMaxVideoUnit;      // 131072
constexpr uint32_t kAudioQueueBufferSize = kNetworkAudioUnit;  // 4096

class CFrameQueue final : public FrameSource, public FrameSink {
  public:
    explicit CFrameQueue(std::string name = "Default");
    ~CFrameQueue() override;
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    // Adds count buffers of max(size, 16) bytes to the free list, all memory the queue will
    // ever use. 0 when memory runs out; the buffers made until then stay in the pool.
    int Allocate(uint32_t size, uint32_t count);

    // Copies a unit in. 0 when no buffer is free (the newest unit is the one dropped) or
    // the unit is longer than a buffer; the queue is unchanged then.
    int Put(const uint8_t* data, uint32_t length, const FrameInfo& info) override;
    int Put(const FrameUnit& unit) { return Put(unit.data, unit.length, unit.info); }

    // A unit longer than unit.capacity cannot be copied out: it is taken off the queue and
    // dropped, unit.length is 0 and the result 0.
    int Get(FrameUnit& unit) override;
    Event& DataEvent() override { return m_dataEvent; }
    // Signalled while at least one buffer is free.
    Event& RoomEvent() { return m_roomEvent; }

    const std::string& Name() const { return m_name; }
    uint32_t Total() const;
    uint32_t FilledCount() const;
    uint32_t FreeCount() const;
    uint32_t BufferSize() const;  // capacity of the last allocated buffers

  private:
    struct FrameBuffer {
        std::unique_ptr<uint8_t[]> data;
        uint32_t capacity = 0;
        uint32_t length = 0;
        FrameInfo info;
    };
    // A FIFO of pool indices; its storage is sized to the pool, so pushes never allocate.
    struct IndexRing {
        std::vector<uint32_t> entries;
        uint32_t head = 0;
        uint32_t count = 0;
        bool Empty() const { return count == 0; }
        uint32_t Front() const { return entries[head]; }
        void PopFront() {
            head = (head + 1) % entries.size();
            --count;
        }
        void PushBack(uint32_t index) {
            entries[(head + count) % entries.size()] = index;
            ++count;
        }
        void Grow(size_t size);  // keeps the order
    };

    std::string m_name;
    mutable std::mutex m_lock;
    Event m_dataEvent;  // set and reset only under m_lock
    Event m_roomEvent;
    std::vector<FrameBuffer> m_pool;
    IndexRing m_filled;
    IndexRing m_free;
    uint32_t m_bufferSize = 0;
};

}  // namespace quorvan
