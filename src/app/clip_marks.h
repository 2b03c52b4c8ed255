// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two marks a user sets on a recording, as byte positions on block boundaries, and the
// span they give for saving a clip or exporting video.

#include <cstdint>
#include <optional>

namespace quorvan {

struct ByteSpan {
    uint64_t from = 0;
    uint64_t to = 0;  // exclusive
    bool Empty() const { return to <= from; }
};

class ClipMarks {
  public:
    // Sets a mark at the block that holds position; a mark set beyond the other one takes
    // the other's place and the other moves, so that in never lies after out.
    void SetIn(uint64_t position);
    void SetOut(uint64_t position);
    void Clear();

    const std::optional<uint64_t>& In() const { return m_in; }
    const std::optional<uint64_t>& Out() const { return m_out; }
    bool Any() const { return m_in || m_out; }

    // The span within a recording of size bytes: from in (or the start) to the end of out's
    // block (or the end of the recording), cut to the recording.
    ByteSpan SpanWithin(uint64_t size) const;

  private:
    std::optional<uint64_t> m_in, m_out;
};

}  // namespace quorvan
