// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/local_recorder.h"

#include <unistd.h>

#include "frame/frame_model.h"

namespace quorvan {

namespace {

// Formats whose picture headers carry the quantiser in bits 4-7 and the picture kind in
// the type byte; the network's layout 2 is rewritten into theirs.
bool TakesRewrittenHeaders(int format) {
    // The second test is a numeric range, so a format value placed between ZK_ZKT and ZK_ZKC is
    // rewritten too.
    return format == ZK_ZK9 || (format >= ZK_ZKT && format <= ZK_ZKC);
}

}  // namespace

CLocalRecorder::CLocalRecorder(MessageSink* messages) : m_messages(messages) {}

CLocalRecorder::~CLocalRecorder() {
    // Stopping may still show a message, so the sink has to outlive the recorder.
    Stop();
}

void CLocalRecorder::Setup(int sourceLayout, int format, int layoutCells) {
    std::lock_guard lock(m_lock);
    m_sourceLayout = sourceLayout;
    // WriteVideo reads the new format from the next unit on, but the writer is given it only when
    // a file is made.
    m_format = format;
    m_layoutCells = layoutCells;
}

void CLocalRecorder::SetClock(RecordWriter::Clock clock) {
    std::lock_guard lock(m_lock);
    m_writer.SetClock(std::move(clock));
}

int CLocalRecorder::Start(const std::string& path, std::string* reason, RecordingFileRule rule) {
    std::lock_guard lock(m_lock);
    if (m_active) return 0;
    m_started = false;
    m_requestedPath = path;
    m_path.clear();
    m_rule = rule;
    // A failure here leaves m_active false, so a later Start can try again.
    if (!rule.onFirstPicture && !MakeFile(reason)) return 0;
    m_active = true;
    return 1;
}

bool CLocalRecorder::MakeFile(std::string* reason) {
    m_writer.SetFormat(m_format);
    m_writer.SetFrameSkip(m_frameSkip);
    std::string taken;
    if (!m_writer.Create(m_requestedPath, m_rule.mode, &taken, reason)) return false;
    m_path = taken;
    return true;
}

bool CLocalRecorder::CloseFile(std::string* reason) {
    const bool closed = m_writer.Close(reason);
    // Start clears m_path, so a name here means this recording made the file; without one there is
    // nothing to remove.
    if (m_rule.onFirstPicture && !m_path.empty() && m_writer.BytesWritten() == 0)
        ::unlink(m_path.c_str());
    return closed;
}

void CLocalRecorder::Stop() {
    // Copies made under the lock let the message be shown after it is released. The mutex is not
    // recursive, so a sink calling back into the recorder under it would deadlock.
    std::string reason, path;
    {
        std::lock_guard lock(m_lock);
        if (!m_active) return;
        m_active = false;
        if (CloseFile(&reason)) return;
        path = m_path;
    }
    ReportStopped(path, reason);  // the padding did not reach the disk
}

int CLocalRecorder::IsRecording() const {
    std::lock_guard lock(m_lock);
    return m_active ? 1 : 0;
}

uint64_t CLocalRecorder::BytesWritten() const {
    std::lock_guard lock(m_lock);
    // Until this recording has a file, the writer's count is not asked for.
    return m_path.empty() ? 0 : m_writer.BytesWritten();
}

std::string CLocalRecorder::Path() const {
    std::lock_guard lock(m_lock);
    return m_path;
}

bool CLocalRecorder::StopOnFailure(std::string* reason) {
    // A write can also be refused without the writer having failed; then the recording goes on.
    if (!m_writer.Failed()) return false;  // a unit the staging area could not take
    CloseFile(reason);
    m_active = false;
    return true;
}

void CLocalRecorder::ReportStopped(const std::string& path, const std::string& reason) {
    MessageSink& sink = m_messages ? *m_messages : DefaultMessageSink();
    sink.Show(UserMessage{kRecordingStoppedText, path, reason});
}

int CLocalRecorder::WriteVideo(uint8_t* unit, uint32_t n) {
    std::string reason, path;
    {
        std::lock_guard lock(m_lock);
        if (!m_active) return 0;
        const bool network = m_sourceLayout == ZK_ZKN;
        // Too short for the header fields read below: not a picture.
        if (n < (network ? 7u : 5u)) return 0;
        // Tested before the header is rewritten, since the rewrite changes both bytes. Once set,
        // the flag holds until the next Start.
        if (IsFullPicture(m_sourceLayout, unit[3], unit[4])) m_started = true;
        const uint8_t skipBefore = m_frameSkip;
        if (network) {
            m_prevSeq = m_curSeq;
            m_curSeq = static_cast<uint16_t>(unit[5] << 8 | unit[6]);
            // Unsigned 16-bit subtraction carries the step across the wrap: from 0xFFFF to 0x0002
            // gives 3. A repeated number gives 0, which the next line turns into 1.
            const uint16_t d = static_cast<uint16_t>(m_curSeq - m_prevSeq);
            m_frameSkip = static_cast<uint8_t>((d <= 1 ? 1 : d) & 0x7F);
            if (TakesRewrittenHeaders(m_format)) {
                // Bit 7 has to be read before the shift drops it: 0xA6 marks the unit as a full
                // picture and becomes 0x4C.
                if (unit[4] & 0x80) unit[3] = kTypeVideoFull;
                unit[4] = static_cast<uint8_t>(unit[4] << 1);
            }
            // Comes after the sequence number is taken, because the mask on byte 5 destroys its
            // high part.
            if (m_layoutCells == 16) {
                unit[4] &= 0xF0;
                unit[5] &= 0x07;
            }
        }
        // Units dropped here have already updated the sequence numbers, so the first picture
        // written gets its step from the picture just before it.
        if (!m_started) return 0;
        // Reached with no open file when the rule put off making it until the first full picture.
        if (!m_writer.IsOpen() && !MakeFile(&reason)) {
            m_active = false;
            path = m_requestedPath;
        } else {
            // Old-style blocks carry the value from before this picture's update.
            const bool oldStyle = UsesOldStyleBlocks(m_format);
            m_writer.SetFrameSkip(oldStyle ? skipBefore : m_frameSkip);
            const bool written = m_writer.WriteVideo(unit, n);
            // Leaves the writer with this picture's value, whichever one the write used.
            m_writer.SetFrameSkip(m_frameSkip);
            if (written) return 1;
            if (!StopOnFailure(&reason)) return 0;
            path = m_path;
        }
    }
    ReportStopped(path, reason);
    return 0;
}

int CLocalRecorder::WriteAudio(const uint8_t* samples, uint32_t n) {
    std::string reason, path;
    {
        std::lock_guard lock(m_lock);
        // Audio ahead of the first full picture is dropped. WriteVideo sets m_started and makes a
        // postponed file under one hold of the lock, so audio passing this test finds the file
        // made.
        if (!m_active || !m_started) return 0;
        const bool written = UsesOldStyleBlocks(m_format)
                                 ? m_writer.WriteAudio(0, samples, n)
                                 : m_writer.WriteAudio(0, samples, n, kAudioFiller);
        if (written) return 1;
        if (!StopOnFailure(&reason)) return 0;
        path = m_path;
    }
    ReportStopped(path, reason);
    return 0;
}

}  // namespace quorvan
