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
    // Asks for a call of the Flush callback with `tag` once the last byte appended so far
    // has been handed to send().
    void MarkEnd(int64_t tag);
    size_t Pending() const { return m_bytes.size() - m_head; }

    // Sends what the socket takes now. False when the connection failed.
    bool Flush(int fd, const std::function<void(int64_t tag)>& onMarkSent);

  private:
    std::vector<uint8_t> m_bytes;
    size_t m_head = 0;       // first unsent byte in m_bytes
    uint64_t m_dropped = 0;  // bytes removed from the front of m_bytes so far
    std::deque<std::pair<uint64_t, int64_t>> m_marks;  // end offset (absolute), tag
};

}  // namespace quorvan::dvrsim
