// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bytes of the source an evidence package holds: whole blocks from each channel's full
// picture before the span's start to its end; on a full DVR disk in recorded order, round
// its end and on from block 0.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file.h"

namespace quorvan {

struct EvidenceRequest;

struct EvidenceSpan {
    uint64_t sourceSize = 0;
    uint64_t firstByte = 0;  // where the copy starts (a block start)
    uint64_t endByte = 0;    // where it ends, not included (a block start)
    bool wraps = false;      // [firstByte, the last whole block) then [0, endByte)
    uint64_t startByte = 0;  // the asked start, at or after firstByte in recorded order

    uint64_t WholeEnd() const { return sourceSize / 4096 * 4096; }
    uint64_t Bytes() const {
        return wraps ? WholeEnd() - firstByte + endByte : endByte - firstByte;
    }
    // Where a byte of the source lies in the copy.
    uint64_t OffsetOf(uint64_t sourceByte) const {
        return sourceByte >= firstByte ? sourceByte - firstByte
                                       : WholeEnd() - firstByte + sourceByte;
    }
};

// The span of the request's times or byte marks. False with the reason when nothing of it is
// recorded.
bool FindEvidenceSpan(const EvidenceRequest& request, EvidenceSpan* span, std::string* reason);

// Reads the span's bytes as the source holds them (a drive's words still swapped), in order,
// a chunk at a time; the sink returns false to stop (then so does the read).
bool ReadEvidenceSpan(RandomAccessSource& source, const EvidenceSpan& span,
                      const std::function<bool(const uint8_t*, size_t)>& sink, std::string* reason);

}  // namespace quorvan
