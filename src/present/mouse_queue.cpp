// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/mouse_queue.h"

namespace quorvan {

void MouseQueue::Push(const MouseState& action, bool move) {
    PushLocked(action, move);
    m_recorded.Set();  // after the action is in, so that the woken reader finds it
}

// The lock is released on return, before Push sets the event, so a woken reader need not wait for
// it.
void MouseQueue::PushLocked(const MouseState& action, bool move) {
    std::lock_guard lock(m_lock);
    if (m_count > 0) {
        // Only the newest entry may be replaced, so a press between two moves keeps them apart and
        // in order.
        Entry& last = m_entries[(m_first + m_count - 1) % kCapacity];
        if (move && last.move && last.action.state == action.state) {
            last.action = action;
            return;
        }
    }
    // Dropping the oldest entry first keeps m_count within kCapacity, and the slot it frees is the
    // one written next.
    if (m_count == kCapacity) {
        m_first = (m_first + 1) % kCapacity;
        --m_count;
    }
    m_entries[(m_first + m_count) % kCapacity] = Entry{action, move};
    ++m_count;
}

// Copies the action but leaves it queued until Pop.
bool MouseQueue::Front(MouseState* action) const {
    std::lock_guard lock(m_lock);
    if (m_count == 0) return false;
    *action = m_entries[m_first].action;
    return true;
}

void MouseQueue::Pop() {
    std::lock_guard lock(m_lock);
    if (m_count == 0) return;
    m_first = (m_first + 1) % kCapacity;
    --m_count;
}

void MouseQueue::Clear() {
    std::lock_guard lock(m_lock);
    m_first = m_count = 0;
}

bool MouseQueue::Empty() const {
    std::lock_guard lock(m_lock);
    return m_count == 0;
}

}  // namespace quorvan
