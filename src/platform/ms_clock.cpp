// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ms_clock.h"

#include <chrono>

namespace quorvan {

// Reads the steady clock, which changes to the system time do not move; the 32-bit cast keeps the
// count modulo 2^32, as MsBetween's unsigned subtraction expects.
uint32_t msClock() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint64_t usClock() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace quorvan
