// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The AVI picture of the live loop: a decoded picture at twice its height, as the shown
// pictures are (live pictures carry every other line).

#include <cstddef>
#include <cstdint>

namespace quorvan {

// Bytes of the AVI picture of a w x h decoded picture: 2h rows of 3w bytes.
constexpr size_t LiveAviFrameBytes(unsigned w, unsigned h) {
    return static_cast<size_t>(w) * 3 * 2 * h;
}

// Converts a planar 4:2:0 picture of w x h into a 24-bit bottom-up DIB of w x 2h in dst
// (LiveAviFrameBytes(w, h) bytes): the picture's rows go to the even rows 0, 2, ...,
// 2h - 2 and every odd row between two of them becomes their byte-wise average, rounded
// down. The last row (2h - 1, the top of the image) has no row above it and repeats the
// row below it. Sizes the colour conversion does not take (zero, odd) leave dst as it was.
void MakeLiveAviFrame(uint8_t* dst, const uint8_t* picture, unsigned w, unsigned h);

}  // namespace quorvan
