// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recording source whose every read takes a while, as a slow or busy disk's does, and
// which notes the threads it is read on: what the window must never wait for.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/file.h"

namespace quorvan::fixtures {

class SlowSource final : public RandomAccessSource {
  public:
    // What the sources made for one test share: reads and their threads.
    struct Log {
        std::atomic<int> reads{0};
        std::atomic<int> started{0};
        std::mutex lock;
        std::set<std::thread::id> threads;
        bool ReadOn(std::thread::id thread) {
            std::lock_guard<std::mutex> hold(lock);
            return threads.count(thread) != 0;
        }
    };

    // Reads of fewer than slowBytes bytes go at full speed.
    SlowSource(std::unique_ptr<RandomAccessSource> inner, std::chrono::milliseconds delay,
               std::shared_ptr<Log> log, size_t slowBytes = 0)
        : m_inner(std::move(inner)),
          m_delay(delay),
          m_log(std::move(log)),
          m_slowBytes(slowBytes) {}
    uint64_t Size() const override { return m_inner->Size(); }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
        if (n < m_slowBytes) return m_inner->ReadAt(offset, buffer, n);
        {
            std::lock_guard<std::mutex> hold(m_log->lock);
            m_log->threads.insert(std::this_thread::get_id());
        }
        ++m_log->started;
        std::this_thread::sleep_for(m_delay);
        const int64_t got = m_inner->ReadAt(offset, buffer, n);
        ++m_log->reads;
        return got;
    }

  private:
    std::unique_ptr<RandomAccessSource> m_inner;
    std::chrono::milliseconds m_delay;
    std::shared_ptr<Log> m_log;
    size_t m_slowBytes;
};

}  // namespace quorvan::fixtures
