// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window asks of the open recording, as plain functions over a source of the
// query's own: a few block headers each, never a scan. OpenRecording runs them on threads.

#include <cstdint>
#include <memory>

#include "app/clip_marks.h"
#include "media/block_probe.h"
#include "platform/file.h"

namespace quorvan {

// How far a probe looks for a block that passes its check at either end of a range.
constexpr uint64_t kEndProbes = 64;
// Left and Right jump about this far.
constexpr int kJumpSeconds = 10;

// The first and the last block of [first, end) that pass their check, each looked for among
// the kEndProbes blocks at its own end of the range.
struct EndBlocks {
    bool firstKnown = false, lastKnown = false;
    ProbedBlock first, last;
};
EndBlocks FindEndBlocks(BlockProbe& probe, uint64_t first, uint64_t end);

// The bytes of about kJumpSeconds at the recording's mean rate, from its end blocks' times;
// without them (or with no source) a hundredth of size. Whole blocks, at least one.
uint64_t MeasureJumpBytes(RandomAccessSource* source, const BlockLayout& layout, uint64_t size);

// The times of a span's first and last blocks that pass their check, and the cameras the
// recording holds at its start.
struct SpanFacts {
    bool fromKnown = false, toKnown = false;
    FrameTime from, to;
    uint16_t channelMask = 0;
};
// A source that cannot be read (null) knows nothing, which offers every camera.
SpanFacts ProbeSpan(std::unique_ptr<RandomAccessSource> source, const BlockLayout& layout,
                    const ByteSpan& span);

}  // namespace quorvan
