// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes units into recording blocks the way DVRs store them. New style streams units
// into blocks, opening every piece that starts a block with a fresh header; old style
// stages units and emits whole blocks only. Used by the local recorder, the encoder
// tool, the demo recording and the test fixtures.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/frame_model.h"
#include "media/block_format.h"
#include "platform/file.h"

namespace quorvan {

class RecordWriter {
  public:
    // Seconds since 1970-01-01 UTC at the moment of a write; time(nullptr) by default.
    using Clock = std::function<int64_t()>;

    RecordWriter();
    virtual ~RecordWriter();  // closes (with padding) if still open
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void SetFormat(int videoFormat);
    void SetClock(Clock clock);
    // Stored in byte 6 of every header written from now on.
    void SetFrameSkip(uint8_t frameSkip);
    // New style: the channelMask of every header written from now on (1 unless set).
    void SetChannelMask(uint16_t mask);

    // Creates (or truncates) the file. Returns false with the system's reason.
    bool Create(const std::string& path, std::string* reason = nullptr);
    // Creates the file as `mode` says; *taken gets the path made (another one for FreeName
    // when path is there already).
    bool Create(const std::string& path, CreateMode mode, std::string* taken,
                std::string* reason = nullptr);
    // Writes to a descriptor the caller owns (an AtomicFileWriter's); Close leaves it open.
    void CreateOn(int fd);
    // Instead of a file, append blocks to a caller-owned byte vector (fixtures, fuzz seeds).
    void CreateInMemory(std::vector<uint8_t>* out);
    // New style: pads the last block with zeros. Old style: drops staged bytes that do not
    // fill a block. Returns false if a write failed; the file then ends with its last whole
    // block, and BytesWritten says how long it is.
    bool Close(std::string* reason = nullptr);
    bool IsOpen() const;
    uint64_t BytesWritten() const;
    // A write to the file failed (disk full, disk removed); later writes are refused.
    bool Failed() const { return m_error != 0; }

    // A video unit, start code included (00 00 01 F8/F9 ...). Old style: a unit that does
    // not fit the 131072-byte staging area is dropped and false returned.
    bool WriteVideo(const uint8_t* unit, size_t n);
    // Audio samples of audio channel 0-3. New style writes 00 00 01 FA+channel, the two
    // header bytes the reader skips (zeros, or `header` when given), then the samples.
    // Old style stages samples for whole 4088-byte audio blocks (channel 0 only).
    bool WriteAudio(int audioChannel, const uint8_t* samples, size_t n,
                    const uint8_t* header = nullptr);
    // New style only: raw stream bytes under the streaming rule, exactly as given (the
    // local recorder writes network audio units this way).
    bool WriteStream(const uint8_t* bytes, size_t n);

  private:
    bool Emit(const uint8_t* data, size_t n);
    bool Fail(int error);
    bool EmitOldStyleBlocks(bool audio);
    int64_t Now() const;

    int m_format = kConfiguredVideoFormat;
    Clock m_clock;
    uint8_t m_frameSkip = 0;
    uint16_t m_channelMask = 1;
    int m_fd = -1;
    bool m_ownsFd = false;
    std::vector<uint8_t>* m_memory = nullptr;
    bool m_open = false;
    int m_error = 0;  // errno of the first failed write; later writes are refused
    uint64_t m_total = 0;
    uint64_t m_stored = 0;  // bytes that reached the file
    // New style: the block being filled (m_total % 4096 bytes of it are set).
    std::vector<uint8_t> m_block;
    // Old style: staged bytes [start, end) of each area.
    std::vector<uint8_t> m_videoStage;
    std::vector<uint8_t> m_audioStage;
    size_t m_videoStart = 0, m_videoEnd = 0;
    size_t m_audioStart = 0, m_audioEnd = 0;
};

}  // namespace quorvan
