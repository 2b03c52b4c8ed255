// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event.h"

#include <chrono>

namespace quorvan {

namespace detail {
// One per WaitAny call, on its stack. Set on any attached event raises `woken`.
struct EventWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
};
}  // namespace detail

void Event::Set() {
    std::lock_guard lock(m_mutex);
    if (m_set) return;  // waiters were woken when it became signalled
    m_set = true;
    m_changed.notify_all();
    // Lock order is always event, then waiter; WaitAny never holds both the other way.
    for (detail::EventWaitLink* link = m_waiters; link; link = link->next) {
        if (link->wake) {
            link->wake(link->context);
            continue;
        }
        std::lock_guard waiterLock(link->waiter->mutex);
        link->waiter->woken = true;
        link->waiter->cv.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool Event::Wait(uint32_t timeoutMs) const {
    std::unique_lock lock(m_mutex);
    if (m_set || timeoutMs == 0) return m_set;
    if (timeoutMs == kInfinite) {
        m_changed.wait(lock, [this] { return m_set; });
        return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
}

void Event::Attach(detail::EventWaitLink* link) {
    std::lock_guard lock(m_mutex);
    link->prev = nullptr;
    link->next = m_waiters;
    if (m_waiters) m_waiters->prev = link;
    m_waiters = link;
}

void Event::Detach(detail::EventWaitLink* link) {
    std::lock_guard lock(m_mutex);
    if (link->prev)
        link->prev->next = link->next;
    else
        m_waiters = link->next;
    if (link->next) link->next->prev = link->prev;
    link->prev = link->next = nullptr;
}

EventHook::EventHook(Event& event, void (*wake)(void* context), void* context) : m_event(event) {
    m_link.wake = wake;
    m_link.context = context;
    m_event.Attach(&m_link);
}

EventHook::~EventHook() {
    // Once detached under the event's lock, no Set can be inside wake any more.
    m_event.Detach(&m_link);
}

int WaitAny(Event* const events[], int count, uint32_t timeoutMs) {
    if (!events || count < 1 || count > kMaxWaitEvents) return kWaitFailed;
    for (int i = 0; i < count; ++i)
        if (!events[i]) return kWaitFailed;

    auto firstSet = [&]() {
        for (int i = 0; i < count; ++i)
            if (events[i]->IsSet()) return i;
        return kWaitTimeout;
    };
    int result = firstSet();
    if (result != kWaitTimeout || timeoutMs == 0) return result;

    detail::EventWaiter waiter;
    detail::EventWaitLink links[kMaxWaitEvents];
    // The same event may appear twice; attaching it twice is harmless.
    for (int i = 0; i < count; ++i) {
        links[i].waiter = &waiter;
        events[i]->Attach(&links[i]);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Checked after attaching, so a Set between the check and the sleep still wakes us.
        result = firstSet();
        if (result != kWaitTimeout) break;
        std::unique_lock lock(waiter.mutex);
        if (timeoutMs == kInfinite) {
            waiter.cv.wait(lock, [&] { return waiter.woken; });
        } else if (!waiter.cv.wait_until(lock, deadline, [&] { return waiter.woken; })) {
            break;  // result stays kWaitTimeout
        }
        waiter.woken = false;
    }
    for (int i = 0; i < count; ++i) events[i]->Detach(&links[i]);
    return result;
}

int WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs) {
    if (events.size() > static_cast<size_t>(kMaxWaitEvents)) return kWaitFailed;
    return WaitAny(events.begin(), static_cast<int>(events.size()), timeoutMs);
}

}  // namespace quorvan
