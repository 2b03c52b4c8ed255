// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Manual-reset events and a wait on up to four of them.
//
// An event stays signalled from Set until Reset; every waiter sees it. WaitAny parks the
// caller on a private waiter that each of its events wakes on Set, so it sleeps until
// something happens instead of polling. An EventHook lets a wait of another kind (one on a
// socket) learn of a Set the same way.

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
    // Instead of a waiter: called on the setting thread, under the event's lock.
    void (*wake)(void* context) = nullptr;
    void* context = nullptr;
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
    friend class EventHook;
    void Attach(detail::EventWaitLink* link);
    void Detach(detail::EventWaitLink* link);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_set;
    detail::EventWaitLink* m_waiters = nullptr;
};

// While it exists, every Set that signals the event calls wake(context) on the setting
// thread, with the event's lock held: wake must be quick and must not touch the event. A
// waiter attaches its hook, then looks at IsSet, then sleeps until its wake ran, so that no
// Set is missed. The event must outlive the hook.
class EventHook {
  public:
    EventHook(Event& event, void (*wake)(void* context), void* context);
    ~EventHook();
    EventHook(const EventHook&) = delete;
    EventHook& operator=(const EventHook&) = delete;

  private:
    Event& m_event;
    detail::EventWaitLink m_link;
};

// Waits until at least one of count (1-4) events is signalled and returns the lowest
// signalled index; kWaitTimeout after timeoutMs (0 polls, kInfinite has no limit);
// kWaitFailed for a bad argument.
int WaitAny(Event* const events[], int count, uint32_t timeoutMs);
int WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs);

}  // namespace quorvan
