// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the playback loops need of the AVI capture: whether it runs, a place for the sound
// units it records and, for the live loop, the pictures. The capture command and the
// writer behind it fill this in; the engine works without one (no capture).

#include <cstdint>

namespace quorvan {

class AviSink {
  public:
    virtual ~AviSink() = default;
    // Capture is running; read by the worker on every unit it could write.
    virtual bool IsActive() const = 0;
    // One sound unit as the source holds it (before decoding), to the audio stream.
    // 0 on success, otherwise the writer's result code.
    virtual int WriteAudio(const uint8_t* bytes, uint32_t n) = 0;
    // One picture to the video stream as a key frame: a 24-bit DIB of width x height
    // pixels, bottom row first, rows of 3 x width bytes (blue, green, red) back to back.
    // 0 on success, otherwise the writer's result code.
    virtual int WriteVideo(const uint8_t* dib, uint32_t width, uint32_t height) = 0;
};

}  // namespace quorvan
