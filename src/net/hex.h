// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DVR protocol writes every number as ASCII hexadecimal text: Hex4 for 16-bit values,
// Hex2 for the bytes of the login digest.

#include <cstdint>

namespace quorvan {

// Writes the low 16 bits of value as four upper-case digits, zero-padded.
void Hex4Encode(uint32_t value, uint8_t* dst);
// Writes one byte as two upper-case digits.
void Hex2Encode(uint8_t value, uint8_t* dst);
// Reads four digits (either case); 0 when any of them is not a hexadecimal digit.
uint16_t Hex4Decode(const uint8_t* src);

}  // namespace quorvan
