// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notify.h"

#include <algorithm>
#include <chrono>

namespace quorvan {

// Records posts under one mutex that the readers take too, so a test can look while other threads
// post. Post wakes WaitFor through the condition variable, and Messages returns a copy that later
// posts leave alone.
void RecordingNotifier::Post(uint32_t message, intptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back({message, wParam, lParam});
    }
    m_posted.notify_all();
}

std::vector<Notification> RecordingNotifier::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

size_t RecordingNotifier::Count(uint32_t message) const {
    std::lock_guard lock(m_mutex);
    return static_cast<size_t>(
        std::count_if(m_messages.begin(), m_messages.end(),
                      [&](const Notification& n) { return n.message == message; }));
}

bool RecordingNotifier::WaitFor(uint32_t message, uint32_t timeoutMs, size_t count) const {
    std::unique_lock lock(m_mutex);
    // The condition is tested before waiting, so posts already recorded count, and again after
    // each wake-up, so other messages do not end the wait.
    return m_posted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return static_cast<size_t>(std::count_if(
                   m_messages.begin(), m_messages.end(),
                   [&](const Notification& n) { return n.message == message; })) >= count;
    });
}

void RecordingNotifier::Clear() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

}  // namespace quorvan
