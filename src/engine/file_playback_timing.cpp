#include "engine/file_playback_timing.h"

#include <cmath>

namespace quorvan {

uint32_t PacingTargetMs(double speed, int frameSkip, uint32_t frameInterval) {
    if (!(speed > 0.0)) speed = 1.0;  // also NaN
    if (speed >= kNoWaitSpeed) return 0;
    const double skip = frameSkip < 0 ? 0.0 : static_cast<double>(frameSkip);
    const double micros = std::trunc((skip + 1.0) * frameInterval / speed);
    // Compared before any conversion: a huge (or infinite) interval is clamped, never cast.
    if (!(micros < static_cast<double>(kMaxPacingMs) * 1000.0)) return kMaxPacingMs;
    return static_cast<uint32_t>(static_cast<uint64_t>(micros) / 1000u);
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
