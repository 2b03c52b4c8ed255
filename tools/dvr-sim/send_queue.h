// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes waiting for a non-blocking socket. A slow viewer makes the queue grow instead of
// stalling the session; the session looks at Pending() to drop units instead.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace quorvan::dvrsim {

class SendQueue {
  public:
    void Append(const uint8_t* bytes, size_t n);
    // Asks for a call of the Flush callback with `tag` once the last n bytes appended so far
    // (one unit) have been handed to send(), with the time (MonotonicUs) just before the
    // send that carried their first byte.
    void MarkUnit(size_t n, int64_t tag);
    size_t Pending() const { return m_bytes.size() - m_head; }

    // Sends what the socket takes now. False when the connection failed.
    using MarkSent = std::function<void(int64_t tag, int64_t firstSendUs)>;
    bool Flush(int fd, const MarkSent& onMarkSent);

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_head = 0;       // first unsent byte in m_bytes
    uint64_t m_dropped = 0;  // bytes removed from the front of m_bytes so far
    struct Mark {
        uint64_t start;  // absolute offsets of the unit's first and past-last byte
        uint64_t end;
        int64_t tag;
        int64_t firstSendUs = -1;
    };
    std::deque<Mark> m_marks;
};

}  // namespace quorvan::dvrsim
