// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound output the player needs: one PCM format, one buffer played in an endless
// loop, a play position in bytes, pause and restart that act at once, and a volume.
//
// Life of a device object: Open (not playing) -> Prepare + Submit (looping) -> Pause /
// Restart -> Close; it may be opened again. The play position counts bytes played since
// Open and wraps at 2^32; byte k of it is byte k mod size of the looping buffer.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace quorvan {

// The wave format record: PCM, little-endian samples (8-bit unsigned, 16-bit signed).
struct PcmFormat {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 1;
    uint32_t samplesPerSec = 8000;
    uint32_t avgBytesPerSec = 8000;
    uint16_t blockAlign = 1;
    uint16_t bitsPerSample = 8;
    uint16_t extraSize = 0;
    friend bool operator==(const PcmFormat&, const PcmFormat&) = default;
};

// What the devices accept: PCM, 1-8 channels of 8 or 16 bits, a rate of 1-384000, and a
// block align and byte rate that agree with them.
bool IsPlayablePcm(const PcmFormat& format);

// Device volume: left level in the low 16 bits, right in the high 16; 0xFFFF is full.
constexpr uint32_t kFullVolume = 0xFFFFFFFFu;

class WaveDevice {
  public:
    virtual ~WaveDevice() = default;

    // Each returns 1 on success, 0 on failure (LastError says why).
    virtual int Open(const PcmFormat& format) = 0;
    // Describes the buffer to loop over; size must be a whole number of sample frames.
    // The buffer belongs to the caller and must stay valid until Close.
    virtual int Prepare(uint8_t* buffer, uint32_t size) = 0;
    // Starts looping over the prepared buffer (unless paused).
    virtual int Submit() = 0;
    virtual int Position(uint32_t& bytes) = 0;
    virtual int Pause() = 0;
    virtual int Restart() = 0;
    virtual int SetVolume(uint32_t volume) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual std::string LastError() const { return {}; }

    // Writers of the looping buffer hold this around each change, so that a device that
    // reads the buffer on its own thread never sees a half-written block.
    virtual void LockBuffer() {}
    virtual void UnlockBuffer() {}
};

// The system's default output through SDL2 (SDL_AUDIODRIVER picks the driver; "dummy"
// and "disk" need no sound hardware).
std::unique_ptr<WaveDevice> CreateSdlWaveDevice();

enum class WaveOp { Open, Prepare, Submit, Position, Pause, Restart, Volume };

// Shared bookkeeping of the two software devices below. Thread-safe.
class SoftWaveDevice : public WaveDevice {
  public:
    int Open(const PcmFormat& format) override;
    int Prepare(uint8_t* buffer, uint32_t size) override;
    int Submit() override;
    int Position(uint32_t& bytes) override;
    int Pause() override;
    int Restart() override;
    int SetVolume(uint32_t volume) override;
    void Close() override;
    bool IsOpen() const override;
    std::string LastError() const override;

    bool IsPlaying() const;  // looping and not paused
    bool IsPaused() const;
    bool IsLooping() const;
    uint32_t Volume() const;
    PcmFormat Format() const;
    const uint8_t* Buffer() const;
    uint32_t BufferSize() const;

  protected:
    // The hooks run under m_mutex.
    virtual bool Allow(WaveOp op) { return true; }  // false makes the operation fail
    virtual void OnOpened() {}
    virtual void OnPlayingChanged(bool playing) {}
    virtual uint32_t CurrentPosition() = 0;
    bool PlayingLocked() const { return m_open && m_looping && !m_paused; }

    mutable std::mutex m_mutex;
    PcmFormat m_format;

  private:
    int Fail(const char* why);
    template <class Change>
    int Update(WaveOp op, Change change);

    bool m_open = false;
    bool m_looping = false;
    bool m_paused = false;
    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_volume = kFullVolume;  // kept across Close and Open, like a mixer setting
    std::string m_error;
};

// Plays nothing and moves its position at the format's byte rate while playing. Stands in
// when there is no sound device, so that sound still paces playback.
class NullWaveDevice final : public SoftWaveDevice {
  protected:
    void OnOpened() override;
    void OnPlayingChanged(bool playing) override;
    uint32_t CurrentPosition() override;

  private:
    uint64_t m_microsBefore = 0;  // time played before the current run
    std::chrono::steady_clock::time_point m_runStart{};
    bool m_running = false;
};

// A device for tests: the position is whatever the test sets, and each operation can be
// made to fail. It counts what it was asked to do.
class TestWaveDevice final : public SoftWaveDevice {
  public:
    void SetPosition(uint32_t bytes);
    void Advance(uint32_t bytes);  // as a running device would, paused or not

    struct Failures {
        bool open = false, prepare = false, submit = false, position = false, pause = false,
             restart = false, volume = false;
    };
    void SetFailures(const Failures& failures);

    struct Counts {
        int open = 0, prepare = 0, submit = 0, position = 0, pause = 0, restart = 0, volume = 0;
    };
    Counts Calls() const;

  protected:
    bool Allow(WaveOp op) override;
    void OnOpened() override { m_position = 0; }
    uint32_t CurrentPosition() override { return m_position; }

  private:
    uint32_t m_position = 0;
    Failures m_fail;
    Counts m_calls;
};

}  // namespace quorvan
