// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts the DVR's byte stream into video units, audio units and ControlMessages. Fed with
// receive blocks of any size; a unit may span any number of blocks, and everything carries
// over from one session to the next (the owner never resets it).
//
// Complete units go out through FrameSink: the network client's CFrameQueues, or whatever a
// test or tool wants to see.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "frame/frame_model.h"
#include "frame/frame_queue.h"
#include "net/boundary_scan.h"
#include "platform/notify.h"

namespace quorvan {

constexpr uint32_t kDemuxVideoBuffer = 131072;
constexpr uint32_t kDemuxAudioBuffer = 4096;
constexpr uint32_t kDemuxControlBuffer = 1024;

// The stream carries no time: every video unit is given this one.
FrameInfo LiveVideoFrameInfo();

class CDemultiplexer {
  public:
    enum ParserState : int { kSearching = 0, kVideo = 1, kAudio = 2, kControl = 3 };

    // Both sinks must outlive the demultiplexer. Posts WM_NET_STATUS and WM_NET_CLOSED to
    // notifier when one is set.
    CDemultiplexer(FrameSink& video, FrameSink& audio, Notifier* notifier = nullptr);
    virtual ~CDemultiplexer() = default;
    CDemultiplexer(const CDemultiplexer&) = delete;
    CDemultiplexer& operator=(const CDemultiplexer&) = delete;

    void SetNotifier(Notifier* notifier) { m_notifier = notifier; }
    // Forgets everything carried over, as a new demultiplexer, keeping the sinks, the
    // notifier and the buffers' memory. For tools and fuzzers that run many streams.
    void ResetToNew();

    // Scans one receive block. Runs of media bytes are searched and copied in bulk; the
    // result is the same, byte for byte and state for state, as DemultiplexBytewise.
    void Demultiplex(const uint8_t* bytes, size_t count);
    // The plain form, one byte at a time through the shift register; kept as the reference.
    void DemultiplexBytewise(const uint8_t* bytes, size_t count);

    // Acts on one complete ControlMessage of size bytes (its start code included). Fields
    // beyond size read as 0, so a message shorter than 12 bytes carries no command.
    void DispatchControl(const uint8_t* message, size_t size);

    // DVR status words 1-5 (index 0-4) from the last status messages.
    uint16_t StatusWord(int index) const { return m_status[index]; }

    // What carries over between blocks; for tests and diagnostics.
    struct Snapshot {
        uint32_t shiftRegister;
        int parserState;
        int previousState;
        uint32_t videoCount;
        uint32_t audioCount;
        uint32_t audioSkip;
        uint32_t controlCount;
        uint16_t controlLength;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    Snapshot State() const;

  private:
    void Step(uint8_t b);
    void Boundary(uint8_t type);
    void SetRegisterFrom(const uint8_t* end);

    FindBoundaryFn m_findBoundary;
    FrameSink& m_videoSink;
    FrameSink& m_audioSink;
    Notifier* m_notifier;

    uint32_t m_register = 0xFFFFFFFFu;
    int m_state = kSearching;
    int m_previous = kSearching;
    std::unique_ptr<uint8_t[]> m_video;
    uint32_t m_videoCount = 4;
    FrameInfo m_videoInfo;
    std::unique_ptr<uint8_t[]> m_audio;
    uint32_t m_audioCount = 0;
    uint32_t m_audioSkip = 0;
    uint8_t m_control[kDemuxControlBuffer];
    uint32_t m_controlCount = 4;
    uint16_t m_controlLength = 0;
    uint16_t m_status[5] = {0, 0, 0, 0, 0};
};

}  // namespace quorvan
