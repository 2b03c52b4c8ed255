// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CRecordReader turns a recording (a .ZRF file, a raw DVR drive or a disk image) into media
// units, forwards or backwards from any byte position, by scanning for start codes. It
// keeps no index; positions are byte offsets and seeks go to 4096-byte block boundaries.

#include <cstdint>
#include <memory>
#include <string>

#include "frame/frame_model.h"
#include "media/block_format.h"
#include "platform/file.h"
#include "platform/message_sink.h"

namespace quorvan {

constexpr uint64_t kMaxClipBytes = 1073741824;  // 1 GiB

// Opens a recording the way the reader does: a file, or with isDrive a raw drive or disk
// image as large as its geometry says. Null on failure, with the reason.
std::unique_ptr<ReadOnlyFile> OpenRecordingFile(const std::string& path, bool isDrive,
                                                std::string* reason);

// Told of every block header the reader reads, once per block read from the source, with
// its offset and what the header said (valid or not). Lets a listing count blocks in the
// same pass that delivers the units.
class BlockObserver {
  public:
    virtual ~BlockObserver() = default;
    virtual void OnBlock(uint64_t blockStart, const BlockHeaderInfo& header) = 0;
};

// Told how a clip's copy goes, on the copying thread; Stop ends the copy, which then
// leaves no file.
class ClipObserver {
  public:
    virtual ~ClipObserver() = default;
    virtual void Progress(uint64_t copied, uint64_t total) = 0;
    virtual bool Stop() = 0;
};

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
    // Null for none; the observer must outlive its use.
    void SetBlockObserver(BlockObserver* observer) { m_observer = observer; }

    // Opens a file, or with isDrive a raw drive or disk image (byte-swapped blocks).
    // Failure shows "Open Error", leaves the reader closed and returns 0.
    int Open(const std::string& path, bool isDrive);
    // Reads from a caller-owned source (memory in tests and fuzzers); never fails.
    int OpenSource(std::unique_ptr<RandomAccessSource> source, int byteSwapped,
                   const std::string& path = {});
    void Close();
    // Closes and returns to the state of a new reader (format, reference scan, time and
    // unit buffer included), keeping the message sink and the buffer's memory.
    void ResetToNew();
    int IsOpen() const;
    uint64_t Size() const { return m_size; }
    uint64_t Position() const { return m_position; }
    std::string Path() const { return m_path; }

    // Moves to p only if p < size.
    int SetPosition(uint64_t p);
    // Moves to the end of the last whole block, where backward reads start; a trailing
    // partial block is never read.
    void SeekToEnd();

    // Each read copies one unit into buffer (at least kMaxVideoUnit bytes) and returns
    // its length, or 0 when nothing was delivered (the buffer may then hold anything: a unit
    // is collected in it as it is read).
    // A block that fails its check, or that lies inside the recording but cannot be read (a
    // bad sector), ends a read with 0 and is passed: forwards the position moves beyond it,
    // backwards to its start, so that the next read goes before it. A read that fails at
    // the end (or the start) of the recording returns 0 and leaves the position alone.
    uint32_t ReadNext(uint8_t* buffer);
    uint32_t ReadPrevious(uint8_t* buffer);
    int SetSeekTarget(uint64_t p);
    // Jumps to the seek target's block and reads forwards to the first video unit.
    uint32_t SeekRead(uint8_t* buffer);

    // Time of the current block, if open and valid.
    int CurrentTime(FrameTime* time) const;
    // Copies the blocks covering [from, to) into path, in plain byte order. Never into the
    // recording itself (see IsSource): that would replace it with a piece of itself. An
    // observer that stops the copy makes it fail with ECANCELED.
    int SaveClip(uint64_t from, uint64_t to, const std::string& path,
                 ClipObserver* observer = nullptr);
    // True when path names the file or drive this reader has open (the same device and
    // inode, links followed), which a clip must not replace.
    bool IsSource(const std::string& path) const;

    // Attributes of the unit last delivered.
    int Audio() const { return m_audio; }
    int Channel() const { return m_channel; }
    uint32_t Length() const { return m_length; }
    // Attributes of the current block header.
    int FrameSkip() const { return m_frameSkip; }
    uint16_t ChannelMask() const { return m_channelMask; }
    uint64_t SeekTarget() const { return m_seekTarget; }
    // The last read delivered nothing because it passed a block (one failing its check, or
    // unreadable); reading on in the same direction finds what lies beyond.
    int SkippedBlock() const { return m_skippedBlock; }
    // Blocks inside the recording that could not be read, since it was opened; each pass
    // over one counts.
    uint64_t UnreadableBlocks() const { return m_unreadableBlocks; }

    // Reads normally find start codes with a block-wide search and bulk copies. The reference
    // scan feeds every byte through the 32-bit shift register instead; both deliver the same
    // units and positions (tests and benchmarks compare them).
    void SetReferenceScan(bool on) { m_referenceScan = on; }

    // Off (as a new reader is), a read that meets a block failing its check passes that
    // block alone. On, it also passes the failing blocks after it (before it, backwards), up
    // to kCrossingBytes in all, their headers checked many at a time: a player or a listing
    // crosses the unused stretches of a disk at read speed. Units and their positions are the
    // same either way; only the reads that deliver nothing are fewer.
    void SetBulkCrossing(bool on) { m_bulkCrossing = on; }
    static constexpr uint64_t kCrossingBytes = uint64_t{8} << 20;
    // For reading a recording through from the start: files opened from now on are read
    // ahead on a thread of their own (see ReadOnlyFile::SetReadAhead).
    void SetReadAhead(bool on) { m_readAhead = on; }

    // The blocks a clip of [from, to) copies out of a recording of `size` bytes: from rounded
    // down, to rounded up, at most kMaxClipBytes, ending at the last whole block. False for an
    // empty or inverted range, one reaching the end, or one over the limit.
    static bool ClipSpan(uint64_t from, uint64_t to, uint64_t size, uint64_t* begin, uint64_t* end);

    // Where a clip of [from, to) starts so that every camera in it can be decoded: from,
    // moved back to the block of the previous full picture of each camera whose first
    // picture from there codes only its changes, at most kCleanStartBytes further back and
    // never so far that the clip passes kMaxClipBytes. A camera without a full picture
    // within the bound keeps its start. Moves the position.
    uint64_t CleanClipStart(uint64_t from, uint64_t to);
    static constexpr uint64_t kCleanStartBytes = 8u << 20;

  private:
    // Unreadable: a read error inside the recording; ReadFailed: the block reaches past its end.
    enum class BlockStatus { Ok, Audio, Invalid, Unreadable, ReadFailed };

    BlockStatus LoadBlock(uint64_t blockStart, bool backwards);
    uint32_t ReadForward(uint8_t* buffer);
    uint32_t ReadBackward(uint8_t* buffer);
    size_t ScanForwardReference(size_t offset, uint8_t maxType, bool* found);
    size_t ScanForwardFast(size_t offset, uint8_t maxType, bool* found);
    uint32_t FeedBackward(uint8_t b, uint32_t reg);
    int ScanBackwardReference(int index, uint8_t maxType, bool* found);
    int ScanBackwardFast(int index, uint8_t maxType, bool* found);
    void AppendBackward(const uint8_t* bytes, size_t n);
    void AppendForward(const uint8_t* bytes, size_t n);
    void OpenForwardUnit(uint8_t type);
    void OpenBackwardUnit();
    uint32_t FinishForwardUnit(uint8_t* buffer);
    uint32_t FinishBackwardUnit(uint8_t* buffer);
    uint32_t DeliverAudioBlock(uint8_t* buffer);
    // Bulk crossing: from the block at `from` on (below the block at `to`, backwards), the
    // failing blocks in a row, each told to the observer. Returns where the first block not
    // known to fail starts (where the lowest failing one starts, backwards).
    uint64_t CrossForward(uint64_t from);
    uint64_t CrossBackward(uint64_t to);
    // The n bytes at `at` in memory: in the source's view, or read into m_bulk; *got counts
    // those that could be had.
    const uint8_t* BulkBytes(uint64_t at, size_t n, size_t* got);
    void ReportFailing(const uint8_t* block, uint64_t blockStart);
    void DiscardPartial();
    void Reset();

    MessageSink* m_sink = nullptr;
    BlockObserver* m_observer = nullptr;
    int m_format = kConfiguredVideoFormat;
    bool m_bigEndian = true;
    bool m_byteSwapped = false;
    bool m_referenceScan = false;
    bool m_bulkCrossing = false;
    bool m_readAhead = false;
    std::unique_ptr<uint8_t[]> m_bulk;  // for sources without a view
    std::unique_ptr<RandomAccessSource> m_source;
    int m_sourceFd = -1;  // the descriptor of an opened file or drive; -1 for other sources
    std::string m_path;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    uint64_t m_seekTarget = 0;
    int m_audio = 0;
    int m_skippedBlock = 0;
    uint64_t m_unreadableBlocks = 0;
    int m_channel = 0;
    uint32_t m_length = 0;
    int m_frameSkip = 0;
    uint16_t m_channelMask = 0;
    FrameTime m_time;  // day 0 until a block is read: fails IsValid

    // The block last read and what its header said. m_data points at it: in the source's
    // memory, or in m_block when it had to be copied (and byte-swapped).
    alignas(16) uint8_t m_block[kBlockSize];
    const uint8_t* m_data = m_block;
    bool m_blockLoaded = false;
    uint64_t m_blockStart = 0;
    BlockHeaderInfo m_blockInfo;
    // Last seconds count converted to local time; blocks of one second share it.
    bool m_timeCached = false;
    int32_t m_cachedSeconds = 0;
    FrameTime m_cachedTime;

    uint32_t m_scanRegister = 0xFFFFFFFFu;
    bool m_backwards = false;
    // The unit being assembled. Forwards it fills from the start, up to the cut length plus
    // the four bytes of the start code that ends it. Backwards it is a ring filled from the
    // top down, so that the first kMaxVideoUnit bytes of the unit are the last ones written.
    std::unique_ptr<uint8_t[]> m_unit;
    // Where a forward unit is collected: a new-style unit begins and ends within one read, so
    // it goes straight into the caller's buffer (kMaxVideoUnit bytes), an old-style one, which
    // an audio block may interrupt, into m_unit. m_unitLength still counts to the cut length
    // plus the start code; the bytes beyond the capacity are that start code's, never delivered.
    uint8_t* m_collect = nullptr;
    uint32_t m_collectCapacity = 0;
    bool m_inUnit = false;
    uint32_t m_unitLength = 0;
    uint32_t m_ringWrite = 0;
    uint64_t m_collected = 0;
    // The start code that ended the last unit opens the next one. Forwards m_pendingPos is
    // its type byte, backwards its first byte; a start code split by a block header or an
    // old-style audio block is then still found, whatever the position says.
    bool m_pending = false;
    uint8_t m_pendingType = 0;
    uint64_t m_pendingPos = 0;
};

}  // namespace quorvan
