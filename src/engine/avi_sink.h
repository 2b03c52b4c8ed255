#pragma once
// What the playback loops need of the AVI capture: whether it runs, and a place for the
// sound units it records. The capture command and the writer behind it fill this in; the
// engine works without one (no capture).

#include <cstdint>

namespace quorvan {

class AviSink {
  public:
    virtual ~AviSink() = default;
    // Capture is running; read by the worker on every played sound unit.
    virtual bool IsActive() const = 0;
    // One sound unit as the recording holds it (before decoding), to the audio stream.
    // 0 on success, otherwise the writer's result code.
    virtual int WriteAudio(const uint8_t* bytes, uint32_t n) = 0;
};

}  // namespace quorvan
