// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/worker_thread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace quorvan {

namespace {

// Linux schedules ordinary threads by their nice value, which can be set per thread.
void ApplyPriority(ThreadPriority priority) {
#if defined(__linux__)
    int delta = 0;
    switch (priority) {
        case ThreadPriority::Idle:
            delta = 19;
            break;
        case ThreadPriority::Lowest:
            delta = 10;
            break;
        case ThreadPriority::BelowNormal:
            delta = 5;
            break;
        case ThreadPriority::Normal:
            return;
        case ThreadPriority::AboveNormal:
            delta = -5;
            break;
        case ThreadPriority::Highest:
            delta = -10;
            break;
        case ThreadPriority::TimeCritical:
            delta = -15;
            break;
    }
    const id_t tid = static_cast<id_t>(gettid());
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0) return;
    // Raising needs privileges; without them the call fails and the thread stays normal.
    (void)setpriority(PRIO_PROCESS, tid, std::clamp(current + delta, -20, 19));
#else
    (void)priority;
#endif
}

}  // namespace

CWorkerThread::~CWorkerThread() {
    m_state->running = false;
    if (OnOwnThread()) {
        // Deleted from inside Run: it cannot wait for itself. The thread only touches the
        // shared state after Run returns.
        m_stopEvent.Set();
        if (m_thread.joinable()) m_thread.detach();
        return;
    }
    StopAndWait();
}

bool CWorkerThread::HasThread() const {
    return !m_state->finished.load();
}

int CWorkerThread::Start(ThreadPriority priority) {
    if (OnOwnThread()) return 0;  // the thread exists: it is us
    std::lock_guard lock(m_control);
    State& state = *m_state;
    if (m_thread.joinable()) {
        if (!state.finished.load()) return 0;
        m_thread.join();  // Run has returned; only the exit was left
    }
    state.running = true;
    m_stopEvent.Reset();
    state.finished = false;
    try {
        m_thread = std::thread([this, shared = m_state, priority] {
            shared->id = std::this_thread::get_id();
            ApplyPriority(priority);
            try {
                Run();
            } catch (...) {
                // Nothing leaves the thread; the owner sees it end as after a normal Run.
            }
            shared->running = false;
            shared->id = std::thread::id();
            shared->finished = true;
        });
    } catch (const std::system_error& e) {
        m_lastError = e.code().value() ? e.code().value() : EAGAIN;
        state.running = false;
        state.finished = true;
        return 0;
    }
    m_lastError = 0;
    return 1;
}

void CWorkerThread::StopAndWait() {
    m_stopEvent.Set();
    if (OnOwnThread()) return;
    std::lock_guard lock(m_control);
    if (m_thread.joinable()) m_thread.join();
}

int CWorkerThread::RequestEnd(uint32_t timeoutMs) {
    m_state->running = false;
    // Loops that sleep on the stop event wake at once instead of running into the limit.
    m_stopEvent.Set();
    if (OnOwnThread()) return 0;
    std::lock_guard lock(m_control);
    if (!m_thread.joinable()) return 1;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (m_state->finished.load()) {
            m_thread.join();
            return 1;
        }
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRequestEndPollMs));
    }
}

}  // namespace quorvan
