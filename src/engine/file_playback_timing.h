// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of the file playback loop, kept apart so that it can be checked without a
// clock: the pacing wait, the fast-play jump and the pace of the fastest speeds. The frame
// interval a picture stands for is the frame model's (frame/frame_time.h).

#include <cstdint>

#include "frame/frame_model.h"
#include "frame/frame_time.h"

namespace quorvan {

// At this speed and above the loop does not wait at all; it jumps ahead instead.
constexpr double kNoWaitSpeed = 16.0;
// Pictures sent to the picture path between two fast-play jumps, and bytes per unit of speed.
constexpr int kPicturesPerJump = 9;
constexpr uint64_t kJumpBytesPerSpeed = 20480;
// The longest wait one picture can ask for. Tiny speeds are valid (Play(1e-300)); their
// interval would not fit any integer. The wait is cut short by any command anyway.
constexpr uint32_t kMaxPacingMs = 24u * 60u * 60u * 1000u;

// Microseconds one picture stands for: trunc((frameSkip + 1) x frameInterval / speed), at
// most kMaxPacingMs. 0 at kNoWaitSpeed and above. A speed that is not positive counts as 1.
uint64_t PacingTargetMicros(double speed, int frameSkip, uint32_t frameInterval);

// Milliseconds to sleep for a picture due leftMicros from now (none when it is due or
// late), to the nearest millisecond and at most kMaxPacingMs. The loop keeps its schedule
// in microseconds, so what one sleep gains or loses is taken up by the next.
constexpr uint32_t PacingWaitMs(int64_t leftMicros) {
    if (leftMicros <= 0) return 0;
    const int64_t ms = (leftMicros + 500) / 1000;
    return static_cast<uint32_t>(ms < kMaxPacingMs ? ms : kMaxPacingMs);
}

// A loop this far behind its schedule (a stall, a slow drive) starts the schedule afresh
// instead of rushing through the pictures it owes.
constexpr int64_t kMaxLateMicros = 50000;

// Bytes skipped by one fast-play jump: trunc(speed) x 20480.
uint64_t FastJumpBytes(double speed);

// Sound and pictures together at speed 1. The ring should hold, right after a unit went in,
// that unit plus this lead: enough that the device never runs dry before the next unit
// (the ring's flow control stops it below 1024 bytes) and little enough that the ring
// seldom refuses a unit, so that the sound is heard soon after its pictures are shown.
constexpr uint32_t kSoundLeadBytes = 2048;
// The frame clock moves by at most this much per sound unit.
constexpr int kMaxSoundCreditMs = 5;

// Milliseconds an accepted sound unit of unitBytes takes off the frame clock, given what the
// ring holds after taking it: positive (the next picture comes sooner) while the ring holds
// less than the unit plus kSoundLeadBytes, negative (later) while it holds more. An eighth
// of the difference, at most kMaxSoundCreditMs either way, so that the picture rate follows
// the device's rate smoothly rather than by the jumps of its play position.
int SoundCreditMs(uint32_t queuedBytes, uint32_t unitBytes, uint32_t bytesPerSecond);

}  // namespace quorvan

namespace quorvan {

// The pace of 16x and 32x. They jump through the recording, so no picture interval gives the
// recorded time between two pictures; the block times do, to the second. Each picture's
// recorded time is estimated from the bytes between it and the previous one, at the rate the
// recording has shown (frame intervals per byte), and kept inside the second its block names,
// so the estimate never drifts; where a second began in what was read (around the pictures
// before a jump, and in the reading back after it) the estimate starts from there. A picture is due
// when the recorded time since the first one divided by the speed has passed.
class FastPace {
  public:
    void Reset() { m_anchored = false; }
    // A unit read in sequence right after another: where its block second differs from the
    // one before, that second began there, which places the pictures near it exactly.
    void NoteRead(uint64_t before, uint64_t after, int64_t blockSecond);
    // When the picture at `position` in a block of `blockSecond` is due, in usClock
    // microseconds (now when it starts the schedule).
    uint64_t Due(uint64_t position, int64_t blockSecond, double microsPerByte, double speed,
                 bool backwards, uint64_t now);

  private:
    bool m_anchored = false;
    uint64_t m_anchorWall = 0;
    int64_t m_anchorRecorded = 0;
    uint64_t m_lastPosition = 0;
    int64_t m_lastRecorded = 0;
    int64_t m_lastSecond = 0;
    // Where recent seconds began, newest last.
    struct Start {
        uint64_t position;
        int64_t second;
    };
    static constexpr int kStarts = 64;
    Start m_starts[kStarts] = {};
    int m_startCount = 0;
    int m_startNext = 0;
    uint64_t m_readEnd = 0;
    int64_t m_readSecond = 0;
    bool m_haveRead = false;
};

}  // namespace quorvan
