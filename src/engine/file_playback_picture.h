#pragma once
// Decoded pictures in the playback loops: the buffers they decode into, kept black in the
// layout of the size decoded into them, and dual pictures, which carry two channels side
// by side.

#include <cstddef>
#include <cstdint>

#include "frame/frame_model.h"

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

// Blacks a planar 4:2:0 picture of w x h: luma 0, both chroma planes 128.
void BlackPicture(uint8_t* picture, unsigned w, unsigned h);

// The size each decode buffer was last laid out for. A picture that codes only its changes
// builds on what its buffer holds, read in the layout of its own size, so a buffer that held
// another size (or nothing yet) is blacked for the new size first. Blacked for another
// size, its planes would start elsewhere: a 640 x 224 picture over a buffer blacked for
// 640 x 272 reads chroma from the luma's zeros and shows green.
class DecodeBufferSizes {
  public:
    // Before a w x h picture is decoded into `buffer`, the buffer of `slot` (0 to
    // kMaxChannels - 1; other slots and empty sizes are ignored). True when the buffer was
    // blacked.
    bool Prepare(int slot, uint8_t* buffer, unsigned w, unsigned h);

  private:
    unsigned m_width[kMaxChannels] = {};
    unsigned m_height[kMaxChannels] = {};
};

}  // namespace quorvan
