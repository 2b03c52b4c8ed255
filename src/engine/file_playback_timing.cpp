// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/file_playback_timing.h"

#include <algorithm>
#include <cmath>

namespace quorvan {

uint64_t PacingTargetMicros(double speed, int frameSkip, uint32_t frameInterval) {
    if (!(speed > 0.0)) speed = 1.0;  // also NaN
    if (speed >= kNoWaitSpeed) return 0;
    const double skip = frameSkip < 0 ? 0.0 : static_cast<double>(frameSkip);
    const double micros = std::trunc((skip + 1.0) * frameInterval / speed);
    // Compared before any conversion: a huge (or infinite) interval is clamped, never cast.
    constexpr uint64_t kMaxMicros = uint64_t{kMaxPacingMs} * 1000u;
    if (!(micros < static_cast<double>(kMaxMicros))) return kMaxMicros;
    return static_cast<uint64_t>(micros);
}

uint64_t FastJumpBytes(double speed) {
    if (!(speed > 0.0)) return 0;
    // Far beyond any speed the buttons give; keeps the product inside 64 bits.
    constexpr double kMaxSpeed = 1048576.0;
    const double whole = std::trunc(speed < kMaxSpeed ? speed : kMaxSpeed);
    return static_cast<uint64_t>(whole) * kJumpBytesPerSpeed;
}

int SoundCreditMs(uint32_t queuedBytes, uint32_t unitBytes, uint32_t bytesPerSecond) {
    if (bytesPerSecond == 0) return 0;
    const int64_t want = static_cast<int64_t>(unitBytes) + kSoundLeadBytes;
    const int64_t shortBy = want - static_cast<int64_t>(queuedBytes);
    // In milliseconds of sound, an eighth of it, truncated towards zero.
    const int64_t credit = shortBy * 1000 / (8 * static_cast<int64_t>(bytesPerSecond));
    if (credit > kMaxSoundCreditMs) return kMaxSoundCreditMs;
    if (credit < -kMaxSoundCreditMs) return -kMaxSoundCreditMs;
    return static_cast<int>(credit);
}

}  // namespace quorvan

namespace quorvan {

void FastPace::NoteRead(uint64_t before, uint64_t after, int64_t blockSecond) {
    // The recording's first unit begins its first second.
    const bool first = before == 0;
    if (first || (m_haveRead && before == m_readEnd && blockSecond != m_readSecond)) {
        m_starts[m_startNext] = {first ? 0 : after, blockSecond};
        m_startNext = (m_startNext + 1) % kStarts;
        m_startCount = std::min(m_startCount + 1, kStarts);
    }
    m_haveRead = true;
    m_readEnd = after;
    m_readSecond = blockSecond;
}

uint64_t FastPace::Due(uint64_t position, int64_t blockSecond, double microsPerByte, double speed,
                       bool backwards, uint64_t now) {
    constexpr int64_t kSecond = 1000000;
    const int64_t low = blockSecond * kSecond;
    int64_t estimate = low;
    if (m_anchored) {
        const double bytes = static_cast<double>(position) - static_cast<double>(m_lastPosition);
        estimate = m_lastRecorded + static_cast<int64_t>(bytes * microsPerByte);
    }
    // Better: from where this picture's second began, when that was read.
    const Start* start = nullptr;
    for (int i = 0; i < m_startCount; ++i) {
        const Start& s = m_starts[i];
        if (s.second == blockSecond && s.position <= position &&
            (!start || s.position > start->position))
            start = &s;
    }
    if (start)
        estimate = low + static_cast<int64_t>(static_cast<double>(position - start->position) *
                                              microsPerByte);
    estimate = std::clamp(estimate, low, low + kSecond - 1);
    m_lastSecond = blockSecond;
    // A step against the direction (the repeat starting over) starts a new schedule.
    const bool against =
        backwards ? estimate > m_lastRecorded + kSecond : estimate < m_lastRecorded - kSecond;
    m_lastPosition = position;
    if (!m_anchored || against || !(speed > 0.0)) {
        m_anchored = true;
        m_anchorWall = now;
        m_anchorRecorded = estimate;
        m_lastRecorded = estimate;
        return now;
    }
    m_lastRecorded = estimate;
    const double recorded = static_cast<double>(estimate - m_anchorRecorded);
    const uint64_t due = m_anchorWall + static_cast<uint64_t>(std::fabs(recorded) / speed);
    if (static_cast<int64_t>(now - due) > kMaxLateMicros) {
        // Far behind (a slow drive): start afresh rather than rush.
        m_anchorWall = now;
        m_anchorRecorded = estimate;
        return now;
    }
    return due;
}

}  // namespace quorvan
