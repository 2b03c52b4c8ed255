// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/live_avi_frame.h"

#include <cstring>

#include "codec/colour_convert.h"

namespace quorvan {

void MakeLiveAviFrame(uint8_t* dst, const uint8_t* picture, unsigned w, unsigned h) {
    constexpr unsigned kLargest = 1u << 15;  // far beyond any picture; keeps the sizes in int
    if (!dst || !picture || w == 0 || h == 0 || w % 2 != 0 || h % 2 != 0) return;
    if (w > kLargest || h > kLargest) return;
    YuvToDib24Doubled(dst, picture, static_cast<int>(w), static_cast<int>(h));
    const size_t row = static_cast<size_t>(w) * 3;
    for (unsigned k = 0; k + 1 < h; ++k) {
        const uint8_t* below = dst + 2 * k * row;
        const uint8_t* above = below + 2 * row;
        uint8_t* between = dst + (2 * k + 1) * row;
        for (size_t i = 0; i < row; ++i)
            between[i] = static_cast<uint8_t>((below[i] + above[i]) >> 1);
    }
    // The top row has no row above it to average with: it repeats the one below, rather
    // than keeping whatever the buffer held (black, or an earlier picture's top).
    std::memcpy(dst + (2 * static_cast<size_t>(h) - 1) * row,
                dst + (2 * static_cast<size_t>(h) - 2) * row, row);
}

}  // namespace quorvan
