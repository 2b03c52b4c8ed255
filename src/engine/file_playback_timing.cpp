#include "engine/file_playback_timing.h"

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
