#pragma once
// Sound fixtures for the playback tests: a wave device that plays as it is asked and keeps
// what it played, and A-law samples as that device receives them.

#include <atomic>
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

// A-law samples as 16-bit little-endian PCM, the way the decoder hands them to the device.
std::vector<uint8_t> Alaw(const std::vector<uint8_t>& bytes);

}  // namespace quorvan::fixtures
