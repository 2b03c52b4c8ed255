// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One system wait on a socket and on events together: the watched events signal a wake-up
// descriptor on Set, and the wait sleeps on it beside the socket. The network session thus
// sleeps until data, a stop or one of its own wake-ups comes, or its next deadline, instead
// of looking at them in short slices.

#include <cstdint>
#include <memory>

#include "platform/event.h"
#include "platform/socket.h"

namespace quorvan {

// Wait result besides 1 (socket ready), 0 (timeout) and -1 (wait error).
constexpr int kSocketWaitEvent = 2;

class SocketEventWait {
  public:
    static constexpr int kMaxWatched = 4;

    SocketEventWait();
    ~SocketEventWait();  // stops watching first
    SocketEventWait(const SocketEventWait&) = delete;
    SocketEventWait& operator=(const SocketEventWait&) = delete;

    // Watches the event until destruction; the event must outlive this object. False when
    // kMaxWatched are watched already.
    bool Watch(Event& event);

    // Waits up to timeoutMs (kInfinite: no limit) for any of the wanted bits on socket
    // (kInvalidSocket: the events alone), as SocketPollMs does, or for a watched event to
    // be signalled. 1 with *ready set, 0 on timeout, -1 on a wait error, kSocketWaitEvent
    // when a watched event is signalled (also when it already was; the event wins over a
    // ready socket). A signal handled meanwhile does not end the wait.
    int Wait(SocketHandle socket, int wanted, uint32_t timeoutMs, int* ready);

  private:
    static void Wake(void* self);
    bool AnyEventSet() const;
    void Drain();

    int m_wakeFd = -1;  // -1 when none could be made: the wait then looks in short slices
    int m_count = 0;
    Event* m_events[kMaxWatched] = {};
    std::unique_ptr<EventHook> m_hooks[kMaxWatched];
};

}  // namespace quorvan
