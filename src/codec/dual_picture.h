#pragma once
// Dual pictures: a decoded picture that carries two channels side by side.

#include <cstddef>
#include <cstdint>

namespace quorvan {

// Bytes of a planar 4:2:0 picture of w x h.
constexpr size_t PictureBytes(unsigned w, unsigned h) {
    return static_cast<size_t>(w) * h + 2 * (static_cast<size_t>(w / 2) * (h / 2));
}

// Splits a planar 4:2:0 picture of w x h into its left and right halves, each a w/2 x h
// picture in the same layout (PictureBytes(w / 2, h) bytes): every luma row gives its first
// w/2 bytes to the left half and the next w/2 to the right, every chroma row its first w/4
// and the next w/4. w must be a multiple of 4 and h even; otherwise nothing is written and
// the result is false.
bool SplitDualPicture(const uint8_t* picture, unsigned w, unsigned h, uint8_t* left,
                      uint8_t* right);

}  // namespace quorvan
