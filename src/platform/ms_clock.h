// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Process-wide millisecond counter. All pacing compares two readings of it, so only
// differences matter; it wraps at 2^32 like the tick counts it replaces.

#include <cstdint>

namespace quorvan {

// Milliseconds of the monotonic clock, truncated to 32 bits. Never goes back, needs no
// timer thread, and is the same for every thread.
uint32_t msClock();

// Microseconds of the same clock, in 64 bits: for pacing finer than a millisecond.
uint64_t usClock();

// Milliseconds from `start` to `now`, correct across a wrap.
constexpr uint32_t MsBetween(uint32_t start, uint32_t now) {
    return now - start;
}

}  // namespace quorvan
