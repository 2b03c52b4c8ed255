// SPDX-License-Identifier: GPL-3.0-or-later
#include "send_queue.h"

#include <sys/socket.h>

#include <cerrno>

#include "json_log.h"

namespace quorvan::dvrsim {

void SendQueue::Append(const uint8_t* bytes, size_t n) {
    // Sent bytes are dropped from the front once they are most of the buffer, so that the
    // vector's storage is reused rather than grown.
    if (m_head > 0 && m_head >= m_bytes.size() / 2) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + ptrdiff_t(m_head));
        m_dropped += m_head;
        m_head = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes, bytes + n);
}

void SendQueue::MarkUnit(size_t n, int64_t tag) {
    // With 100 bytes dropped and 50 in the buffer, a 20-byte unit spans 130 to 150. The call must
    // come before anything else is appended.
    const uint64_t end = m_dropped + m_bytes.size();
    m_marks.push_back({end - n, end, tag});
}

bool SendQueue::Flush(int fd, const MarkSent& onMarkSent) {
    while (m_head < m_bytes.size()) {
        const int64_t sendStart = MonotonicUs();
        const ssize_t n =
            send(fd, m_bytes.data() + m_head, m_bytes.size() - m_head, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full socket is no failure: the rest stays queued for the next Flush.
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_head += size_t(n);
        const uint64_t sent = m_dropped + m_head;
        for (Mark& mark : m_marks) {
            // Marks are in stream order, so no later one can have started either.
            if (mark.start >= sent) break;
            if (mark.firstSendUs < 0) mark.firstSendUs = sendStart;
        }
        while (!m_marks.empty() && m_marks.front().end <= sent) {
            if (onMarkSent) onMarkSent(m_marks.front().tag, m_marks.front().firstSendUs);
            m_marks.pop_front();
        }
    }
    return true;
}

}  // namespace quorvan::dvrsim
