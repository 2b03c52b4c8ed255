// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Play commands, play states and the speed rules of the play buttons, plus the mailbox that
// carries a command from the window thread to the worker.

#include <atomic>
#include <cmath>
#include <cstdint>

#include "platform/event.h"

namespace quorvan {

// pendingCommand codes, written by the window thread.
constexpr int kCommandNone = 0;
constexpr int kCommandPause = 2;
constexpr int kCommandForward = 3;   // Play, FastForward
constexpr int kCommandBackward = 4;  // PlayBackward, FastBackward
constexpr int kCommandStepForward = 5;
constexpr int kCommandStepBackward = 6;
constexpr int kCommandSeek = 7;

// playState codes, written only by the worker.
constexpr int kStateStopped = 0;  // no loop is running
constexpr int kStateForward = 2;
constexpr int kStateBackward = 3;
constexpr int kStateStepForward = 4;
constexpr int kStateStepBackward = 5;
constexpr int kStatePaused = 6;
constexpr int kStateSeek = 7;

// The state a command puts the loop in; -1 for a code that is no command.
constexpr int PlayStateForCommand(int command) {
    switch (command) {
        case kCommandPause:
            return kStatePaused;
        case kCommandForward:
            return kStateForward;
        case kCommandBackward:
            return kStateBackward;
        case kCommandStepForward:
            return kStateStepForward;
        case kCommandStepBackward:
            return kStateStepBackward;
        case kCommandSeek:
            return kStateSeek;
        default:
            return -1;
    }
}

// Speed of Play and PlayBackward: |s|, at most 8; 0 plays at 1. Only the fast buttons go
// beyond 8. NaN is taken as 0, so a bad value can never reach the pacing arithmetic.
inline double PlaySpeed(double s) {
    const double a = std::fabs(s);
    if (!(a > 0.0)) return 1.0;
    return a > 8.0 ? 8.0 : a;
}

// Pause drops a fast speed back to 1, so that the next Play resumes at normal speed; a slow
// or normal speed survives it.
inline double SpeedAfterPause(double speed) {
    return (speed == 8.0 || speed == 16.0 || speed == 32.0 || speed == 64.0) ? 1.0 : speed;
}

// Fast forward: forward at 8 when a reverse command is pending; else each press while
// playing forwards at 8 or more doubles the speed, up to 32 where it stays; any other
// press starts at 8. The mirror image for fast backward.
inline double FastForwardSpeed(double speed, int pendingCommand, int playState) {
    if (pendingCommand == kCommandBackward) return 8.0;
    if (speed == 32.0) return speed;
    return (playState == kStateForward && speed >= 8.0) ? speed * 2.0 : 8.0;
}
inline double FastBackwardSpeed(double speed, int pendingCommand, int playState) {
    if (pendingCommand == kCommandForward) return 8.0;
    if (speed == 32.0) return speed;
    return (playState == kStateBackward && speed >= 8.0) ? speed * 2.0 : 8.0;
}

// pendingCommand and commandEvent. The window thread posts a command (the latest replaces
// one the worker has not taken yet) and signals the event; the worker takes it at the top
// of a pass. Each post carries a serial number in the same atomic word, so that the worker
// takes every post exactly once: a post that lands while the worker is taking the previous
// one is neither lost nor taken twice (a step taken twice would step twice).
class CommandMailbox {
  public:
    void Post(int command) {
        uint64_t old = m_word.load();
        uint64_t next;
        do {
            next = (((old >> 8) + 1) << 8) | static_cast<uint8_t>(command);
        } while (!m_word.compare_exchange_weak(old, next));
        m_event.Set();
    }

    // The worker's side: resets the event and gives the command posted since the last take.
    // False when nothing new was posted.
    bool Take(int* command) {
        // Reset before reading, so that a post after the read signals the event again.
        m_event.Reset();
        const uint64_t word = m_word.load();
        const uint64_t serial = word >> 8;
        if (serial == m_takenSerial.load()) return false;
        m_takenSerial = serial;
        *command = static_cast<int>(word & 0xFF);
        return true;
    }

    // Whether the worker has taken the last command posted (any thread).
    bool Taken() const { return (m_word.load() >> 8) == m_takenSerial.load(); }
    // The last command posted, taken or not.
    int Pending() const { return static_cast<int>(m_word.load() & 0xFF); }
    Event& CommandEvent() { return m_event; }
    // At the end of a loop: nothing carries over to the next one.
    void Discard() {
        m_event.Reset();
        m_takenSerial = m_word.load() >> 8;
    }

  private:
    std::atomic<uint64_t> m_word{0};         // serial << 8 | command
    std::atomic<uint64_t> m_takenSerial{0};  // written by the worker only
    Event m_event;
};

}  // namespace quorvan
