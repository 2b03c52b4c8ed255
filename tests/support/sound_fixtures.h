// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sound fixtures for the playback tests: a wave device that plays as it is asked and keeps
// what it played, one that plays in real time, and A-law samples as they receive them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/wave_device.h"

namespace quorvan::fixtures {

// A device that plays as it is asked: each position query while playing moves on by `step`
// bytes. From its first restart after a pause (when the ring has put real sound ahead of
// it) it keeps every byte it plays, so a test hears exactly what reached the speaker. A step
// below the ring's 1024-byte margin never lets it overtake the sound it was given. It also
// counts the writes into its buffer (each one under the buffer lock) and the primings.
class PlayingWaveDevice final : public SoftWaveDevice {
  public:
    explicit PlayingWaveDevice(uint32_t step) : m_step(step) {}

    int Prepare(uint8_t* buffer, uint32_t size) override {
        const int ok = SoftWaveDevice::Prepare(buffer, size);
        std::lock_guard lock(m_mutex);
        if (ok) {
            m_ring = buffer;
            m_ringSize = size;
            ++m_prepares;
        }
        return ok;
    }
    void LockBuffer() override { ++m_locks; }

    std::vector<uint8_t> Heard() const {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }
    // Times the device stopped playing (paused or closed).
    int Stops() const {
        std::lock_guard lock(m_mutex);
        return m_stops;
    }
    // Writes into the buffer other than those of priming it with silence.
    int SoundWrites() const {
        std::lock_guard lock(m_mutex);
        return m_locks.load() - m_prepares;
    }

  protected:
    void OnOpened() override {
        m_position = 0;
        m_pausedOnce = m_listening = false;
        m_stops = 0;
        m_heard.clear();
    }
    void OnPlayingChanged(bool playing) override {
        if (!playing) {
            m_pausedOnce = true;
            ++m_stops;
        }
        if (playing && m_pausedOnce) m_listening = true;
    }
    uint32_t CurrentPosition() override {
        if (PlayingLocked() && m_ring && m_ringSize) {
            for (uint32_t i = 0; i < m_step; ++i) {
                if (m_listening) m_heard.push_back(m_ring[(m_position + i) % m_ringSize]);
            }
            m_position += m_step;
        }
        return m_position;
    }

  private:
    const uint32_t m_step;
    uint8_t* m_ring = nullptr;
    uint32_t m_ringSize = 0;
    uint32_t m_position = 0;
    bool m_pausedOnce = false;
    bool m_listening = false;
    int m_stops = 0;
    std::vector<uint8_t> m_heard;
    std::atomic<int> m_locks{0};
    int m_prepares = 0;
};

// A device that plays in real time at its format's byte rate and reads its buffer as it
// plays, as a sound card does: what it plays is the buffer as it was at that moment (writers
// hold its buffer lock, and every write first plays what is due). Like PlayingWaveDevice it
// keeps what it played from its first restart after a pause on.
class ClockedWaveDevice final : public SoftWaveDevice {
  public:
    int Prepare(uint8_t* buffer, uint32_t size) override;
    void LockBuffer() override;
    void UnlockBuffer() override;

    std::vector<uint8_t> Heard();
    int Stops() const;

  protected:
    void OnOpened() override;
    void OnPlayingChanged(bool playing) override;
    uint32_t CurrentPosition() override;

  private:
    uint32_t Now() const;  // bytes played since Open, by the clock
    void CatchUp();        // plays what is due; under m_mutex

    uint8_t* m_ring = nullptr;
    uint32_t m_ringSize = 0;
    uint64_t m_microsBefore = 0;  // played before the current run
    std::chrono::steady_clock::time_point m_runStart{};
    bool m_running = false;
    uint32_t m_heardUpTo = 0;
    bool m_pausedOnce = false;
    bool m_listening = false;
    int m_stops = 0;
    std::vector<uint8_t> m_heard;
};

// A-law samples as 16-bit little-endian PCM, the way the decoder hands them to the device.
std::vector<uint8_t> Alaw(const std::vector<uint8_t>& bytes);

}  // namespace quorvan::fixtures
