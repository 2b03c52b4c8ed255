// SPDX-License-Identifier: GPL-3.0-or-later
// The jump to a time and the timeline over disks of any headers. The first input byte picks
// the format (low bits) and the drive byte order (bit 7), the next four the time to jump to;
// every further 8 bytes are the header of one block. The seek must end within its read
// limit on a block that passes its check and reaches the time, and the timeline must cover
// every block in order.

#include <cstdint>
#include <cstring>

#include "frame/frame_model.h"
#include "media/block_format.h"
#include "media/time_seek.h"
#include "media/timeline.h"
#include "platform/file.h"

namespace {

using namespace quorvan;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Blocks whose first 8 bytes are the given headers and the rest zero.
class HeaderSource final : public RandomAccessSource {
  public:
    HeaderSource(const uint8_t* headers, size_t blocks) : m_headers(headers), m_blocks(blocks) {}
    uint64_t Size() const override { return m_blocks * kBlockSize; }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
        if (offset >= Size()) return 0;
        if (n > Size() - offset) n = static_cast<size_t>(Size() - offset);
        auto* out = static_cast<uint8_t*>(buffer);
        std::memset(out, 0, n);
        for (size_t i = 0; i < n; ++i) {
            const uint64_t at = offset + i;
            if (at % kBlockSize < kBlockHeaderSize)
                out[i] = m_headers[at / kBlockSize * kBlockHeaderSize + at % kBlockSize];
        }
        return static_cast<int64_t>(n);
    }

  private:
    const uint8_t* m_headers;
    uint64_t m_blocks;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const BlockLayout layout{data[0] % kVideoFormatCount, (data[0] & 0x80) != 0};
    const uint32_t seconds =
        uint32_t{data[1]} << 24 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 8 | data[4];
    HeaderSource source(data + 5, (size - 5) / kBlockHeaderSize);

    FrameTime target = LocalFrameTime(1000000000 + int64_t{seconds % 1000000000});
    const TimeSeekResult result = SeekToTime(source, layout, target);
    Check(result.reads <= 4096 + 64);
    if (result.outcome == TimeSeekOutcome::Found) {
        Check(result.block.block < source.Size() / kBlockSize);
        BlockProbe probe(source, layout);
        ProbedBlock again;
        Check(probe.Read(result.block.block, &again));
        Check(again.key == result.block.key && again.time == result.block.time);
        // The oldest block for a time before the first, else the first to reach it.
        Check(again.key >= probe.KeyOf(target));
    }

    const Timeline timeline = SampleTimeline(source, layout, 64);
    Check(timeline.complete);
    uint64_t next = 0;
    for (const TimelineStretch& s : timeline.stretches) {
        Check(s.firstBlock == next && s.endBlock > s.firstBlock);
        next = s.endBlock;
    }
    Check(next == timeline.blocks);
    return 0;
}
