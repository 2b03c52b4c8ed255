// SPDX-License-Identifier: GPL-3.0-or-later
#include "clip_marks.h"

#include <algorithm>

#include "media/block_format.h"

namespace quorvan {
namespace {

// Keeps an in and an out mark, rounded down to block starts and swapped when they cross, and turns
// them into a byte span.
uint64_t BlockStart(uint64_t position) {
    return position / kBlockSize * kBlockSize;
}

}  // namespace

void ClipMarks::SetIn(uint64_t position) {
    m_in = BlockStart(position);
    if (m_out && *m_out < *m_in) std::swap(*m_in, *m_out);
}

void ClipMarks::SetOut(uint64_t position) {
    m_out = BlockStart(position);
    if (m_in && *m_out < *m_in) std::swap(*m_in, *m_out);
}

void ClipMarks::Clear() {
    m_in.reset();
    m_out.reset();
}

ByteSpan ClipMarks::SpanWithin(uint64_t size) const {
    // The out mark is its block's start, so one block more makes the end exclusive.
    ByteSpan span{m_in.value_or(0), m_out ? *m_out + kBlockSize : size};
    span.to = std::min(span.to, size);
    // Marks beyond size collapse to an empty span at its end.
    span.from = std::min(span.from, span.to);
    return span;
}

}  // namespace quorvan
