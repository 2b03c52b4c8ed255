// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/recording_queries.h"

#include <algorithm>
#include <vector>

#include "media/block_format.h"
#include "media/record_reader.h"

namespace quorvan {
namespace {

// Reads that look for a video block's channelMask at the span's start.
constexpr int kMaskReads = 16;

}  // namespace

// Each scan walks inward from its own end of the range and stops at the first block whose Read
// succeeds. For [0, 200) the front tries blocks 0 to 63 and the back 199 down to 136. In a short
// range the scans overlap, so both ends may be the same block; an empty range reads nothing and
// leaves both unknown.
EndBlocks FindEndBlocks(BlockProbe& probe, uint64_t first, uint64_t end) {
    EndBlocks ends;
    for (uint64_t b = first; b < end && b < first + kEndProbes && !ends.firstKnown; ++b)
        ends.firstKnown = probe.Read(b, &ends.first);
    // b stands one past the block being read, so the unsigned counter stops at first and b - 1
    // cannot wrap, even when first is 0.
    for (uint64_t b = end; b > first && end - b < kEndProbes && !ends.lastKnown; --b)
        ends.lastKnown = probe.Read(b - 1, &ends.last);
    return ends;
}

uint64_t MeasureJumpBytes(RandomAccessSource* source, const BlockLayout& layout, uint64_t size) {
    uint64_t bytes = 0;
    if (source) {
        BlockProbe probe(*source, layout);
        const EndBlocks ends = FindEndBlocks(probe, 0, probe.Blocks());
        const ProbedBlock &first = ends.first, &last = ends.last;
        // Seconds between the ends' blocks; a disk that wraps or is partly unused only makes
        // this rougher, and a span under a second falls back below.
        if (ends.firstKnown && ends.lastKnown && last.block > first.block && last.key > first.key) {
            // The strict comparisons above keep the divisor at one or more and stop either
            // unsigned difference from wrapping.
            const uint64_t bytesPerSecond =
                (last.block - first.block) * kBlockSize / uint64_t(last.key - first.key);
            bytes = bytesPerSecond * kJumpSeconds;
        }
    }
    if (bytes == 0) bytes = size / 100;
    // Rounds down to whole blocks, then lifts anything under one block to one, so that a jump is
    // never zero bytes.
    return std::max<uint64_t>(kBlockSize, bytes / kBlockSize * kBlockSize);
}

SpanFacts ProbeSpan(std::unique_ptr<RandomAccessSource> source, const BlockLayout& layout,
                    const ByteSpan& span) {
    SpanFacts facts;
    if (!source) return facts;
    {
        // The probe reads through *source, so its scope has to end before the source is moved into
        // the reader below.
        BlockProbe probe(*source, layout);
        const uint64_t first = span.from / kBlockSize;
        // The end is rounded up, so a block the span only partly covers still counts.
        const uint64_t end = std::min(probe.Blocks(), (span.to + kBlockSize - 1) / kBlockSize);
        const EndBlocks ends = FindEndBlocks(probe, first, end);
        if ((facts.fromKnown = ends.firstKnown)) facts.from = ends.first.time;
        if ((facts.toKnown = ends.lastKnown)) facts.to = ends.last.time;
    }
    CRecordReader reader;
    reader.SetFormat(layout.videoFormat);
    if (reader.OpenSource(std::move(source), layout.byteSwapped ? 1 : 0) &&
        reader.SetPosition(span.from)) {
        std::vector<uint8_t> unit(kMaxVideoUnit);
        // A failed read ends the search unless the reader merely skipped a block; a skipped block
        // still uses up one of the tries.
        for (int i = 0; i < kMaskReads && !reader.ChannelMask(); ++i)
            if (!reader.ReadNext(unit.data()) && !reader.SkippedBlock()) break;
        facts.channelMask = reader.ChannelMask();
    }
    return facts;
}

}  // namespace quorvan
