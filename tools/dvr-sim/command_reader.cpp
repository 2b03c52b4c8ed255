// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_reader.h"

#include <algorithm>

#include "net/control_message.h"
#include "net/hex.h"

namespace quorvan::dvrsim {

void CommandReader::Feed(const uint8_t* bytes, size_t n, const Handler& onMessage) {
    m_pending.insert(m_pending.end(), bytes, bytes + n);
    size_t at = 0;
    for (;;) {
        const auto start = std::search(m_pending.begin() + ptrdiff_t(at), m_pending.end(),
                                       std::begin(kControlStartCode), std::end(kControlStartCode));
        if (start == m_pending.end()) {
            // Keep a tail that may be the beginning of a start code, but nothing of a
            // message already handed on or of a start code already passed over.
            at = std::max(at, m_pending.size() > 3 ? m_pending.size() - 3 : 0);
            break;
        }
        at = size_t(start - m_pending.begin());
        if (m_pending.size() - at < 8) break;
        const size_t length = Hex4Decode(m_pending.data() + at + 4);
        if (length < kControlHeaderSize || length > kMaxControlMessage) {
            at += 4;
            continue;
        }
        if (m_pending.size() - at < length) break;
        onMessage(m_pending.data() + at, length);
        at += length;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + ptrdiff_t(at));
}

}  // namespace quorvan::dvrsim
