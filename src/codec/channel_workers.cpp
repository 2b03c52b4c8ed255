// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/channel_workers.h"

#include <algorithm>
#include <system_error>

namespace quorvan {

ChannelWorkers::~ChannelWorkers() {
    Stop();
}

int ChannelWorkers::ThreadsFor(int threads) {
    // The caller's thread reads and takes the results: it keeps a processor of its own.
    if (threads <= 0) threads = int(std::max(2u, std::thread::hardware_concurrency())) - 1;
    return std::clamp(threads, 1, kMaxThreads);
}

bool ChannelWorkers::Start(int threads, size_t slots, Work work) {
    Stop();
    m_work = std::move(work);
    m_slots = std::vector<Slot>(std::max<size_t>(slots, 1));
    m_stopping = false;
    m_stopFlag = false;
    m_threads = ThreadsFor(threads);
    if (m_threads == 1) return true;
    try {
        for (int i = 0; i < m_threads; ++i) m_workers.emplace_back([this, i] { WorkerLoop(i); });
    } catch (const std::system_error&) {
        // Fewer threads than asked: what started works; none, and the caller's thread does.
        m_threads = std::max<int>(1, int(m_workers.size()));
        if (m_workers.empty()) return false;
    }
    return true;
}

void ChannelWorkers::Stop() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
        m_stopFlag = true;
    }
    m_runnable.notify_all();
    for (std::thread& t : m_workers) t.join();
    m_workers.clear();
    m_head = m_count = m_unpublished = 0;
    m_sharedHead = m_sharedCount = 0;
    m_pending = 0;
    m_busyKeys = 0;
    m_idle = 0;
    for (Slot& s : m_slots) {
        s.state = State::Free;
        s.key = -1;
    }
}

void ChannelWorkers::Submit(int key) {
    const size_t index = Next();
    Slot& slot = m_slots[index];
    const bool work = key >= 0 && key < kMaxKeys;
    slot.key = work ? key : -1;
    ++m_count;
    if (m_workers.empty()) {
        if (work) m_work(0, index);
        slot.state = State::Done;
        return;
    }
    if (++m_unpublished >= kBatch) Publish();
}

void ChannelWorkers::Publish() {
    int runnable = 0;
    int idle = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (size_t i = m_count - m_unpublished; i < m_count; ++i) {
            Slot& slot = m_slots[(m_head + i) % m_slots.size()];
            if (slot.key < 0) {
                slot.state = State::Done;
                continue;
            }
            slot.state = State::Pending;
            ++m_pending;
            ++runnable;
        }
        m_unpublished = 0;
        m_sharedHead = m_head;
        m_sharedCount = m_count;
        ++m_generation;
        idle = m_idle;
    }
    // As many sleepers as there may be jobs for; a worker finding none sleeps again.
    for (int i = 0; i < std::min(runnable, idle); ++i) m_runnable.notify_one();
}

size_t ChannelWorkers::Oldest() {
    const size_t index = m_head;
    if (m_workers.empty()) return index;
    if (m_unpublished == m_count) Publish();  // the oldest is still the caller's
    const Slot& slot = m_slots[index];
    if (slot.state.load() == State::Done) return index;
    // Waiting, the caller hands over what it holds: the workers never wait for it.
    if (m_unpublished) Publish();
    std::unique_lock<std::mutex> hold(m_lock);
    // Meanwhile it does a job itself (the head's own, when no worker has begun it yet): on a
    // busy machine a worker may be off its processor, and the caller waiting for it would
    // hold up every result after it.
    while (slot.state.load() != State::Done) {
        const size_t job = Runnable(-1);
        if (job == m_slots.size()) break;
        RunJob(hold, m_threads, job);
    }
    if (slot.state.load() == State::Done) return index;
    hold.unlock();
    if (Spin([&] { return slot.state.load() == State::Done; })) return index;
    hold.lock();
    m_finished.wait(hold, [&] { return slot.state.load() == State::Done; });
    return index;
}

void ChannelWorkers::RunJob(std::unique_lock<std::mutex>& hold, int worker, size_t index) {
    Slot& slot = m_slots[index];
    const int key = slot.key;
    slot.state = State::Running;
    m_busyKeys |= uint64_t{1} << key;
    --m_pending;
    hold.unlock();
    m_work(worker, index);
    hold.lock();
    slot.state = State::Done;
    m_busyKeys &= ~(uint64_t{1} << key);
    ++m_generation;
    m_finished.notify_one();
}

void ChannelWorkers::Release() {
    // Done and not handed over again, a slot is nobody's but the caller's: the workers
    // only look at pending slots.
    m_slots[m_head].key = -1;
    if (m_workers.empty()) m_slots[m_head].state = State::Free;
    m_head = (m_head + 1) % m_slots.size();
    --m_count;
}

template <class Ready>
bool ChannelWorkers::Spin(Ready&& ready) const {
    // Jobs take tens of microseconds: a thread put to sleep for each would spend as long
    // again being woken. A short wait on the spot first.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned i = 1;; ++i) {
        if (ready() || m_stopFlag.load(std::memory_order_relaxed)) return true;
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until) return false;
    }
}

size_t ChannelWorkers::Runnable(int lastKey) const {
    if (m_pending == 0) return m_slots.size();
    // The oldest first: the caller takes the results in order, so a job left behind holds
    // up every one after it. But the key a worker has just done goes on on that worker
    // when its next job is not far behind: its picture is still in that processor's cache.
    size_t first = m_slots.size(), firstAt = 0;
    for (size_t i = 0; i < m_sharedCount; ++i) {
        const size_t index = (m_sharedHead + i) % m_slots.size();
        const Slot& s = m_slots[index];
        if (s.state.load(std::memory_order_relaxed) != State::Pending || (m_busyKeys >> s.key & 1))
            continue;
        if (first == m_slots.size()) {
            first = index;
            firstAt = i;
        }
        if (lastKey < 0 || s.key == lastKey) return index;
        if (i - firstAt >= size_t(m_threads)) break;
    }
    return first;
}

void ChannelWorkers::WorkerLoop(int worker) {
    std::unique_lock<std::mutex> hold(m_lock);
    int lastKey = -1;
    for (;;) {
        size_t index = Runnable(lastKey);
        if (index == m_slots.size() && !m_stopping) {
            const uint64_t seen = m_generation.load();
            hold.unlock();
            Spin([&] { return m_generation.load() != seen; });
            hold.lock();
            index = Runnable(-1);
        }
        if (index == m_slots.size() && !m_stopping) {
            ++m_idle;
            m_runnable.wait(hold, [&] {
                if (m_stopping) return true;
                index = Runnable(-1);
                return index < m_slots.size();
            });
            --m_idle;
        }
        if (m_stopping) return;
        lastKey = m_slots[index].key;
        RunJob(hold, worker, index);
    }
}

}  // namespace quorvan
