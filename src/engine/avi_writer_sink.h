// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capture's file: CAviWriter seen as the loops' AviSink and as the display's frame sink.
// The window thread opens and closes it; the worker writes to it. Pictures are timed against
// the sound (AviCaptureClock): repeated or dropped so that the file's fixed frame rate shows
// them when they were shown. A write the platform rejects (a full disk) ends the capture at
// once: the temporary file goes, a file that was there stays, and the user is told why
// through the message sink.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/avi_capture_clock.h"
#include "engine/avi_sink.h"
#include "export/avi_writer.h"
#include "present/composite_capture.h"

namespace quorvan {

class MessageSink;

class AviWriterSink final : public AviSink, public VideoFrameSink {
  public:
    explicit AviWriterSink(MessageSink* messages = nullptr);

    CAviWriter& Writer() { return m_writer; }

    // Creates the file (24-bit pictures of width x height, the given header, rate frames a
    // second) and starts taking writes; the writer's result code.
    int Open(const std::string& path, int width, int height, const BitmapInfoHeader& header,
             int rate);
    // Stops taking writes, ends the video where the sound ends and closes the file, which
    // then replaces the one asked for (a capture without pictures leaves it as it was).
    void Close();
    // Writes ended by a rejected write since the last Open.
    bool Failed() const { return m_failed.load(); }

    // AviSink: the loops' sound and live pictures.
    bool IsActive() const override { return m_active.load(); }
    int WriteAudio(const uint8_t* bytes, uint32_t n) override;
    // A picture of another size than the file's is not written (kAviBadGeometry).
    int WriteVideo(const uint8_t* dib, uint32_t width, uint32_t height) override;

    // VideoFrameSink: the display's composite frames.
    int FrameWidth() const override { return m_width.load(); }
    int FrameHeight() const override { return m_height.load(); }
    int WriteVideo(const uint8_t* pixels, int keyFlag) override;

  private:
    struct Failure;
    // One picture as the clock places it: the last one repeated first, or none.
    int Place(const uint8_t* pixels, uint32_t keyFlag, Failure& failure);
    int Checked(int rc, Failure& failure);
    void Tell(const Failure& failure);

    MessageSink* m_messages;
    CAviWriter m_writer;
    std::mutex m_fileLock;  // one Create or Close at a time, from either thread
    // The clock, and the writes it places, one thread at a time. Taken before m_fileLock.
    std::mutex m_clockLock;
    AviCaptureClock m_clock;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_failed{false};
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
};

}  // namespace quorvan
