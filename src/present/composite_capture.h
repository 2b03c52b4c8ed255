// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The AVI composite: while screen-layout capture runs in Player mode, every drawn channel
// is also drawn into a picture of the AVI frame size, and the picture goes to the AVI
// writer as one frame whenever a channel comes round again (one frame per round).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "present/layout.h"
#include "present/surface.h"

namespace quorvan {

// Where composite frames go: the AVI writer, or a test's recorder.
class VideoFrameSink {
  public:
    virtual ~VideoFrameSink() = default;
    // Geometry of the frames the sink takes.
    virtual int FrameWidth() const = 0;
    virtual int FrameHeight() const = 0;
    // One frame: FrameWidth x FrameHeight pixels, bytes blue, green, red, bottom row first,
    // rows of 3 x width bytes. Returns 0 when written, otherwise the sink's failure code.
    virtual int WriteVideo(const uint8_t* pixels, int keyFlag) = 0;
};

constexpr int kMaxCompositeWidth = 720;
constexpr int kMaxCompositeHeight = 576;
constexpr size_t kCompositeFrameBytes = size_t(kMaxCompositeWidth) * kMaxCompositeHeight * 3;

class CompositeCapture {
  public:
    CompositeCapture() = default;
    CompositeCapture(const CompositeCapture&) = delete;
    CompositeCapture& operator=(const CompositeCapture&) = delete;

    // On: the frame buffer is allocated the first time and zeroed every time. Either way
    // the drawn set is emptied.
    void SetOn(bool on);
    bool IsOn() const { return m_on; }
    void SetSink(VideoFrameSink* sink) { m_sink = sink; }
    VideoFrameSink* Sink() const { return m_sink; }

    // The sink's frame size when a frame of it fits the frame buffer and the conversions
    // (even, at most 720 x 576); false otherwise, and then nothing is composed.
    bool FrameSize(int* width, int* height) const;

    uint16_t DrawnSet() const { return m_drawn; }
    bool IsDrawn(int channel) const { return (m_drawn >> (channel & 15)) & 1; }
    void MarkDrawn(int channel) { m_drawn |= uint16_t(1u << (channel & 15)); }
    void ClearDrawnSet() { m_drawn = 0; }

    // When the channel is already in the composite: hand the surface (display format on the
    // accelerated path, the 24-bit canvas on the plain one) to the sink as a key frame, and
    // start a new round.
    void EmitIfDrawn(int channel, const SurfaceSlot& picture);

    // The AVI surface (accelerated path, display format) and the canvas (plain path, 24-bit).
    SurfaceSlot& Surface() { return m_surface; }
    SurfaceSlot& Canvas() { return m_canvas; }
    // Makes the slot hold a width x height surface of the format; a new canvas is black.
    bool EnsureSurface(SurfaceSlot& slot, int width, int height, int pixelFormat, bool black);

    CellRect cells[kMaxLayoutChannels];

    const uint8_t* Frame() const { return m_frame.get(); }
    uint64_t FramesEmitted() const { return m_emitted; }

  private:
    bool m_on = false;
    VideoFrameSink* m_sink = nullptr;
    std::unique_ptr<uint8_t[]> m_frame;
    uint16_t m_drawn = 0;
    uint64_t m_emitted = 0;
    SurfaceSlot m_surface;
    SurfaceSlot m_canvas;
};

}  // namespace quorvan
