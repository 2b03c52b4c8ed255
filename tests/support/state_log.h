// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every state a network session enters, in order, as its state observer reports them on the
// session thread.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "support/wait.h"

namespace quorvan::fixtures {

class StateLog {
  public:
    std::function<void(int)> Observer() {
        return [this](int state) {
            std::lock_guard lock(m_mutex);
            m_states.push_back(state);
        };
    }
    std::vector<int> States() const {
        std::lock_guard lock(m_mutex);
        return m_states;
    }
    size_t CountOf(int state) const {
        const auto s = States();
        return static_cast<size_t>(std::count(s.begin(), s.end(), state));
    }
    bool WaitCount(int state, size_t count, int timeoutMs) const {
        return WaitUntil([&] { return CountOf(state) >= count; }, timeoutMs);
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<int> m_states;
};

}  // namespace quorvan::fixtures
