#include "send_queue.h"

#include <sys/socket.h>

#include <cerrno>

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

void SendQueue::MarkEnd(int64_t tag) {
    m_marks.emplace_back(m_dropped + m_bytes.size(), tag);
}

bool SendQueue::Flush(int fd, const std::function<void(int64_t tag)>& onMarkSent) {
    while (m_head < m_bytes.size()) {
        const ssize_t n =
            send(fd, m_bytes.data() + m_head, m_bytes.size() - m_head, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        m_head += size_t(n);
        const uint64_t sent = m_dropped + m_head;
        while (!m_marks.empty() && m_marks.front().first <= sent) {
            if (onMarkSent) onMarkSent(m_marks.front().second);
            m_marks.pop_front();
        }
    }
    return true;
}

}  // namespace quorvan::dvrsim
