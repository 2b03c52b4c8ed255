// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/g711.h"

#include <array>
#include <bit>

namespace quorvan {

namespace {

// A-law: even bits inverted on the line; sign bit 1 = positive; 3-bit segment, 4-bit
// step; each level decodes to the middle of its interval.
constexpr int16_t ExpandAlaw(uint8_t code) {
    const int v = code ^ 0x55;
    const int segment = (v >> 4) & 7;
    int magnitude = (v & 0x0F) << 4;
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return static_cast<int16_t>((v & 0x80) ? magnitude : -magnitude);
}

// mu-law: all bits inverted on the line; sign bit 1 = negative; biased by 0x84 (132).
constexpr int16_t ExpandUlaw(uint8_t code) {
    const int v = static_cast<uint8_t>(~code);
    const int segment = (v >> 4) & 7;
    const int magnitude = ((((v & 0x0F) << 3) + 0x84) << segment) - 0x84;
    return static_cast<int16_t>((v & 0x80) ? -magnitude : magnitude);
}

template <int16_t (*Expand)(uint8_t)>
constexpr std::array<int16_t, 256> BuildTable() {
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = Expand(static_cast<uint8_t>(i));
    return t;
}

constexpr std::array<int16_t, 256> kAlawTable = BuildTable<ExpandAlaw>();
constexpr std::array<int16_t, 256> kUlawTable = BuildTable<ExpandUlaw>();

}  // namespace

int16_t AlawToLinear(uint8_t code) {
    return kAlawTable[code];
}

int16_t UlawToLinear(uint8_t code) {
    return kUlawTable[code];
}

const int16_t* AlawTable() {
    return kAlawTable.data();
}

const int16_t* UlawTable() {
    return kUlawTable.data();
}

uint8_t LinearToAlaw(int16_t sample) {
    // Negative samples use the one's complement, so -1..-16 share the level of 0..15.
    const bool positive = sample >= 0;
    int magnitude = (positive ? sample : ~sample) >> 4;  // 0-2047
    int code;
    if (magnitude < 16) {
        code = magnitude;
    } else {
        const int segment = std::bit_width(static_cast<unsigned>(magnitude)) - 4;  // 1-7
        code = (segment << 4) | ((magnitude >> (segment - 1)) & 0x0F);
    }
    if (positive) code |= 0x80;
    return static_cast<uint8_t>(code ^ 0x55);
}

uint8_t LinearToUlaw(int16_t sample) {
    const bool negative = sample < 0;
    int biased = (negative ? ~sample : sample) + 0x84;
    if (biased > 0x7FFF) biased = 0x7FFF;
    const int segment = std::bit_width(static_cast<unsigned>(biased)) - 8;  // 0-7
    const int code = (negative ? 0x80 : 0) | (segment << 4) | ((biased >> (segment + 3)) & 0x0F);
    return static_cast<uint8_t>(~code);
}

}  // namespace quorvan
