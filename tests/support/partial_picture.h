// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture that codes only some of its macroblocks (header mode), as a camera sends when
// the player joins it mid-stream or when its picture size has just changed, and what a
// decoder shows for it over a buffer that is black for the picture's own size.

#include <cstdint>
#include <vector>

namespace quorvan::fixtures {

struct PartialPicture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> unit;   // with its start code
    std::vector<uint8_t> shown;  // planar 4:2:0, width x height
};

// 640 x height (224 or 272) for the channel in the layout; only the top-left 64 x 64
// pixels are coded, so the rest of what it shows is black: Y 0, Cb and Cr 128 (never the
// green of chroma 0). Fails the calling test when the encoder or decoder disagrees.
PartialPicture MakePartialPicture(int videoFormat, int channel, int height);

}  // namespace quorvan::fixtures
