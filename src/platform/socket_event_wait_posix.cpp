// SPDX-License-Identifier: GPL-3.0-or-later
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "platform/socket_event_wait.h"

#if defined(__linux__)
#include <sys/eventfd.h>
#endif

namespace quorvan {

namespace {

// Without a wake-up descriptor, the longest stretch between two looks at the events.
constexpr int64_t kFallbackSliceNs = 10 * 1000000LL;

int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

SocketEventWait::SocketEventWait() {
#if defined(__linux__)
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
#endif
    // Elsewhere, or when the system has no descriptor left, the wait looks in slices.
}

SocketEventWait::~SocketEventWait() {
    for (auto& hook : m_hooks) hook.reset();  // no Set can write to the descriptor after this
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

bool SocketEventWait::Watch(Event& event) {
    if (m_count == kMaxWatched) return false;
    m_events[m_count] = &event;
    m_hooks[m_count] = std::make_unique<EventHook>(event, &SocketEventWait::Wake, this);
    ++m_count;
    return true;
}

void SocketEventWait::Wake(void* self) {
    const int fd = static_cast<SocketEventWait*>(self)->m_wakeFd;
    if (fd < 0) return;
    const uint64_t one = 1;
    // A full counter already wakes the wait; nothing else can fail here.
    const int saved = errno;
    (void)!::write(fd, &one, sizeof one);
    errno = saved;
}

bool SocketEventWait::AnyEventSet() const {
    for (int i = 0; i < m_count; ++i)
        if (m_events[i]->IsSet()) return true;
    return false;
}

void SocketEventWait::Drain() {
    uint64_t count = 0;
    const int saved = errno;
    (void)!::read(m_wakeFd, &count, sizeof count);
    errno = saved;
}

int SocketEventWait::Wait(SocketHandle socket, int wanted, uint32_t timeoutMs, int* ready) {
    // The hooks are attached before this look, so a Set after it writes to the descriptor
    // and the poll below returns at once.
    if (AnyEventSet()) return kSocketWaitEvent;
    pollfd p[2]{};
    nfds_t n = 0;
    if (socket != kInvalidSocket) {
        p[n].fd = socket;
        if (wanted & kSocketReadable) p[n].events |= POLLIN;
        if (wanted & kSocketWritable) p[n].events |= POLLOUT;
        ++n;
    }
    const nfds_t wakeIndex = n;
    if (m_wakeFd >= 0) {
        p[n].fd = m_wakeFd;
        p[n].events = POLLIN;
        ++n;
    }
    const bool unlimited = timeoutMs == kInfinite;
    const int64_t deadline = MonotonicNs() + static_cast<int64_t>(timeoutMs) * 1000000;
    for (;;) {
        int64_t left = unlimited ? -1 : deadline - MonotonicNs();
        if (!unlimited && left < 0) left = 0;
        if (m_wakeFd < 0 && (left < 0 || left > kFallbackSliceNs)) left = kFallbackSliceNs;
        timespec t{};
        t.tv_sec = static_cast<time_t>(left / 1000000000);
        t.tv_nsec = static_cast<long>(left % 1000000000);
        const int result = ppoll(p, n, left < 0 ? nullptr : &t, nullptr);
        if (result < 0 && errno != EINTR) return -1;
        if (result > 0 && m_wakeFd >= 0 && (p[wakeIndex].revents & POLLIN)) Drain();
        // Looked at after draining: a Set after this look writes again.
        if (AnyEventSet()) return kSocketWaitEvent;
        if (result > 0 && socket != kInvalidSocket && p[0].revents) {
            int bits = 0;
            if (p[0].revents & POLLIN) bits |= kSocketReadable;
            if (p[0].revents & POLLOUT) bits |= kSocketWritable;
            if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) bits |= kSocketError;
            if (ready) *ready = bits;
            return 1;
        }
        if (!unlimited && deadline - MonotonicNs() <= 0) return 0;
        // A signal, a wake-up of an event reset meanwhile, or a fallback slice: wait on.
    }
}

}  // namespace quorvan
