// SPDX-License-Identifier: GPL-3.0-or-later
// The default sound output through SDL2's audio callback. SDL has no looping buffer and no
// device volume, so the callback does both: it copies from the looping buffer at the play
// position, scales by the volume, and advances the position.

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/wave_device.h"

namespace quorvan {

namespace {

// SDL's subsystem set-up is process-wide and not thread-safe.
std::mutex& SdlLock() {
    static std::mutex lock;
    return lock;
}

// About 16 ms per callback, as a power of two sample frames.
uint16_t CallbackFrames(uint32_t rate) {
    uint32_t frames = 64;
    while (frames < 4096 && frames * 64 < rate) frames *= 2;
    return static_cast<uint16_t>(frames);
}

class SdlWaveDevice final : public WaveDevice {
  public:
    ~SdlWaveDevice() override { Close(); }

    int Open(const PcmFormat& format) override;
    int Prepare(uint8_t* buffer, uint32_t size) override;
    int Submit() override;
    int Position(uint32_t& bytes) override;
    int Pause() override;
    int Restart() override;
    int SetVolume(uint32_t volume) override;
    void Close() override;
    bool IsOpen() const override { return m_id != 0; }
    std::string LastError() const override { return m_error; }
    void LockBuffer() override {
        if (m_id) SDL_LockAudioDevice(m_id);
    }
    void UnlockBuffer() override {
        if (m_id) SDL_UnlockAudioDevice(m_id);
    }

  private:
    static void SDLCALL Callback(void* self, Uint8* stream, int len) {
        static_cast<SdlWaveDevice*>(self)->Fill(stream, static_cast<uint32_t>(len));
    }
    void Fill(uint8_t* out, uint32_t len);
    void CopyScaled(uint8_t* out, const uint8_t* in, uint32_t len) const;
    void UpdatePause();
    int Fail(const char* what) {
        m_error = std::string(what) + ": " + SDL_GetError();
        return 0;
    }

    // Called from the owner's thread; open/close are not meant to race with the others.
    SDL_AudioDeviceID m_id = 0;
    PcmFormat m_format;
    std::string m_error;
    bool m_paused = false;

    // Shared with the callback; changed only under the SDL device lock.
    uint8_t* m_buffer = nullptr;
    uint32_t m_size = 0;
    bool m_looping = false;
    uint32_t m_position = 0;
    uint32_t m_volume = kFullVolume;
    uint8_t m_silence = 0;
};

int SdlWaveDevice::Open(const PcmFormat& format) {
    Close();
    if (!IsPlayablePcm(format)) {
        m_error = "unsupported PCM format";
        return 0;
    }
    std::lock_guard lock(SdlLock());
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail("SDL audio");
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = static_cast<int>(format.samplesPerSec);
    want.format = format.bitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = CallbackFrames(format.samplesPerSec);
    want.callback = &SdlWaveDevice::Callback;
    want.userdata = this;
    // No changes allowed: SDL converts to what the hardware takes, and the callback always
    // sees this format, so positions count bytes of it.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        Fail("open");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    // Opened paused; nothing is read before Submit.
    m_id = id;
    m_format = format;
    m_paused = false;
    m_buffer = nullptr;
    m_size = 0;
    m_looping = false;
    m_position = 0;
    m_silence = format.bitsPerSample == 8 ? 0x80 : 0;
    return 1;
}

int SdlWaveDevice::Prepare(uint8_t* buffer, uint32_t size) {
    if (!m_id) {
        m_error = "device not open";
        return 0;
    }
    if (!buffer || size == 0 || size % m_format.blockAlign != 0) {
        m_error = "buffer is not a whole number of sample frames";
        return 0;
    }
    SDL_LockAudioDevice(m_id);
    m_buffer = buffer;
    m_size = size;
    SDL_UnlockAudioDevice(m_id);
    return 1;
}

int SdlWaveDevice::Submit() {
    if (!m_id || !m_buffer) {
        m_error = m_id ? "no buffer prepared" : "device not open";
        return 0;
    }
    SDL_LockAudioDevice(m_id);
    m_looping = true;
    SDL_UnlockAudioDevice(m_id);
    UpdatePause();
    return 1;
}

void SdlWaveDevice::UpdatePause() {
    SDL_LockAudioDevice(m_id);
    const bool play = m_looping && !m_paused;
    SDL_UnlockAudioDevice(m_id);
    SDL_PauseAudioDevice(m_id, play ? 0 : 1);
}

int SdlWaveDevice::Position(uint32_t& bytes) {
    if (!m_id) {
        m_error = "device not open";
        return 0;
    }
    SDL_LockAudioDevice(m_id);
    bytes = m_position;
    SDL_UnlockAudioDevice(m_id);
    return 1;
}

int SdlWaveDevice::Pause() {
    if (!m_id) {
        m_error = "device not open";
        return 0;
    }
    m_paused = true;
    UpdatePause();
    return 1;
}

int SdlWaveDevice::Restart() {
    if (!m_id) {
        m_error = "device not open";
        return 0;
    }
    m_paused = false;
    UpdatePause();
    return 1;
}

int SdlWaveDevice::SetVolume(uint32_t volume) {
    if (!m_id) {
        m_volume = volume;  // no callback can run
        m_error = "device not open";
        return 0;
    }
    SDL_LockAudioDevice(m_id);
    m_volume = volume;
    SDL_UnlockAudioDevice(m_id);
    return 1;
}

void SdlWaveDevice::Close() {
    if (!m_id) return;
    std::lock_guard lock(SdlLock());
    SDL_CloseAudioDevice(m_id);  // waits for the callback thread to end
    m_id = 0;
    m_buffer = nullptr;
    m_size = 0;
    m_looping = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlWaveDevice::Fill(uint8_t* out, uint32_t len) {
    if (!m_looping || !m_buffer || m_size == 0) {
        std::memset(out, m_silence, len);
        return;
    }
    // The position is always a whole number of frames and so is the buffer size, so a
    // wrap never splits a sample.
    uint32_t index = m_position % m_size;
    uint32_t done = 0;
    while (done < len) {
        const uint32_t run = std::min(len - done, m_size - index);
        CopyScaled(out + done, m_buffer + index, run);
        done += run;
        index = 0;
    }
    m_position += len;
}

void SdlWaveDevice::CopyScaled(uint8_t* out, const uint8_t* in, uint32_t len) const {
    if (m_volume == kFullVolume) {
        std::memcpy(out, in, len);
        return;
    }
    const uint32_t left = m_volume & 0xFFFF;
    const uint32_t right = m_volume >> 16;
    const uint32_t channels = m_format.channels;
    // Mono follows the left level, as a device with one volume control does.
    auto level = [&](uint32_t sampleIndex) {
        return (channels == 2 && sampleIndex % 2 == 1) ? right : left;
    };
    if (m_format.bitsPerSample == 16) {
        // Sample boundaries in the stream match those in the buffer (both frame-aligned).
        for (uint32_t i = 0; i + 1 < len; i += 2) {
            const int16_t s = static_cast<int16_t>(in[i] | (in[i + 1] << 8));
            const int32_t scaled =
                (static_cast<int32_t>(s) * static_cast<int32_t>(level(i / 2))) / 0xFFFF;
            out[i] = static_cast<uint8_t>(scaled & 0xFF);
            out[i + 1] = static_cast<uint8_t>((scaled >> 8) & 0xFF);
        }
    } else {
        for (uint32_t i = 0; i < len; ++i) {
            const int32_t s = static_cast<int32_t>(in[i]) - 128;
            out[i] = static_cast<uint8_t>(128 + s * static_cast<int32_t>(level(i)) / 0xFFFF);
        }
    }
}

}  // namespace

std::unique_ptr<WaveDevice> CreateSdlWaveDevice() {
    return std::make_unique<SdlWaveDevice>();
}

}  // namespace quorvan
