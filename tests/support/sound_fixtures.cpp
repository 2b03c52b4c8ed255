// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/sound_fixtures.h"

#include "codec/g711.h"

namespace quorvan::fixtures {

// ClockedWaveDevice turns elapsed steady-clock time into a byte position, and each catch-up copies
// the bytes between the last position and the new one out of the ring. LockBuffer catches up
// before the caller writes, so new sound cannot replace bytes already due, and it holds the mutex
// until UnlockBuffer. Alaw is separate and expands samples to PCM, low byte first.
std::vector<uint8_t> Alaw(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    out.reserve(2 * bytes.size());
    for (uint8_t b : bytes) {
        const uint16_t s = static_cast<uint16_t>(AlawToLinear(b));
        out.push_back(static_cast<uint8_t>(s & 0xFF));
        out.push_back(static_cast<uint8_t>(s >> 8));
    }
    return out;
}

int ClockedWaveDevice::Prepare(uint8_t* buffer, uint32_t size) {
    const int ok = SoftWaveDevice::Prepare(buffer, size);
    std::lock_guard lock(m_mutex);
    if (ok) {
        m_ring = buffer;
        m_ringSize = size;
    }
    return ok;
}

void ClockedWaveDevice::LockBuffer() {
    m_mutex.lock();
    CatchUp();
}

void ClockedWaveDevice::UnlockBuffer() {
    m_mutex.unlock();
}

std::vector<uint8_t> ClockedWaveDevice::Heard() {
    std::lock_guard lock(m_mutex);
    CatchUp();
    return m_heard;
}

int ClockedWaveDevice::Stops() const {
    std::lock_guard lock(m_mutex);
    return m_stops;
}

void ClockedWaveDevice::OnOpened() {
    m_microsBefore = 0;
    m_running = false;
    m_heardUpTo = 0;
    m_pausedOnce = m_listening = false;
    m_stops = 0;
    m_heard.clear();
}

void ClockedWaveDevice::OnPlayingChanged(bool playing) {
    const auto now = std::chrono::steady_clock::now();
    if (playing) {
        m_runStart = now;
        if (m_pausedOnce) m_listening = true;
    } else if (m_running) {
        // Must run while m_running is still set and before the run's time is added to
        // m_microsBefore, or Now would miss the run or count it twice.
        CatchUp();
        m_microsBefore += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - m_runStart).count());
        m_pausedOnce = true;
        ++m_stops;
    }
    m_running = playing;
}

uint32_t ClockedWaveDevice::CurrentPosition() {
    CatchUp();
    return m_heardUpTo;
}

uint32_t ClockedWaveDevice::Now() const {
    uint64_t micros = m_microsBefore;
    if (m_running)
        micros += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - m_runStart)
                                            .count());
    // Rounds down to whole frames before scaling to bytes: at 8000 samples/s and 2 bytes a frame,
    // 1000100 µs gives 8000 frames, byte 16000.
    const uint64_t frames = micros * m_format.samplesPerSec / 1000000u;
    return static_cast<uint32_t>(frames * m_format.blockAlign);
}

void ClockedWaveDevice::CatchUp() {
    // The position wraps at 32 bits, so the check below takes a signed difference: from 4294967290
    // to 10 is 16 bytes forward.
    const uint32_t now = Now();
    // Never backwards: a pause measures the run once more, a moment after the last catch-up
    // did, and the two clock readings may round to a position a few bytes apart. Going
    // back would wrap the loop below round the whole 32-bit range.
    if (static_cast<int32_t>(now - m_heardUpTo) <= 0) return;
    if (m_listening && m_ring && m_ringSize)
        for (uint32_t p = m_heardUpTo; p != now; ++p) m_heard.push_back(m_ring[p % m_ringSize]);
    // Moves on even when not listening, so sound from before the first restart is skipped, not
    // recorded later.
    m_heardUpTo = now;
}

}  // namespace quorvan::fixtures
