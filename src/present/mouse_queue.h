// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The video window's mouse actions on their way to the DVR's remote mouse. The session
// sends at most one command per interval, so actions wait here: a press, a release or a
// double-click is never merged into another action or lost, while a move only replaces a
// move of the same state that is still waiting. A click therefore reaches the DVR as its
// press and then its release, however quickly the two came.

#include <array>
#include <cstddef>
#include <mutex>

#include "platform/event.h"

namespace quorvan {

// The last mouse action in the window, for the DVR's remote mouse.
struct MouseState {
    int state = 0;  // 0 none, 1 left down/left drag, 2 right drag, 3 left dbl, 4 right dbl
    int x = 0;
    int y = 0;
    int width = 0;  // client size at the event
    int height = 0;
    int pending = 0;  // 1 until the consumer takes it
    friend bool operator==(const MouseState&, const MouseState&) = default;
};

// Written on the user-interface thread, read by the network session; both sides take its
// lock for a few copies only.
class MouseQueue {
  public:
    static constexpr size_t kCapacity = 16;

    // move: the action is a pointer move (with or without a button held), which may take
    // the place of the move before it. When full, the oldest action makes room.
    void Push(const MouseState& action, bool move);
    // The oldest action not yet taken; false when there is none.
    bool Front(MouseState* action) const;
    void Pop();
    void Clear();
    bool Empty() const;
    // Set by every Push, for the session to wake on; the session resets it.
    Event& RecordedEvent() { return m_recorded; }

  private:
    void PushLocked(const MouseState& action, bool move);

    struct Entry {
        MouseState action;
        bool move = false;
    };
    mutable std::mutex m_lock;
    std::array<Entry, kCapacity> m_entries{};
    size_t m_first = 0;
    size_t m_count = 0;
    Event m_recorded;
};

}  // namespace quorvan
