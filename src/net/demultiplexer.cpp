// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/demultiplexer.h"

#include <cstring>

#include "net/boundary_scan.h"
#include "net/control_message.h"
#include "net/hex.h"

namespace quorvan {

namespace {

// Splits a byte stream into video, audio and control units with a small state machine. Step stores
// each byte in the current unit's buffer and shifts it into a 32-bit register; when that shows a
// start code, Boundary hands finished media to its sink and selects the next state. Control
// messages end by their own length field instead and go to DispatchControl. Demultiplex reaches
// the same results by copying whole runs, using Step where single bytes matter. Position, counts
// and partial units live in members, so units may span calls.
constexpr FrameInfo kAudioInfo{};

// Start codes 00 00 01 F0-FF end units; lower types occur inside pictures.
constexpr bool IsBoundary(uint32_t reg) {
    // The mask ignores the low four bits of the type: 000001F3 matches, 000001E3 does not.
    return (reg & 0xFFFFFFF0u) == 0x000001F0u;
}

}  // namespace

FrameInfo LiveVideoFrameInfo() {
    FrameInfo info;
    info.time.year = 2008;
    info.time.month = 1;
    info.time.dayOfWeek = 0;
    info.time.day = 1;
    info.time.hour = 10;
    info.words[2] = 1;
    return info;
}

CDemultiplexer::CDemultiplexer(FrameSink& video, FrameSink& audio, Notifier* notifier)
    : m_findBoundary(BoundaryScanner()),
      m_videoSink(video),
      m_audioSink(audio),
      m_notifier(notifier),
      m_video(new uint8_t[kDemuxVideoBuffer]),
      m_videoInfo(LiveVideoFrameInfo()),
      m_audio(new uint8_t[kDemuxAudioBuffer]) {
    // The media buffers and m_control have no initial contents until this call fills them.
    ResetToNew();
}

void CDemultiplexer::ResetToNew() {
    // All ones keeps a start code from appearing before four real bytes have arrived; from zero,
    // the bytes 01 F0 alone would match.
    m_register = 0xFFFFFFFFu;
    m_state = kSearching;
    m_previous = kSearching;
    // The buffer's first four bytes hold the unit's own start code, so a count of 4 means empty.
    m_videoCount = 4;
    m_audioCount = 0;
    m_audioSkip = 0;
    m_controlCount = 4;
    m_controlLength = 0;
    std::memset(m_status, 0, sizeof m_status);
    std::memset(m_video.get(), 0, kDemuxVideoBuffer);
    std::memset(m_audio.get(), 0, kDemuxAudioBuffer);
    std::memset(m_control, 0, sizeof m_control);
    const uint8_t videoStart[4] = {0x00, 0x00, 0x01, kTypeVideoPredicted};
    std::memcpy(m_video.get(), videoStart, 4);
    std::memcpy(m_control, kControlStartCode, 4);
}

CDemultiplexer::Snapshot CDemultiplexer::State() const {
    return Snapshot{m_register,   m_state,     m_previous,     m_videoCount,
                    m_audioCount, m_audioSkip, m_controlCount, m_controlLength};
}

void CDemultiplexer::Boundary(uint8_t type) {
    if (m_audioCount != 0) {
        // The start code's bytes went into the unit too; with a short unit the header skip
        // may have taken some of them, and then nothing else is left.
        const uint32_t length = m_audioCount >= 4 ? m_audioCount - 4 : 0;
        m_audioSink.Put(m_audio.get(), length, kAudioInfo);
        m_audioCount = 0;
        m_audioSkip = 0;
    }
    if (type == kTypeVideoPredicted || type == kTypeVideoFull) {
        if (m_videoCount > 4) {
            // The last four bytes stored belong to the start code that ended the unit. With 100
            // payload bytes the count is 4 + 100 + 4 = 108 and the sink gets 104. A video unit
            // interrupted by audio stays pending until the next video start code.
            m_videoSink.Put(m_video.get(), m_videoCount - 4, m_videoInfo);
            m_videoCount = 4;
        }
        m_previous = m_state;
        m_state = kVideo;
        // Patched only after the old unit has gone out, since that unit carries its own type here.
        m_video[3] = type;
    } else if (type == kTypeAudio0) {
        m_previous = m_state;
        m_state = kAudio;
    } else if (type == kTypeControl) {
        // A control start code inside a message restarts it; m_previous must keep the media state,
        // or the finished message would return to kControl.
        if (m_state != kControl) m_previous = m_state;
        m_state = kControl;
        m_controlCount = 4;
    }
}

void CDemultiplexer::Step(uint8_t b) {
    m_register = (m_register << 8) | b;
    switch (m_state) {
        case kVideo:
            if (m_videoCount < kDemuxVideoBuffer) m_video[m_videoCount++] = b;
            break;
        case kAudio:
            if (m_audioCount < kDemuxAudioBuffer) {
                m_audio[m_audioCount] = b;
                if (m_audioSkip < 2)
                    ++m_audioSkip;  // a header byte: the next byte overwrites it
                else
                    ++m_audioCount;
            }
            break;
        case kControl:
            m_control[m_controlCount++] = b;
            if (m_controlCount == 8) m_controlLength = Hex4Decode(m_control + 4);
            // Length text 000C ends the message at its 12th byte. A length below 8, or one that
            // does not decode and so reads as 0, ends it at 8 bytes, which carry no command.
            if (m_controlCount >= 8 && m_controlCount >= m_controlLength) {
                // Saved because the count is reset for the next message before this one is
                // dispatched.
                const uint32_t size = m_controlCount;
                m_state = m_previous;
                m_controlCount = 4;
                DispatchControl(m_control, size);
                return;  // the completing byte opens no unit
            }
            if (m_controlCount == kDemuxControlBuffer) {
                // Longer than anything the DVR sends: dropped; scanning goes on from here.
                m_state = m_previous;
                m_controlCount = 4;
            }
            break;
        default:
            break;
    }
    if (IsBoundary(m_register)) Boundary(b);
}

void CDemultiplexer::DemultiplexBytewise(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) Step(bytes[i]);
}

void CDemultiplexer::SetRegisterFrom(const uint8_t* end) {
    // Needs four readable bytes before end.
    m_register = uint32_t(end[-4]) << 24 | uint32_t(end[-3]) << 16 | uint32_t(end[-2]) << 8 |
                 uint32_t(end[-1]);
}

void CDemultiplexer::Demultiplex(const uint8_t* p, size_t n) {
    // The first three bytes complete start codes begun in the previous block.
    size_t i = 0;
    for (; i < n && i < 3; ++i) Step(p[i]);
    while (i < n) {
        // The state is tested again on each pass because Step and Boundary can change it.
        if (m_state == kControl || (m_state == kAudio && m_audioSkip < 2)) {
            Step(p[i++]);  // short stretches: message bytes and audio header bytes
            continue;
        }
        // A run of media (or ignored) bytes up to and including the next boundary's type byte.
        const size_t k = m_findBoundary(p, n, i);
        const size_t end = k < n ? k + 1 : n;
        const size_t run = end - i;
        if (m_state == kVideo) {
            // Bytes beyond the room are dropped, but the scan still moves past the whole run to
            // the next boundary.
            const size_t room = kDemuxVideoBuffer - m_videoCount;
            const size_t take = run < room ? run : room;
            std::memcpy(m_video.get() + m_videoCount, p + i, take);
            m_videoCount += static_cast<uint32_t>(take);
        } else if (m_state == kAudio) {
            const size_t room = kDemuxAudioBuffer - m_audioCount;
            const size_t take = run < room ? run : room;
            std::memcpy(m_audio.get() + m_audioCount, p + i, take);
            m_audioCount += static_cast<uint32_t>(take);
        }
        // The loop starts at index 3 at the earliest, so end is at least 4 and the four bytes read
        // lie inside this block. Boundary does not touch the register, so it is ready for a later
        // Step.
        SetRegisterFrom(p + end);
        i = end;
        if (k < n) Boundary(p[k]);
    }
}

void CDemultiplexer::DispatchControl(const uint8_t* message, size_t size) {
    const ControlView view(message, size);
    switch (view.Command()) {
        case kCmdStatusWords:
            for (int i = 0; i < 5; ++i) m_status[i] = view.Param(static_cast<size_t>(i));
            // Posted after the words are stored, because CNetClient's forwarder copies them while
            // handling this message.
            if (m_notifier) m_notifier->Post(WM_NET_STATUS);
            break;
        case kCmdStatusWord:
            // Replaces only the fifth word; the other four keep their last values.
            m_status[4] = view.Param(0);
            if (m_notifier) m_notifier->Post(WM_NET_STATUS);
            break;
        case kCmdSessionEnd:
            if (m_notifier) m_notifier->Post(WM_NET_CLOSED);
            break;
        default:
            break;  // 0005, 0006 and unknown commands need nothing
    }
}

}  // namespace quorvan
