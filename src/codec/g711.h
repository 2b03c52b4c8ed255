// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ITU-T G.711 A-law and mu-law, both directions.

#include <cstdint>

namespace quorvan {

int16_t AlawToLinear(uint8_t code);
int16_t UlawToLinear(uint8_t code);
// The same expansions as 256-entry tables indexed by the code, for decoding whole units.
const int16_t* AlawTable();
const int16_t* UlawTable();
uint8_t LinearToAlaw(int16_t sample);
uint8_t LinearToUlaw(int16_t sample);

}  // namespace quorvan
