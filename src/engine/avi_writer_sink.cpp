#include "engine/avi_writer_sink.h"

#include "engine/avi_capture.h"
#include "platform/message_sink.h"

namespace quorvan {

AviWriterSink::AviWriterSink(MessageSink* messages) : m_messages(messages), m_writer(messages) {}

int AviWriterSink::Open(const std::string& path, int width, int height,
                        const BitmapInfoHeader& header, int rate) {
    std::lock_guard lock(m_fileLock);
    m_active = false;
    const int rc = m_writer.Create(path, 24, width, height, &header, rate);
    if (rc != kAviOk) return rc;
    m_width = width;
    m_height = height;
    m_failed = false;
    m_active = true;
    return rc;
}

void AviWriterSink::Close() {
    // Writes stop first, so that one refused by the closing file is not taken for a
    // failure.
    m_active = false;
    std::lock_guard lock(m_fileLock);
    m_writer.Close();
}

int AviWriterSink::WriteAudio(const uint8_t* bytes, uint32_t n) {
    if (!m_active.load()) return kAviClosed;
    return Checked(m_writer.WriteAudio(bytes, n));
}

int AviWriterSink::WriteVideo(const uint8_t* dib, uint32_t width, uint32_t height) {
    if (!m_active.load()) return kAviClosed;
    if (width != static_cast<uint32_t>(m_width.load()) ||
        height != static_cast<uint32_t>(m_height.load()))
        return kAviBadGeometry;
    return Checked(m_writer.WriteVideo(dib, 1));
}

int AviWriterSink::WriteVideo(const uint8_t* pixels, int keyFlag) {
    if (!m_active.load()) return kAviClosed;
    return Checked(m_writer.WriteVideo(pixels, static_cast<uint32_t>(keyFlag)));
}

int AviWriterSink::Checked(int rc) {
    // Only the platform's refusal ends the capture; the writer's own state refusals pass.
    // The first thread to see it while the capture runs finishes the file.
    if (rc != kAviWriteFailed || !m_active.exchange(false)) return rc;
    UserMessage message{kAviWriteStoppedMessage, {}, {}};
    {
        std::lock_guard lock(m_fileLock);
        message.subject = m_writer.Path();
        message.detail = m_writer.LastWriteErrorText();
        m_failed = true;
        m_writer.Close();
    }
    // Outside the lock: a sink that waits for the window must not hold up its Close.
    (m_messages ? *m_messages : DefaultMessageSink()).Show(message);
    return rc;
}

}  // namespace quorvan
