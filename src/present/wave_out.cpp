// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/wave_out.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/ms_clock.h"

namespace quorvan {

namespace {

// Holds a device's buffer lock around changes to the ring it plays.
class BufferLock {
  public:
    explicit BufferLock(WaveDevice* device) : m_device(device) {
        if (m_device) m_device->LockBuffer();
    }
    ~BufferLock() {
        if (m_device) m_device->UnlockBuffer();
    }
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;

  private:
    WaveDevice* m_device;
};

uint8_t SilenceByte(const PcmFormat& format) {
    return format.bitsPerSample == 8 ? 0x80 : 0;
}

}  // namespace

CWaveOut::CWaveOut(WaveDevice* device, MessageSink* sink) : m_sink(sink), m_clock(&msClock) {
    if (!device) {
        m_ownDevice = CreateSdlWaveDevice();
        device = m_ownDevice.get();
    }
    m_device = device;
    m_pWavQ.reset(new (std::nothrow) uint8_t[kRingSize]);
    if (m_pWavQ)
        std::memset(m_pWavQ.get(), 0, kRingSize);
    else
        Show(kWavQAllocationFailedMessage);
}

CWaveOut::~CWaveOut() {
    Close();
}

void CWaveOut::Show(std::string_view text, std::string detail) {
    MessageSink& sink = m_sink ? *m_sink : DefaultMessageSink();
    sink.Show(UserMessage{std::string(text), {}, std::move(detail)});
}

int CWaveOut::Open(const PcmFormat& format) {
    bool showError = false;
    std::string detail;
    int result = 1;
    {
        std::lock_guard lock(m_lock);
        m_writeOffset = m_written = m_queued = 0;
        m_paused = false;  // a freshly opened device runs
        m_firstSync = true;
        m_starting = m_refusedPaused = m_holding = false;
        m_format = format;
        if (m_active) {
            m_active->Close();
            m_active = nullptr;
        }
        if (m_pWavQ) std::memset(m_pWavQ.get(), SilenceByte(format), kRingSize);
        if (m_device->Open(format)) {
            m_active = m_device;
            m_openErrorShown = false;
        } else {
            result = 0;
            detail = m_device->LastError();
            showError = !m_openErrorShown;
            m_openErrorShown = true;
            // A format that nothing plays leaves no output at all; Append then discards.
            if (m_standIn.Open(format)) m_active = &m_standIn;
        }
        ApplyVolume();  // a reopened device keeps the level and the mute
    }
    // Outside the lock: a message box may take its time.
    if (showError) Show(kSoundDeviceOpenErrorMessage, std::move(detail));
    return result;
}

int CWaveOut::Prime() {
    std::string_view failure;
    std::string detail;
    {
        std::lock_guard lock(m_lock);
        if (!m_active || !m_pWavQ) return 1;
        {
            BufferLock buffer(m_active);
            std::memset(m_pWavQ.get(), SilenceByte(m_format), kRingSize);
        }
        if (!m_active->Prepare(m_pWavQ.get(), kRingSize)) {
            failure = kPrepareHeaderErrorMessage;
            detail = m_active->LastError();
        } else if (!m_active->Submit()) {
            failure = kSoundOutFailMessage;
            detail = m_active->LastError();
        } else {
            m_starting = true;
            m_refusedPaused = m_holding = false;
            m_largestBlock = 0;
        }
    }
    if (failure.empty()) return 1;
    Show(failure, std::move(detail));
    return 0;
}

uint32_t CWaveOut::Played(uint32_t position) const {
    const uint32_t align = m_format.blockAlign;
    return align > 1 ? position - position % align : position;
}

void CWaveOut::Resync(uint32_t played) {
    // The next samples go where the device will play next; the ring index of a byte of the
    // play position is that position mod the ring size.
    m_written = played;
    m_writeOffset = played % kRingSize;
    m_queued = 0;
}

bool CWaveOut::Sync() {
    uint32_t position = 0;
    if (!m_active->Position(position)) return false;
    const uint32_t played = Played(position);
    // Compared as a signed distance, so that the 32-bit byte counters may wrap.
    const int32_t ahead = static_cast<int32_t>(m_written - played);
    if (ahead < 0 || static_cast<uint32_t>(ahead) > kRingSize)
        Resync(played);  // overtaken by the device, or its counter went back
    else
        m_queued = static_cast<uint32_t>(ahead);
    return true;
}

int CWaveOut::Place(const uint8_t* samples, uint32_t n) {
    // A paused device reads nothing, so it needs no margin ahead of it; without this a
    // block over 7168 - queued bytes would wait for a device that never moves.
    const uint32_t room = m_paused ? kRingSize : kMaxBlock;
    if (m_queued + n > room) {
        if (m_paused) m_refusedPaused = true;
        return 0;
    }
    {
        BufferLock buffer(m_active);
        const uint32_t first = std::min(n, kRingSize - m_writeOffset);
        std::memcpy(m_pWavQ.get() + m_writeOffset, samples, first);
        if (n > first) std::memcpy(m_pWavQ.get(), samples + first, n - first);
    }
    m_largestBlock = std::max(m_largestBlock, n);
    m_writeOffset = (m_writeOffset + n) % kRingSize;
    m_written += n;
    m_queued += n;
    return 1;
}

int CWaveOut::Append(const uint8_t* samples, uint32_t n) {
    std::lock_guard lock(m_lock);
    if (!m_active || !m_pWavQ) return 1;  // no output: nothing to wait for
    if (!samples || n == 0) return 1;
    if (!Sync()) return 0;
    return Place(samples, n);
}

void CWaveOut::Flow() {
    std::lock_guard lock(m_lock);
    if (!m_active || !Sync()) return;
    if (m_queued < kMargin) {
        if (!m_paused && m_active->Pause()) {
            uint32_t position = 0;
            if (m_firstSync && m_active->Position(position)) {
                Resync(Played(position));
                m_firstSync = false;
            }
            m_paused = true;
        }
    } else if (!m_paused) {
        m_starting = false;  // playing fresh sound already
    } else if (StartsNow() && m_active->Restart()) {
        m_paused = false;
        m_starting = false;
        m_refusedPaused = false;
    }
}

bool CWaveOut::StartsNow() {
    if (!m_starting || m_queued >= kMargin + m_largestBlock || m_refusedPaused) return true;
    // A source that sends one block and then nothing for a while is heard all the same:
    // the next block is overdue once twice the time the largest one plays has gone by.
    const uint32_t now = m_clock();
    if (!m_holding) {
        m_holding = true;
        m_holdSince = now;
    }
    const uint64_t blockMs =
        m_format.avgBytesPerSec ? uint64_t{m_largestBlock} * 1000 / m_format.avgBytesPerSec : 0;
    return MsBetween(m_holdSince, now) >= 2 * blockMs;
}

uint32_t CWaveOut::FlowDueMs() {
    std::lock_guard lock(m_lock);
    if (!m_active || m_paused || !Sync()) return kNoFlowDue;
    if (m_queued < kMargin || m_format.avgBytesPerSec == 0) return 0;
    // Rounded down: better a look too early than a little old sound.
    return static_cast<uint32_t>(static_cast<uint64_t>(m_queued - kMargin) * 1000u /
                                 m_format.avgBytesPerSec);
}

void CWaveOut::Close() {
    std::lock_guard lock(m_lock);
    if (!m_active) return;
    m_active->Pause();
    m_active->Close();
    m_active = nullptr;
    m_paused = false;
}

void CWaveOut::ApplyVolume() {
    if (m_active) m_active->SetVolume(m_muted ? 0 : m_volume);
}

void CWaveOut::SetVolume(uint32_t v) {
    std::lock_guard lock(m_lock);
    m_volume = (v & 0xFFFF) * 0x10001u;
    if (!m_muted && m_active) m_active->SetVolume(m_volume);
}

uint32_t CWaveOut::Volume() const {
    std::lock_guard lock(m_lock);
    return m_volume & 0xFFFF;
}

void CWaveOut::SetMute(int f) {
    std::lock_guard lock(m_lock);
    m_muted = f != 0;
    ApplyVolume();
}

int CWaveOut::Mute() const {
    std::lock_guard lock(m_lock);
    return m_muted ? 1 : 0;
}

bool CWaveOut::IsOpen() const {
    std::lock_guard lock(m_lock);
    return m_active != nullptr;
}
bool CWaveOut::UsingStandIn() const {
    std::lock_guard lock(m_lock);
    return m_active == &m_standIn;
}
uint32_t CWaveOut::Written() const {
    std::lock_guard lock(m_lock);
    return m_written;
}
uint32_t CWaveOut::Queued() const {
    std::lock_guard lock(m_lock);
    return m_queued;
}
uint32_t CWaveOut::WriteOffset() const {
    std::lock_guard lock(m_lock);
    return m_writeOffset;
}
bool CWaveOut::Paused() const {
    std::lock_guard lock(m_lock);
    return m_paused;
}
bool CWaveOut::FirstSync() const {
    std::lock_guard lock(m_lock);
    return m_firstSync;
}

}  // namespace quorvan
