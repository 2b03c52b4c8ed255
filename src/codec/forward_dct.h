// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 8x8 forward DCT in double precision, scaled as the pictures expect: coefficient 0 is
// eight times the block mean (the orthonormal 2-D DCT-II, as in MPEG's reference
// definition). Coefficients are in natural order, 8 * vertical + horizontal frequency.

#include <cstddef>
#include <cstdint>

namespace quorvan {

void ForwardDct8x8(const uint8_t* src, ptrdiff_t stride, double out[64]);

}  // namespace quorvan
