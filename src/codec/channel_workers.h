// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Work on the pictures of several channels at once. A picture that codes only its changes
// builds on the previous picture of its own channel and of no other, so the channels are
// independent: jobs of one key run one after another in the order given, jobs of different
// keys on whichever worker is free, and the results are taken back in the order given.
//
// One thread fills and takes back (the caller's), the workers only run jobs. A job's data
// lives in the caller's arrays, indexed by the slot; what the caller wrote before Submit is
// seen by the job, and what the job wrote is seen by the caller once Oldest returns its slot.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvan {

class ChannelWorkers {
  public:
    // Runs job `slot` as worker `worker`, 0 to Workers() - 1: one per thread, for what each
    // thread owns, such as its decoder. The threads are 0 to Threads() - 1; with threads
    // started, the caller's thread is Threads() too, doing jobs while it waits in Oldest.
    using Work = std::function<void(int worker, size_t slot)>;
    static constexpr int kMaxKeys = 64;
    static constexpr int kMaxThreads = 64;

    ChannelWorkers() = default;
    ~ChannelWorkers();
    ChannelWorkers(const ChannelWorkers&) = delete;
    ChannelWorkers& operator=(const ChannelWorkers&) = delete;

    // Threads for `threads` (0: one per processor); at most kMaxThreads.
    static int ThreadsFor(int threads);
    // threads workers (see ThreadsFor); 1 runs every job on the caller's thread, in Submit.
    // `slots` jobs (at least 1) may be in flight. False when no thread could be started; the
    // jobs then run on the caller's thread.
    bool Start(int threads, size_t slots, Work work);
    // Ends the workers after the jobs they run; jobs not begun are dropped.
    void Stop();

    int Threads() const { return m_threads; }
    // Workers whose state a job may use (see Work).
    int Workers() const { return m_workers.empty() ? 1 : m_threads + 1; }
    // What Workers() is after Start(threads, ...) starts every thread asked for.
    static int WorkersFor(int threads) {
        const int n = ThreadsFor(threads);
        return n == 1 ? 1 : n + 1;
    }
    size_t Slots() const { return m_slots.size(); }
    size_t InFlight() const { return m_count; }
    bool Full() const { return m_count == m_slots.size(); }

    // The slot the next job is to be written to. Only when not Full().
    size_t Next() const { return (m_head + m_count) % m_slots.size(); }
    // Hands Next() to the workers. key 0 to kMaxKeys - 1: after every earlier job of the
    // key; a negative key: no work, the slot is only kept in order.
    void Submit(int key);
    // Waits for the oldest job and returns its slot; only when InFlight() > 0. It stays the
    // caller's until Release.
    size_t Oldest();
    void Release();

  private:
    enum class State : uint8_t { Free, Pending, Running, Done };
    struct Slot {
        // Written under the lock; the caller may look without it while it waits.
        std::atomic<State> state{State::Free};
        int key = -1;  // written by the caller before the slot is handed over
    };
    // Jobs handed over together: each hand-over costs the caller a lock and, for a worker
    // asleep, a wake-up, as long as decoding a small picture.
    static constexpr size_t kBatch = 8;
    static constexpr std::chrono::microseconds kSpin{30};
    // Waits on the spot for ready() up to kSpin; false when it did not come.
    template <class Ready>
    bool Spin(Ready&& ready) const;
    // Hands the submitted jobs to the workers and takes back the released slots.
    void Publish();
    void WorkerLoop(int worker);
    // Runs a pending job whose key is idle, the lock held on entry and on return.
    void RunJob(std::unique_lock<std::mutex>& hold, int worker, size_t index);
    // The oldest pending job whose key is idle, or lastKey's next one when it is close
    // behind; m_slots.size() when none.
    size_t Runnable(int lastKey) const;

    Work m_work;
    int m_threads = 1;
    std::vector<Slot> m_slots;
    // The caller's view: the slots from m_head on, m_count of them, are in flight; the last
    // m_unpublished of them not yet handed over.
    size_t m_head = 0, m_count = 0, m_unpublished = 0;
    // The workers' view (under the lock), as of the last hand-over.
    size_t m_sharedHead = 0, m_sharedCount = 0;
    uint64_t m_busyKeys = 0;
    int m_idle = 0;  // workers asleep
    size_t m_pending = 0;
    bool m_stopping = false;
    std::atomic<bool> m_stopFlag{false};
    std::atomic<uint64_t> m_generation{0};  // counts hand-overs and ends of jobs
    std::mutex m_lock;
    std::condition_variable m_runnable;  // a job may start, or the workers end
    std::condition_variable m_finished;  // a job ended
    std::vector<std::thread> m_workers;
};

}  // namespace quorvan
