// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Manual-reset events and a wait on up to four of them.
//
// An event stays signalled from Set until Reset; every waiter sees it. WaitAny parks the
// caller on a private waiter that each of its events wakes on Set, so it sleeps until
// something happens instead of polling.

#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace quorvan {

// Timeout meaning "no limit".
constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// WaitAny results besides an event index.
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;  // no events, more than four, or a null entry
constexpr int kMaxWaitEvents = 4;

namespace detail {
struct EventWaiter;
struct EventWaitLink {
    EventWaiter* waiter = nullptr;
    EventWaitLink* prev = nullptr;
    EventWaitLink* next = nullptr;
};
}  // namespace detail

class Event {
  public:
    explicit Event(bool initiallySet = false) : m_set(initiallySet) {}
    // No WaitAny or Wait may still be using the event.
    ~Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // True as soon as the event is signalled; false after timeoutMs (0 only polls,
    // kInfinite waits without limit).
    bool Wait(uint32_t timeoutMs) const;

  private:
    friend int WaitAny(Event* const events[], int count, uint32_t timeoutMs);
    void Attach(detail::EventWaitLink* link);
    void Detach(detail::EventWaitLink* link);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_set;
    detail::EventWaitLink* m_waiters = nullptr;
};

// Waits until at least one of count (1-4) events is signalled and returns the lowest
// signalled index; kWaitTimeout after timeoutMs (0 polls, kInfinite has no limit);
// kWaitFailed for a bad argument.
int WaitAny(Event* const events[], int count, uint32_t timeoutMs);
int WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs);

}  // namespace quorvan
