// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One worker thread with a running flag and a manual-reset stop event. The engine and the
// network client derive from it and put their loop in Run.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/event.h"

namespace quorvan {

// Scheduling hint for the worker. Lower than normal is applied as a higher nice value of
// the thread; higher than normal is tried and quietly dropped when the system refuses it.
enum class ThreadPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

constexpr uint32_t kRequestEndTimeoutMs = 5000;
constexpr uint32_t kRequestEndPollMs = 10;

class CWorkerThread {
  public:
    CWorkerThread() = default;
    // Stops the thread and waits for it without limit. A derived class must stop the
    // thread in its own destructor (StopAndWait or RequestEnd): by the time this one runs
    // the derived members that Run uses are gone.
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts a thread that runs Run. Returns 0 and changes nothing while a thread still
    // runs; 0 also when the system cannot create one (LastStartError has its errno).
    int Start(ThreadPriority priority = ThreadPriority::Normal);
    // Signals the stop event and waits for the thread to end, without limit.
    void StopAndWait();
    // Clears the running flag, signals the stop event and polls every 10 ms until the
    // thread has ended, for at most timeoutMs. Returns 1 when it ended. On 0 the thread is
    // left alone and still owned: a later StopAndWait or the destructor waits for it, so
    // the object is never freed under a body that is still running.
    int RequestEnd(uint32_t timeoutMs = kRequestEndTimeoutMs);

    bool IsRunning() const { return m_state->running.load(); }
    // A thread was started and has not finished Run yet.
    bool HasThread() const;
    Event& StopEvent() { return m_stopEvent; }
    int LastStartError() const { return m_lastError; }

  protected:
    // The thread body. It must leave when ShouldStop() becomes true, and may wait on
    // StopEvent() together with its own events.
    virtual void Run() = 0;
    bool ShouldStop() const { return !m_state->running.load() || m_stopEvent.IsSet(); }

  private:
    // Shared with the thread, so that the thread's last writes after Run never touch an
    // object that Run may have deleted.
    struct State {
        std::atomic<bool> running{false};
        std::atomic<bool> finished{true};
        std::atomic<std::thread::id> id{};  // the worker's id while it is inside Run
    };
    bool OnOwnThread() const { return m_state->id.load() == std::this_thread::get_id(); }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    Event m_stopEvent;
    std::mutex m_control;  // serialises Start, StopAndWait and RequestEnd
    std::thread m_thread;
    int m_lastError = 0;
};

}  // namespace quorvan
