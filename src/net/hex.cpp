// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/hex.h"

namespace quorvan {

namespace {

// Converts numbers to fixed-width hexadecimal text through a digit table, and four digits back to
// a number; no terminator is written, so the destination needs exactly two or four bytes.
constexpr char kDigits[] = "0123456789ABCDEF";

// -1 for anything but 0-9, A-F, a-f.
int DigitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void Hex4Encode(uint32_t value, uint8_t* dst) {
    // Higher bits are masked off: 0x12345 is written as 2345, and 0x1FE as 01FE.
    dst[0] = static_cast<uint8_t>(kDigits[(value >> 12) & 15]);
    dst[1] = static_cast<uint8_t>(kDigits[(value >> 8) & 15]);
    dst[2] = static_cast<uint8_t>(kDigits[(value >> 4) & 15]);
    dst[3] = static_cast<uint8_t>(kDigits[value & 15]);
}

void Hex2Encode(uint8_t value, uint8_t* dst) {
    dst[0] = static_cast<uint8_t>(kDigits[value >> 4]);
    dst[1] = static_cast<uint8_t>(kDigits[value & 15]);
}

uint16_t Hex4Decode(const uint8_t* src) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = DigitValue(src[i]);
        // One bad digit voids the whole value, so the result looks the same as text 0000.
        if (digit < 0) return 0;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<uint16_t>(value);
}

}  // namespace quorvan
