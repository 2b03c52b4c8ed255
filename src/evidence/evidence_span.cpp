// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/evidence_span.h"

#include <algorithm>
#include <vector>

#include "evidence/evidence_package.h"
#include "media/block_format.h"
#include "media/drive_range.h"
#include "media/record_reader.h"
#include "media/time_seek.h"

namespace quorvan {

namespace {

// Turns a request's byte marks or times into a block-aligned range of the source, and reads such a
// range back in order. FindEvidenceSpan takes the start and end from the marks, from a drive's
// range search, or from a time search in a recording file. It then moves the start back to a clean
// clip start and fills the EvidenceSpan. ReadEvidenceSpan needs only that struct and an open
// source, and hands the bytes to a sink in pieces of at most 1 MiB.
constexpr size_t kChunk = size_t{1} << 20;

uint64_t BlockFloor(uint64_t byte) {
    return byte / kBlockSize * kBlockSize;
}

}  // namespace

bool FindEvidenceSpan(const EvidenceRequest& request, EvidenceSpan* span, std::string* reason) {
    std::string why;
    auto file = OpenRecordingFile(request.input, request.isDrive, &why);
    if (!file) {
        *reason = "Open Error (" + why + ")";
        return false;
    }
    file->SetRandomAccess();
    const uint64_t size = file->Size();
    span->sourceSize = size;
    // A partial block at the tail is left out, so a source shorter than one block is refused.
    const uint64_t wholeEnd = BlockFloor(size);
    if (wholeEnd == 0) {
        *reason = "no whole block in the recording";
        return false;
    }
    const BlockLayout layout{request.videoFormat, request.isDrive};
    uint64_t from = 0, end = wholeEnd;
    bool wraps = false;
    if (request.toByte) {  // the marks
        if (request.toByte <= request.fromByte || request.fromByte >= wholeEnd) {
            *reason = "empty byte range";
            return false;
        }
        from = BlockFloor(request.fromByte);
        // The end rounds up to keep the block of the last marked byte whole: with 4096-byte
        // blocks, marks 5000 and 9000 give 4096 to 12288, if the source is that long.
        end = std::min(BlockFloor(request.toByte + kBlockSize - 1), wholeEnd);
    } else if (request.isDrive) {
        const DriveRange range =
            FindDriveRange(*file, request.videoFormat, request.fromSeconds, request.toSeconds);
        if (!range.any) {
            *reason = range.why.empty() ? "nothing recorded in the span" : range.why;
            return false;
        }
        from = range.fromByte;
        if (range.endKnown) {
            end = range.endByte;
        } else {
            const RecordedSpan recorded = FindRecordedSpan(*file, layout);
            // With no known end the range runs through the newest recorded block; the + 1 makes
            // the end exclusive.
            end = recorded.found ? (recorded.newest.block + 1) * kBlockSize : wholeEnd;
        }
        if (end > wholeEnd) end = wholeEnd;
        // Recorded order runs round the end of a full disk.
        wraps = range.wraps && end <= from;
        if (!wraps && end <= from) {
            *reason = "nothing recorded in the span";
            return false;
        }
    } else {
        if (request.fromSeconds >= 0) {
            const TimeSeekResult seek = SeekToTime(*file, layout, FieldTime(request.fromSeconds));
            if (seek.outcome != TimeSeekOutcome::Found) {
                *reason = "nothing recorded in the span";
                return false;
            }
            from = seek.block.block * kBlockSize;
        }
        if (request.toSeconds >= 0) {
            const TimeSeekResult seek = SeekToTime(*file, layout, FieldTime(request.toSeconds));
            // An end time that is not found leaves the end at the last whole block, while a start
            // time not found is refused.
            if (seek.outcome == TimeSeekOutcome::Found) end = seek.block.block * kBlockSize;
        }
        if (end <= from) {
            *reason = "nothing recorded in the span";
            return false;
        }
    }
    // Back to the full pictures the cameras' first pictures build on, as a clip starts.
    CRecordReader reader;
    reader.SetFormat(request.videoFormat);
    uint64_t first = from;
    if (reader.Open(request.input, request.isDrive)) {
        // A wrapped span ends at or below its start, so the search is bounded by the last whole
        // block instead.
        const uint64_t clipEnd = wraps ? wholeEnd : end;
        if (clipEnd > from) first = reader.CleanClipStart(from, clipEnd);
    }
    span->firstByte = first;
    span->endByte = end;
    span->wraps = wraps;
    span->startByte = from;
    return true;
}

bool ReadEvidenceSpan(RandomAccessSource& source, const EvidenceSpan& span,
                      const std::function<bool(const uint8_t*, size_t)>& sink,
                      std::string* reason) {
    std::vector<uint8_t> chunk(kChunk);
    auto piece = [&](uint64_t begin, uint64_t end) {
        for (uint64_t at = begin; at < end;) {
            const size_t n = size_t(std::min<uint64_t>(kChunk, end - at));
            // A short read counts as a failure, so the sink gets full pieces only.
            if (source.ReadAt(at, chunk.data(), n) != int64_t(n)) {
                *reason = "cannot read the source at byte " + std::to_string(at);
                return false;
            }
            // A stop by the sink leaves the reason untouched, unlike a failed read.
            if (!sink(chunk.data(), n)) return false;
            at += n;
        }
        return true;
    };
    if (span.wraps) return piece(span.firstByte, span.WholeEnd()) && piece(0, span.endByte);
    return piece(span.firstByte, span.endByte);
}

}  // namespace quorvan
