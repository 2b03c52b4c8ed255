// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decoded pictures in the playback loops: the buffers they decode into, kept black in the
// layout of the size decoded into them. Dual pictures are split in the codec layer, which
// the offline export shares.

#include <cstddef>
#include <cstdint>

#include "codec/dual_picture.h"
#include "frame/frame_model.h"

namespace quorvan {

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
