// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound output: an 8192-byte ring that the device plays in an endless loop. The
// playback loops append decoded sound behind the device's play position, and Flow pauses
// the device when less than 1024 fresh bytes are ahead of it, so that it never replays
// stale sound, and restarts it once there are.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/message_sink.h"
#include "platform/wave_device.h"

namespace quorvan {

constexpr std::string_view kWavQAllocationFailedMessage = "m_pWavQ Allocation Failed";
constexpr std::string_view kSoundDeviceOpenErrorMessage = "Sound device open error !";
constexpr std::string_view kPrepareHeaderErrorMessage = "Preapre Header Error !";
constexpr std::string_view kSoundOutFailMessage = "Sound out fail !";

class CWaveOut {
  public:
    static constexpr uint32_t kRingSize = 8192;
    static constexpr uint32_t kMargin = 1024;                   // kept between write and play point
    static constexpr uint32_t kMaxBlock = kRingSize - kMargin;  // 7168: largest block in one go

    // device: the output to use, owned by the caller (tests); nullptr means the system's
    // default output. sink: where failures go; nullptr means DefaultMessageSink().
    explicit CWaveOut(WaveDevice* device = nullptr, MessageSink* sink = nullptr);
    ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // Resets the ring and opens the device with the format. When the device cannot be
    // opened this shows "Sound device open error !" (once, until an open succeeds), returns
    // 0 and carries on with a silent stand-in that plays at the same rate, so that the
    // loops keep their pace and never wait for a device that is not there.
    int Open(const PcmFormat& format);
    // Zeroes the ring and starts the device looping over it (silence). Called when a
    // playback loop starts. The first restart after it waits until the margin and the
    // largest block so far are queued, a block comes that only a playing device makes room
    // for, or the next block is overdue (twice the largest one's time): started on the first
    // block alone, the device would run below the margin before the next block came, be
    // paused and play a gap of silence.
    int Prime();
    // Copies a block behind the play position, whole or not at all: 0 when it does not fit
    // yet (1024 bytes must stay free before the play point) and nothing of it is placed; the
    // caller retries. A running device never takes more than 7168 bytes at once, so larger
    // sound must be cut by the caller (AppendUntilTaken does).
    int Append(const uint8_t* samples, uint32_t n);
    // Once per loop pass: pauses the device below 1024 queued bytes, restarts it above
    // (above the margin and the largest block the first time after Prime).
    void Flow();
    // Milliseconds until the device, playing on, has fewer than 1024 fresh bytes ahead of it
    // and Flow must stop it: a loop that waits longer than this would let it play the ring's
    // old sound again. 0 when that is already so; kNoFlowDue while nothing plays.
    static constexpr uint32_t kNoFlowDue = 0xFFFFFFFFu;
    uint32_t FlowDueMs();
    void Close();
    // Milliseconds for the start's wait; msClock unless set (tests).
    void SetClock(uint32_t (*clock)()) { m_clock = clock; }

    // v in 0-65535, the same for left and right.
    void SetVolume(uint32_t v);
    uint32_t Volume() const;
    void SetMute(int f);
    int Mute() const;

    // State, for status and tests.
    bool IsOpen() const;
    bool UsingStandIn() const;
    uint32_t Written() const;
    uint32_t Queued() const;
    uint32_t WriteOffset() const;
    bool Paused() const;
    bool FirstSync() const;
    const uint8_t* Ring() const { return m_pWavQ.get(); }

  private:
    WaveDevice* Device() const { return m_active; }
    void Show(std::string_view text, std::string detail = {});
    uint32_t Played(uint32_t position) const;
    // Brings written and queued up to date with the play position; false when the device
    // cannot say where it is.
    bool Sync();
    void Resync(uint32_t played);
    int Place(const uint8_t* samples, uint32_t n);
    // Whether Flow may restart the held device (see Prime).
    bool StartsNow();
    void ApplyVolume();

    MessageSink* m_sink;
    std::unique_ptr<WaveDevice> m_ownDevice;  // the default output when none was given
    WaveDevice* m_device;                     // the output asked for
    NullWaveDevice m_standIn;                 // used when m_device will not open
    WaveDevice* m_active = nullptr;           // the open one, or none
    std::unique_ptr<uint8_t[]> m_pWavQ;       // the ring

    mutable std::mutex m_lock;  // the loops' thread and the window thread both call in
    PcmFormat m_format;
    uint32_t m_writeOffset = 0;
    uint32_t m_written = 0;
    uint32_t m_queued = 0;
    bool m_paused = false;
    bool m_firstSync = false;
    bool m_starting = false;       // primed, and not yet restarted by Flow
    bool m_refusedPaused = false;  // a block did not fit while the device was held
    uint32_t m_largestBlock = 0;   // since Prime
    bool m_holding = false;        // held with the margin queued, since m_holdSince
    uint32_t m_holdSince = 0;
    uint32_t (*m_clock)() = nullptr;
    bool m_openErrorShown = false;
    uint32_t m_volume = kFullVolume;
    bool m_muted = false;
};

}  // namespace quorvan
