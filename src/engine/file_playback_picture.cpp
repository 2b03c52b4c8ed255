// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/file_playback_picture.h"

#include <cstring>

namespace quorvan {

void BlackPicture(uint8_t* picture, unsigned w, unsigned h) {
    if (!picture) return;
    const size_t luma = static_cast<size_t>(w) * h;
    std::memset(picture, 0, luma);
    // 128 is neutral chroma; zeros here would tint the picture green.
    std::memset(picture + luma, 128, PictureBytes(w, h) - luma);
}

bool DecodeBufferSizes::Prepare(int slot, uint8_t* buffer, unsigned w, unsigned h) {
    // A header without a size decodes nothing; it must not cost the next picture its base.
    if (slot < 0 || slot >= kMaxChannels || !buffer || w == 0 || h == 0) return false;
    // Only sizes are remembered, not the pointer, so a slot must keep the same buffer. An
    // unchanged size leaves the previous picture in place as the base.
    if (m_width[slot] == w && m_height[slot] == h) return false;
    BlackPicture(buffer, w, h);
    m_width[slot] = w;
    m_height[slot] = h;
    return true;
}

}  // namespace quorvan
