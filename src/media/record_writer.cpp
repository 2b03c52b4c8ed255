// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/record_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace quorvan {

namespace {
// Old-style formats only: caps one unit together with the bytes still staged from earlier units.
constexpr size_t kVideoStageSize = kMaxVideoUnit;  // 131072
constexpr size_t kAudioStageSize = 32768;
}  // namespace

RecordWriter::RecordWriter()
    : m_block(kBlockSize), m_videoStage(kVideoStageSize), m_audioStage(kAudioStageSize) {}

RecordWriter::~RecordWriter() {
    Close();
}

void RecordWriter::SetFormat(int videoFormat) {
    m_format = videoFormat;
}
// An empty clock makes Now fall back to the system time. The value is read as seconds, once for
// each block header.
void RecordWriter::SetClock(Clock clock) {
    m_clock = std::move(clock);
}
// Only the low seven bits are kept, so 0x85 is stored as 0x05.
void RecordWriter::SetFrameSkip(uint8_t frameSkip) {
    m_frameSkip = frameSkip & 0x7F;
}
void RecordWriter::SetChannelMask(uint16_t mask) {
    m_channelMask = mask;
}

int64_t RecordWriter::Now() const {
    return m_clock ? m_clock() : static_cast<int64_t>(std::time(nullptr));
}

bool RecordWriter::Create(const std::string& path, std::string* reason) {
    return Create(path, CreateMode::Truncate, nullptr, reason);
}

bool RecordWriter::Create(const std::string& path, CreateMode mode, std::string* taken,
                          std::string* reason) {
    // The previous recording is finished first, so it is closed even when the new file can't be
    // created.
    Close();
    const int fd = CreateNewFile(path, mode, taken);
    if (fd < 0) {
        if (reason) *reason = std::strerror(errno);
        return false;
    }
    CreateOn(fd);
    // Must follow CreateOn, which marks the descriptor as the caller's.
    m_ownsFd = true;
    return true;
}

// The descriptor stays the caller's to close. Sizes count from zero, and Close may truncate to
// such a size after an error, so writing should start at offset 0 of an empty file.
void RecordWriter::CreateOn(int fd) {
    Close();
    m_fd = fd;
    m_ownsFd = false;
    m_memory = nullptr;
    m_open = fd >= 0;
    m_error = 0;
    m_total = 0;
    m_stored = 0;
    m_videoStart = m_videoEnd = m_audioStart = m_audioEnd = 0;
}

void RecordWriter::CreateInMemory(std::vector<uint8_t>* out) {
    Close();
    m_memory = out;
    m_open = out != nullptr;
    m_error = 0;
    m_total = 0;
    m_videoStart = m_videoEnd = m_audioStart = m_audioEnd = 0;
}

bool RecordWriter::IsOpen() const {
    return m_open;
}
uint64_t RecordWriter::BytesWritten() const {
    return m_total;
}

// Keeps the first error, which then blocks further output until the next recording is opened. Zero
// means no error, so an unset errno becomes EIO.
bool RecordWriter::Fail(int error) {
    if (!m_error) m_error = error ? error : EIO;
    return false;
}

bool RecordWriter::Emit(const uint8_t* data, size_t n) {
    if (m_error) return false;
    if (m_memory) {
        m_memory->insert(m_memory->end(), data, data + n);
        return true;
    }
    // write may take only part of the data, so the loop goes on from where it stopped; m_stored
    // counts what really arrived, which Close needs after a failure.
    while (n > 0) {
        const ssize_t put = ::write(m_fd, data, n);
        if (put < 0) {
            if (errno == EINTR) continue;
            return Fail(errno);
        }
        data += put;
        n -= static_cast<size_t>(put);
        m_stored += static_cast<uint64_t>(put);
    }
    return true;
}

// A second call returns true even if the first one failed, and the destructor drops the result.
// Call this directly to learn whether the recording was stored.
bool RecordWriter::Close(std::string* reason) {
    if (!m_open) return true;
    if (!UsesOldStyleBlocks(m_format)) {
        const size_t fill = m_total % kBlockSize;
        if (fill) {
            // The buffer still holds the previous block's bytes beyond fill; without this they
            // would end up in the file.
            std::memset(m_block.data() + fill, 0, kBlockSize - fill);
            m_total += kBlockSize - fill;
            Emit(m_block.data(), kBlockSize);
        }
    }
    // Old style: staged bytes short of a block are not written.
    m_videoStart = m_videoEnd = m_audioStart = m_audioEnd = 0;
    if (m_fd >= 0) {
        // A block cut short by a failed write is taken off again: the file ends with the
        // last whole block, as a reader sees it anyway.
        if (m_error) {
            // With 4096-byte blocks, 13288 stored bytes are three blocks and 1000 bytes over, so
            // the file is cut to 12288.
            m_total = m_stored - m_stored % kBlockSize;
            if (::ftruncate(m_fd, static_cast<off_t>(m_total)) != 0) {
                // A disk that is gone keeps what it has; the reader skips a partial block.
            }
        }
        if (m_ownsFd && ::close(m_fd) != 0) Fail(errno);
        m_fd = -1;
    }
    m_memory = nullptr;
    m_open = false;
    if (m_error && reason) *reason = std::strerror(m_error);
    return m_error == 0;
}

// m_total counts headers and bytes still waiting in m_block, so its remainder is the fill level of
// the current block. A piece may run across blocks, with a header in its middle. The last partial
// block stays in memory until later writes fill it or Close pads it.
bool RecordWriter::WriteStream(const uint8_t* bytes, size_t n) {
    if (!m_open || m_error || UsesOldStyleBlocks(m_format)) return false;
    const bool bigEndian = UsesBigEndianBlocks(m_format);
    while (n > 0) {
        size_t fill = m_total % kBlockSize;
        if (fill == 0) {
            // Every piece that opens a block gets a header with the time of this write.
            MakeNewStyleHeader(m_block.data(), Now(), m_channelMask, m_frameSkip, bigEndian);
            fill = kBlockHeaderSize;
            m_total += kBlockHeaderSize;
        }
        const size_t take = std::min(n, kBlockSize - fill);
        std::memcpy(m_block.data() + fill, bytes, take);
        m_total += take;
        bytes += take;
        n -= take;
        // A full block goes out at once, so a remainder of zero means nothing is waiting; Close
        // relies on that too.
        if (m_total % kBlockSize == 0 && !Emit(m_block.data(), kBlockSize)) return false;
    }
    return m_error == 0;
}

// Cuts whole payloads off one stage, giving each a header of its own kind, so audio and video
// never share a block. Less than one payload stays staged.
bool RecordWriter::EmitOldStyleBlocks(bool audio) {
    std::vector<uint8_t>& stage = audio ? m_audioStage : m_videoStage;
    size_t& start = audio ? m_audioStart : m_videoStart;
    size_t& end = audio ? m_audioEnd : m_videoEnd;
    while (end - start >= kBlockPayloadSize) {
        const time_t now = static_cast<time_t>(Now());
        struct tm local {};
        const bool converted = localtime_r(&now, &local) != nullptr;
        MakeOldStyleHeader(m_block.data(), converted ? &local : nullptr, m_frameSkip, audio);
        std::memcpy(m_block.data() + kBlockHeaderSize, stage.data() + start, kBlockPayloadSize);
        start += kBlockPayloadSize;
        m_total += kBlockSize;
        // Returning before the leftover is moved does no harm: the stored error refuses later
        // writes and Close resets the offsets.
        if (!Emit(m_block.data(), kBlockSize)) return false;
    }
    // Keep what is left at the front so the whole area is free for the next unit.
    if (start > 0) {
        std::memmove(stage.data(), stage.data() + start, end - start);
        end -= start;
        start = 0;
    }
    return true;
}

bool RecordWriter::WriteVideo(const uint8_t* unit, size_t n) {
    if (!m_open || m_error) return false;
    if (!UsesOldStyleBlocks(m_format)) return WriteStream(unit, n);
    // With 1000 bytes left over, a unit of up to 130072 fits. A refusal sets no error, so later
    // units can still be written.
    if (n > kVideoStageSize - (m_videoEnd - m_videoStart)) return false;  // does not fit: dropped
    if (n) std::memcpy(m_videoStage.data() + m_videoEnd, unit, n);
    m_videoEnd += n;
    return EmitOldStyleBlocks(false);
}

bool RecordWriter::WriteAudio(int audioChannel, const uint8_t* samples, size_t n,
                              const uint8_t* header) {
    if (!m_open || m_error || audioChannel < 0 || audioChannel >= kMaxAudioChannels) return false;
    if (UsesOldStyleBlocks(m_format)) {
        // Old-style audio blocks carry bare samples with no channel number, so only channel 0 is
        // accepted and header is ignored.
        if (audioChannel != 0) return false;
        if (n > kAudioStageSize - (m_audioEnd - m_audioStart)) return false;
        if (n) std::memcpy(m_audioStage.data() + m_audioEnd, samples, n);
        m_audioEnd += n;
        return EmitOldStyleBlocks(true);
    }
    const uint8_t startCode[4] = {0, 0, 1, static_cast<uint8_t>(kTypeAudio0 + audioChannel)};
    const uint8_t zeros[2] = {0, 0};
    // The pieces share the block stream with video, so units lie in the file in call order. A null
    // header still writes two bytes, keeping the samples at the same distance from the start code.
    return WriteStream(startCode, 4) && WriteStream(header ? header : zeros, 2) &&
           WriteStream(samples, n);
}

}  // namespace quorvan
