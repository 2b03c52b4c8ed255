#pragma once
// CRecordReader turns a recording (a .ZRF file, a raw DVR drive or a disk image) into media
// units, forwards or backwards from any byte position, by scanning for start codes. It
// keeps no index; positions are byte offsets and seeks go to 4096-byte block boundaries.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/frame_model.h"
#include "media/block_format.h"
#include "platform/file.h"
#include "platform/message_sink.h"

namespace quorvan {

constexpr uint64_t kMaxClipBytes = 1073741824;  // 1 GiB

class CRecordReader {
public:
    CRecordReader();
    virtual ~CRecordReader();
    CRecordReader(const CRecordReader&) = delete;
    CRecordReader& operator=(const CRecordReader&) = delete;

    void SetFormat(int videoFormat);
    int Format() const { return m_format; }
    // Failures meant for the user ("Open Error") go here; the default sink otherwise.
    void SetMessageSink(MessageSink* sink) { m_sink = sink; }

    // Opens a file, or with isDrive a raw drive or disk image (byte-swapped blocks).
    // Failure shows "Open Error", leaves the reader closed and returns 0.
    int Open(const std::string& path, int isDrive);
    // Reads from a caller-owned source (memory in tests and fuzzers); never fails.
    int OpenSource(std::unique_ptr<RandomAccessSource> source, int byteSwapped,
                   const std::string& path = {});
    void Close();
    int IsOpen() const;
    uint64_t Size() const { return m_size; }
    uint64_t Position() const { return m_position; }
    std::string Path() const { return m_path; }

    // Moves to p only if p < size.
    int SetPosition(uint64_t p);

    // Each read copies one unit into buffer (at least kMaxVideoUnit bytes) and returns
    // its length, or 0 when nothing was delivered.
    uint32_t ReadNext(uint8_t* buffer);
    uint32_t ReadPrevious(uint8_t* buffer);
    int SetSeekTarget(uint64_t p);
    // Jumps to the seek target's block and reads forwards to the first video unit.
    uint32_t SeekRead(uint8_t* buffer);

    // Time of the current block, if open and valid.
    int CurrentTime(FrameTime* time) const;
    // Copies the blocks covering [from, to) into path, in plain byte order.
    int SaveClip(uint64_t from, uint64_t to, const std::string& path);

    // Attributes of the unit last delivered.
    int Audio() const { return m_audio; }
    int Channel() const { return m_channel; }
    uint32_t Length() const { return m_length; }
    // Attributes of the current block header.
    int FrameSkip() const { return m_frameSkip; }
    uint16_t ChannelMask() const { return m_channelMask; }

private:
    MessageSink* m_sink = nullptr;
    int m_format = kConfiguredVideoFormat;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    int m_audio = 0;
    int m_channel = 0;
    uint32_t m_length = 0;
    int m_frameSkip = 0;
    uint16_t m_channelMask = 0;
    // TODO(reader): the remaining fields of the reader (source, block, scan register,
    // unit buffer, flags) belong here.
};

}  // namespace quorvan
