// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wave_device.h"

namespace quorvan {

// Keeps the open, looping and paused state of the software wave devices and lets each derived
// device supply only its play position and its reactions. Operations take one mutex, ask Allow
// first, then check that the device is open. Those that can start or stop playback go through
// Update, or through Open and Close, which call OnPlayingChanged when the combined playing state
// flips. NullWaveDevice turns these flips into a clock-driven position, while TestWaveDevice uses
// Allow to count and refuse operations and has its position set from outside.
bool IsPlayablePcm(const PcmFormat& f) {
    if (f.formatTag != 1 || f.channels < 1 || f.channels > 8) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.samplesPerSec < 1 || f.samplesPerSec > 384000) return false;
    return f.blockAlign == f.channels * f.bitsPerSample / 8 &&
           f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
}

// Expects m_mutex to be held. Returns 0 so that callers can pass it straight on. A later success
// does not clear the text, so LastError says something about an operation only when that one
// returned 0.
int SoftWaveDevice::Fail(const char* why) {
    m_error = why;
    return 0;
}

// Runs change under the lock and returns its result. Allow comes before the open check, so
// TestWaveDevice also counts calls made on a closed device.
template <class Change>
int SoftWaveDevice::Update(WaveOp op, Change change) {
    std::lock_guard lock(m_mutex);
    if (!Allow(op)) return Fail("refused");
    if (!m_open) return Fail("device not open");
    const bool was = PlayingLocked();
    const int result = change();
    // Reports only real flips, so a second Pause in a row does not reach the hook. As the state
    // has just changed, !was is the new one.
    if (PlayingLocked() != was) OnPlayingChanged(!was);
    return result;
}

// A refused open leaves the current state alone, but an unsupported format leaves the device
// closed, even if it was open before.
int SoftWaveDevice::Open(const PcmFormat& format) {
    std::lock_guard lock(m_mutex);
    if (!Allow(WaveOp::Open)) return Fail("refused");
    // Must come before the flags are cleared, as PlayingLocked would be false afterwards and the
    // stop would go unreported.
    if (PlayingLocked()) OnPlayingChanged(false);
    m_open = m_looping = m_paused = false;
    m_buffer = nullptr;
    m_size = 0;
    if (!IsPlayablePcm(format)) return Fail("unsupported PCM format");
    m_format = format;
    m_open = true;
    OnOpened();
    return 1;
}

// A rejected buffer leaves the earlier one in place. Preparing another buffer while looping swaps
// it without stopping or resetting the position.
int SoftWaveDevice::Prepare(uint8_t* buffer, uint32_t size) {
    return Update(WaveOp::Prepare, [&] {
        if (!buffer || size == 0 || size % m_format.blockAlign != 0)
            return Fail("buffer is not a whole number of sample frames");
        m_buffer = buffer;
        m_size = size;
        return 1;
    });
}

int SoftWaveDevice::Submit() {
    return Update(WaveOp::Submit, [&] {
        if (!m_buffer) return Fail("no buffer prepared");
        // Playback starts here only if no Pause came before; otherwise Restart starts it.
        m_looping = true;
        return 1;
    });
}

// Does not use Update, since reading the position cannot change whether the device plays. On
// failure bytes is left as it was.
int SoftWaveDevice::Position(uint32_t& bytes) {
    std::lock_guard lock(m_mutex);
    if (!Allow(WaveOp::Position)) return Fail("refused");
    if (!m_open) return Fail("device not open");
    bytes = CurrentPosition();
    return 1;
}

// Also accepted before Submit, in which case the flag holds back the start.
int SoftWaveDevice::Pause() {
    return Update(WaveOp::Pause, [&] {
        m_paused = true;
        return 1;
    });
}

int SoftWaveDevice::Restart() {
    return Update(WaveOp::Restart, [&] {
        m_paused = false;
        return 1;
    });
}

int SoftWaveDevice::SetVolume(uint32_t volume) {
    std::lock_guard lock(m_mutex);
    if (!Allow(WaveOp::Volume)) return Fail("refused");
    if (!m_open) return Fail("device not open");
    m_volume = volume;
    return 1;
}

// Does not ask Allow, so it cannot be refused, and a repeated call changes nothing. Format and
// last error text stay readable afterwards.
void SoftWaveDevice::Close() {
    std::lock_guard lock(m_mutex);
    if (PlayingLocked()) OnPlayingChanged(false);
    m_open = m_looping = m_paused = false;
    m_buffer = nullptr;
    m_size = 0;
}

bool SoftWaveDevice::IsOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}
std::string SoftWaveDevice::LastError() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}
bool SoftWaveDevice::IsPlaying() const {
    std::lock_guard lock(m_mutex);
    return PlayingLocked();
}
bool SoftWaveDevice::IsPaused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}
bool SoftWaveDevice::IsLooping() const {
    std::lock_guard lock(m_mutex);
    return m_looping;
}
uint32_t SoftWaveDevice::Volume() const {
    std::lock_guard lock(m_mutex);
    return m_volume;
}
PcmFormat SoftWaveDevice::Format() const {
    std::lock_guard lock(m_mutex);
    return m_format;
}
// The lock covers only the reading of the pointer, not the bytes behind it, which belong to the
// caller of Prepare.
const uint8_t* SoftWaveDevice::Buffer() const {
    std::lock_guard lock(m_mutex);
    return m_buffer;
}
uint32_t SoftWaveDevice::BufferSize() const {
    std::lock_guard lock(m_mutex);
    return m_size;
}

void NullWaveDevice::OnOpened() {
    m_microsBefore = 0;
    m_running = false;
}

void NullWaveDevice::OnPlayingChanged(bool playing) {
    const auto now = std::chrono::steady_clock::now();
    if (playing) {
        m_runStart = now;
    } else if (m_running) {
        // Adds the finished run to the total, so pauses do not count: 2 s played, 3 s paused and 1
        // s played give 3 s.
        m_microsBefore += static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - m_runStart).count());
    }
    m_running = playing;
}

uint32_t NullWaveDevice::CurrentPosition() {
    uint64_t micros = m_microsBefore;
    if (m_running)
        micros += static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - m_runStart)
                                            .count());
    // Whole sample frames only, as a real device reports them.
    const uint64_t frames = micros * m_format.samplesPerSec / 1000000u;
    return static_cast<uint32_t>(frames * m_format.blockAlign);
}

// Called by the base class with m_mutex held, so it must not lock again. The count goes up before
// the verdict, so refused attempts are included.
bool TestWaveDevice::Allow(WaveOp op) {
    switch (op) {
        case WaveOp::Open:
            ++m_calls.open;
            return !m_fail.open;
        case WaveOp::Prepare:
            ++m_calls.prepare;
            return !m_fail.prepare;
        case WaveOp::Submit:
            ++m_calls.submit;
            return !m_fail.submit;
        case WaveOp::Position:
            ++m_calls.position;
            return !m_fail.position;
        case WaveOp::Pause:
            ++m_calls.pause;
            return !m_fail.pause;
        case WaveOp::Restart:
            ++m_calls.restart;
            return !m_fail.restart;
        case WaveOp::Volume:
            ++m_calls.volume;
            return !m_fail.volume;
    }
    return false;
}

void TestWaveDevice::SetPosition(uint32_t bytes) {
    std::lock_guard lock(m_mutex);
    m_position = bytes;
}

// Unsigned addition wraps at 2^32 as the play position does: 0xFFFFFFF0 plus 0x20 gives 0x10.
void TestWaveDevice::Advance(uint32_t bytes) {
    std::lock_guard lock(m_mutex);
    m_position += bytes;
}

// Replaces the whole set of switches, so one left out of the new set works again. The counts are
// not reset.
void TestWaveDevice::SetFailures(const Failures& failures) {
    std::lock_guard lock(m_mutex);
    m_fail = failures;
}

// Returns a copy taken under the lock. The counts run on across Close and Open, so a test compares
// two copies to see what one step did.
TestWaveDevice::Counts TestWaveDevice::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

}  // namespace quorvan
