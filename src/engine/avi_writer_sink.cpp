// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/avi_writer_sink.h"

#include "engine/avi_capture.h"
#include "platform/message_sink.h"
#include "platform/ms_clock.h"

namespace quorvan {

AviWriterSink::AviWriterSink(MessageSink* messages) : m_messages(messages), m_writer(messages) {}

// A refused write found under the clock's lock, told to the user once it is released.
struct AviWriterSink::Failure {
    bool happened = false;
    UserMessage message;
};

int AviWriterSink::Open(const std::string& path, int width, int height,
                        const BitmapInfoHeader& header, int rate) {
    m_active = false;
    int rc;
    std::string why;
    {
        std::lock_guard lock(m_fileLock);
        rc = m_writer.Create(path, 24, width, height, &header, rate);
        why = m_writer.LastWriteErrorText();
    }
    // The writer tells of an unusable codec; a file it could not make is told here.
    if (rc == kAviFileFailed)
        (m_messages ? *m_messages : DefaultMessageSink())
            .Show({kAviCreateFailedMessage, path, why});
    if (rc != kAviOk) return rc;
    {
        std::lock_guard lock(m_clockLock);
        m_clock.Start(rate, m_writer.SampleRate(), msClock());
    }
    m_width = width;
    m_height = height;
    m_failed = false;
    m_active = true;
    return kAviOk;
}

void AviWriterSink::Close() {
    // Writes stop first, so that one refused by the closing file is not taken for a
    // failure.
    const bool wasActive = m_active.exchange(false);
    Failure failure;
    if (wasActive) {
        // The video lasts as long as the sound (or, without sound, until now).
        std::lock_guard lock(m_clockLock);
        const AviCaptureClock::Ending ending = m_clock.Finish(msClock());
        int rc = kAviOk;
        for (uint32_t i = 0; i < ending.repeats && rc == kAviOk; ++i) rc = m_writer.RepeatVideo();
        if (rc == kAviOk && ending.silenceSamples)
            rc = m_writer.WriteSilence(ending.silenceSamples);
        if (rc == kAviWriteFailed) {  // the file is not kept: say so
            failure.happened = true;
            failure.message = {kAviWriteStoppedMessage, m_writer.Path(),
                               m_writer.LastWriteErrorText()};
            m_failed = true;
        }
    }
    {
        std::lock_guard lock(m_fileLock);
        m_writer.Close();
    }
    Tell(failure);
}

int AviWriterSink::WriteAudio(const uint8_t* bytes, uint32_t n) {
    if (!m_active.load()) return kAviClosed;
    Failure failure;
    int rc;
    {
        std::lock_guard lock(m_clockLock);
        if (!m_active.load()) return kAviClosed;
        const uint32_t now = msClock();
        const uint64_t before = m_writer.AudioSamples();
        rc = kAviOk;
        if (const uint64_t silence = m_clock.SilenceBefore(now))
            rc = Checked(m_writer.WriteSilence(silence), failure);
        if (rc == kAviOk) rc = Checked(m_writer.WriteAudio(bytes, n), failure);
        m_clock.SoundWritten(m_writer.AudioSamples() - before, now);
    }
    Tell(failure);
    return rc;
}

int AviWriterSink::WriteVideo(const uint8_t* dib, uint32_t width, uint32_t height) {
    if (!m_active.load()) return kAviClosed;
    if (width != static_cast<uint32_t>(m_width.load()) ||
        height != static_cast<uint32_t>(m_height.load()))
        return kAviBadGeometry;
    Failure failure;
    const int rc = Place(dib, 1, failure);
    Tell(failure);
    return rc;
}

int AviWriterSink::WriteVideo(const uint8_t* pixels, int keyFlag) {
    if (!m_active.load()) return kAviClosed;
    Failure failure;
    const int rc = Place(pixels, static_cast<uint32_t>(keyFlag), failure);
    Tell(failure);
    return rc;
}

int AviWriterSink::Place(const uint8_t* pixels, uint32_t keyFlag, Failure& failure) {
    if (!pixels) return m_writer.WriteVideo(pixels, keyFlag);  // the writer's own refusal
    std::lock_guard lock(m_clockLock);
    if (!m_active.load()) return kAviClosed;
    const AviCaptureClock::Frames frames = m_clock.Picture(msClock());
    int rc = kAviOk;
    for (uint32_t i = 0; i < frames.repeats && rc == kAviOk; ++i)
        rc = Checked(m_writer.RepeatVideo(), failure);
    for (uint32_t i = 0; i < frames.copies && rc == kAviOk; ++i)
        rc = Checked(i == 0 ? m_writer.WriteVideo(pixels, keyFlag) : m_writer.RepeatVideo(),
                     failure);
    return rc;
}

int AviWriterSink::Checked(int rc, Failure& failure) {
    // Only the platform's refusal ends the capture; the writer's own state refusals pass.
    // The first thread to see it while the capture runs finishes the file.
    if (rc != kAviWriteFailed || !m_active.exchange(false)) return rc;
    std::lock_guard lock(m_fileLock);
    failure.happened = true;
    failure.message = {kAviWriteStoppedMessage, m_writer.Path(), m_writer.LastWriteErrorText()};
    m_failed = true;
    m_writer.Close();  // the temporary goes; the file asked for is left as it was
    return rc;
}

void AviWriterSink::Tell(const Failure& failure) {
    // Outside the locks: a sink that waits for the window must not hold up its Close.
    if (failure.happened) (m_messages ? *m_messages : DefaultMessageSink()).Show(failure.message);
}

}  // namespace quorvan
