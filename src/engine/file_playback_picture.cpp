/*
 * Cuts a side-by-side picture into two separate ones plane by plane, and blacks a decode buffer
 * when the size recorded for its slot changes, so that the caller can decode change-only pictures
 * onto a matching base.
 */
#include "engine/file_playback_picture.h"

#include <cstring>

namespace quorvan {

namespace {

// rows rows of 2 x half bytes each (stride 2 x half) into two planes of stride half.
void SplitPlane(const uint8_t* src, size_t half, unsigned rows, uint8_t* left, uint8_t* right) {
    for (unsigned y = 0; y < rows; ++y) {
        std::memcpy(left, src, half);
        std::memcpy(right, src + half, half);
        src += 2 * half;
        left += half;
        right += half;
    }
}

}  // namespace

bool SplitDualPicture(const uint8_t* picture, unsigned w, unsigned h, uint8_t* left,
                      uint8_t* right) {
    // Chroma rows are w / 2 bytes, so halving them evenly needs w divisible by 4.
    if (!picture || !left || !right || w == 0 || h == 0 || w % 4 != 0 || h % 2 != 0) return false;
    const size_t lumaHalf = w / 2;
    const size_t chromaHalf = w / 4;
    const size_t halfLumaPlane = lumaHalf * h;
    const size_t halfChromaPlane = chromaHalf * (h / 2);
    // For 640 x 224, cb starts at byte 143360 and cr at 179200; in each half the chroma planes
    // start at 71680 and 89600.
    const uint8_t* cb = picture + static_cast<size_t>(w) * h;
    const uint8_t* cr = cb + static_cast<size_t>(w / 2) * (h / 2);
    SplitPlane(picture, lumaHalf, h, left, right);
    SplitPlane(cb, chromaHalf, h / 2, left + halfLumaPlane, right + halfLumaPlane);
    SplitPlane(cr, chromaHalf, h / 2, left + halfLumaPlane + halfChromaPlane,
               right + halfLumaPlane + halfChromaPlane);
    return true;
}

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
