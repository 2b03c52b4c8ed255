// SPDX-License-Identifier: GPL-3.0-or-later
#include "stream_source.h"

#include "frame/frame_model.h"
#include "frame/frame_time.h"
#include "platform/message_sink.h"

namespace quorvan::dvrsim {

namespace {

// Failures to open are reported by the caller, with the program's own prefix.
class QuietSink final : public MessageSink {
  public:
    // A later message replaces an earlier one, so Open reports the last thing the reader said.
    void Show(const UserMessage& message) override {
        detail = message.detail.empty() ? message.text : message.detail;
    }
    std::string detail;
};

}  // namespace

StreamSource::StreamSource() : m_buffer(new uint8_t[kMaxVideoUnit]) {}

StreamSource::~StreamSource() = default;

bool StreamSource::Open(const std::string& path, int videoFormat, bool isDrive,
                        std::string* reason) {
    m_path = path;
    m_format = videoFormat;
    m_isDrive = isDrive;
    m_parser.Reset(videoFormat);
    m_clockUs = 0;
    m_loops = 0;
    QuietSink sink;
    m_reader.SetMessageSink(&sink);
    m_reader.SetFormat(videoFormat);
    const bool ok = m_reader.Open(path, isDrive) != 0;
    // The sink lives on this stack frame, so the reader has to let go of it before the return.
    m_reader.SetMessageSink(nullptr);
    if (!ok && reason) *reason = sink.detail;
    m_pictureThisPass = false;
    return ok;
}

// Leaves m_clockUs and the parser as they are, so due times keep rising from one pass to the next.
bool StreamSource::Reopen() {
    QuietSink sink;
    m_reader.SetMessageSink(&sink);
    const bool ok = m_reader.Open(m_path, m_isDrive) != 0;
    m_reader.SetMessageSink(nullptr);
    return ok;
}

uint32_t StreamSource::ReadUnit() {
    // A bad block costs one read that delivers nothing but moves on; only the end (or a
    // failed read) leaves the position where it was.
    for (;;) {
        const uint64_t before = m_reader.Position();
        const uint32_t length = m_reader.ReadNext(m_buffer.get());
        if (length) return length;
        if (m_reader.Position() <= before) return 0;
    }
}

bool StreamSource::Next(PacedUnit* unit) {
    bool reopened = false;
    for (;;) {
        uint32_t length = ReadUnit();
        if (length == 0) {
            // One pass without a picture, or two ends in a row: nothing left to stream.
            if (reopened || !m_pictureThisPass || !Reopen()) return false;
            reopened = true;
            m_pictureThisPass = false;
            ++m_loops;
            continue;
        }
        // Sound clears this too; a pass of sound alone is still caught by m_pictureThisPass.
        reopened = false;
        *unit = PacedUnit{};
        unit->bytes = m_buffer.get();
        unit->length = length;
        unit->channel = m_reader.Channel();
        unit->channelMask = m_reader.ChannelMask();
        // Taken before the clock moves on, so sound gets the due time of the picture that follows
        // it.
        unit->dueUs = m_clockUs;
        if (m_reader.Audio()) {
            unit->audio = true;
            return true;
        }
        // A rejected header adds no time, and m_pictureThisPass stays unset, so a pass of such
        // units alone ends the stream.
        if (m_parser.ParseHeader(m_buffer.get(), length) == 0) continue;
        unit->height = m_parser.Height();
        unit->full = IsFullPicture(m_format, m_buffer[3], m_buffer[4]);
        m_pictureThisPass = true;
        // The time this picture stands for, added after its own due time was set. With frameSkip 2
        // and an interval of 12500 the next picture is due 37500 later.
        m_clockUs += int64_t(m_reader.FrameSkip() + 1) * FrameIntervalFor(unit->height, m_format);
        return true;
    }
}

bool HasPictureOfChannel(const std::string& path, int videoFormat, bool isDrive, int channel,
                         std::string* reason) {
    StreamSource source;
    if (!source.Open(path, videoFormat, isDrive, reason)) return false;
    PacedUnit unit;
    // Loops turns 1 when the first pass has ended, so the search for an absent channel stops there
    // instead of circling through the recording.
    while (source.Next(&unit) && source.Loops() == 0)
        if (!unit.audio && unit.channel == channel) return true;
    *reason = "no picture of channel " + std::to_string(channel);
    return false;
}

}  // namespace quorvan::dvrsim
