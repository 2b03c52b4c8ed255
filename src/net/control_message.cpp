// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/control_message.h"

#include <cstring>

#include "net/hex.h"

namespace quorvan {

// Packs control messages into a caller's buffer and reads received ones through size checks. The
// builder tests the length before its first write, so a 0 return leaves dst untouched; two
// parameters give 12 + 8 = 20 bytes and length text 0014.
size_t BuildControlMessage(uint16_t command, std::span<const uint16_t> params,
                           std::span<uint8_t> dst) {
    const size_t length = kControlHeaderSize + 4 * params.size();
    if (length > dst.size() || length > 0xFFFF) return 0;
    std::memcpy(dst.data(), kControlStartCode, 4);
    Hex4Encode(static_cast<uint32_t>(length), dst.data() + 4);
    Hex4Encode(command, dst.data() + 8);
    for (size_t i = 0; i < params.size(); ++i) Hex4Encode(params[i], dst.data() + 12 + 4 * i);
    return length;
}

bool ControlView::HasStartCode() const {
    return m_size >= 4 && std::memcmp(m_data, kControlStartCode, 4) == 0;
}

uint16_t ControlView::Length() const {
    return m_size >= 8 ? Hex4Decode(m_data + 4) : 0;
}

uint16_t ControlView::Command() const {
    return HasCommand() ? Hex4Decode(m_data + 8) : 0;
}

uint16_t ControlView::Param(size_t index) const {
    // A 0 may be a sent zero, bad digits or a missing parameter; HasParam rules out only the last.
    return HasParam(index) ? Hex4Decode(m_data + kControlHeaderSize + 4 * index) : 0;
}

}  // namespace quorvan
