// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/code_page.h"

#include <cstdint>

namespace quorvan {

namespace {

// Code points of the bytes 0x80-0xBF; 0 where the code page has no character. 0xC0-0xFF are
// U+0410-U+044F in order.
constexpr uint16_t kUpperHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

char ToWindows1251(uint32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(cp - 0x0410 + 0xC0);
    // The index is the byte less 0x80: U+0401 stands at index 40 and gives 0xA8. The table's 0
    // entry cannot match, because code point 0 has already returned as ASCII.
    for (int i = 0; i < 64; ++i)
        if (kUpperHalf[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

void Utf8ToWindows1251(std::string_view utf8, std::string& out) {
    out.clear();
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = s[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Sequence length and the range of the second byte, which rules out overlong
        // forms, surrogates and code points above U+10FFFF.
        int need = 0;
        uint8_t lo = 0x80, hi = 0xBF;
        uint32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            // A stray continuation byte, C0, C1 or F5-FF costs one '?' and one input byte.
            out.push_back('?');
            ++i;
            continue;
        }
        ++i;
        bool complete = true;
        // Only the second byte has a narrowed range; the loop step widens it to 80-BF for the
        // rest. D0 90 gives 0x10, then 0x10 << 6 | 0x10 = U+0410, written as 0xC0. In E2 82 41 the
        // 41 breaks the sequence, so the output is '?' and then 'A'.
        for (int k = 0; k < need; ++k, lo = 0x80, hi = 0xBF) {
            if (i >= n || s[i] < lo || s[i] > hi) {
                complete = false;  // the offending byte starts over
                break;
            }
            cp = cp << 6 | (s[i] & 0x3F);
            ++i;
        }
        out.push_back(complete ? ToWindows1251(cp) : '?');
    }
}

std::string Utf8ToWindows1251(std::string_view utf8) {
    std::string out;
    Utf8ToWindows1251(utf8, out);
    return out;
}

}  // namespace quorvan
