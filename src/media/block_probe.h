// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Single block headers read here and there, for the jump to a time and the timeline: only
// the 8 header bytes of a block are read, and every read is counted.

#include <cstdint>
#include <string_view>

#include "frame/frame_model.h"
#include "platform/file.h"

namespace quorvan {

// How a recording's headers are read: the header style follows the video format, and the
// words of a drive's blocks are swapped.
struct BlockLayout {
    int videoFormat = kConfiguredVideoFormat;
    bool byteSwapped = false;
};

// A block whose header passed its check.
struct ProbedBlock {
    uint64_t block = 0;
    // Orders blocks by time: new style the stored seconds count, old style the date and time
    // fields counted as seconds. Only keys of one layout compare.
    int64_t key = 0;
    FrameTime time;  // local time, as the reader reports it
};

class BlockProbe {
  public:
    BlockProbe(RandomAccessSource& source, const BlockLayout& layout);

    // Whole blocks of the source.
    uint64_t Blocks() const { return m_blocks; }
    // False when the block fails its check or cannot be read.
    bool Read(uint64_t block, ProbedBlock* out);
    // Blocks read so far.
    uint64_t Reads() const { return m_reads; }
    // The key a local wall-clock time has among this layout's blocks.
    int64_t KeyOf(const FrameTime& localTime) const;

  private:
    RandomAccessSource& m_source;
    BlockLayout m_layout;
    uint64_t m_blocks;
    uint64_t m_reads = 0;
};

// How much of the start of a file is looked through for a block of a recording.
constexpr uint64_t kRecordingProbeBytes = uint64_t{4} << 20;

// True when one of the whole blocks in the first `bytes` of the source (all of them in a
// smaller source) passes its header check and starts a unit: a start code in its payload,
// or an old-style audio block, which is one whole unit. Any file passes a header check now
// and then by chance (one block in 256 for the new style's checksum); a start code with it
// does not happen so.
bool HoldsRecordingBlock(RandomAccessSource& source, const BlockLayout& layout,
                         uint64_t bytes = kRecordingProbeBytes);

// "YYYY-MM-DD HH:MM:SS" as a local time; false when the text is not such a time.
bool ParseLocalTime(std::string_view text, FrameTime* time);

}  // namespace quorvan
