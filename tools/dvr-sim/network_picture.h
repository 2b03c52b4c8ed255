// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Units as the viewer cuts them out of the stream: pictures carry the network header
// (quantiser in bits 3-6 and the full-picture flag in bit 7 of byte 4, a big-endian sequence
// number in bytes 5-6) and no unit holds 00 00 01 F0-FF past its own start code, since the
// viewer would end the unit there.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvan::dvrsim {

// The bytes of a picture's header before its slices in a header layout.
size_t PictureHeaderSize(int videoFormat);

// Whether bytes[from..n) hold 00 00 01 followed by F0-FF (the start may lie before `from`
// only if the whole pattern does not).
bool HoldsStreamBoundary(const uint8_t* bytes, size_t n, size_t from = 1);

// Rewrites a picture of `sourceFormat` (start code included) with the network header and
// the same body, so that the viewer decodes it as the original decoded. False when the
// result could not be: a body the viewer would cut, one that does not fit a video unit, or
// header bytes that would join the body into a slice start the original did not have.
bool ToNetworkPicture(const uint8_t* unit, size_t length, int sourceFormat, uint16_t sequence,
                      std::vector<uint8_t>* out);

// Sound bytes that would form 00 00 01 Fx from index `from` on have their 01 changed to 03
// (one small step in any of the sample codes), so that the viewer does not cut the unit.
// Returns how many were changed.
int ClearStreamBoundaries(uint8_t* bytes, size_t n, size_t from);

}  // namespace quorvan::dvrsim
