// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/json_text.h"

#include <cstdint>
#include <cstdio>

namespace quorvan::cli {

namespace {

// Length of the well-formed UTF-8 sequence of two or more bytes at text[at], 0 if none.
size_t Utf8Sequence(std::string_view text, size_t at) {
    // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
    // fail each range check below.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    const uint8_t lead = byte(0);
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
    // C0 and C1 could only start overlong forms, and 80-BF are continuation bytes, so all of these
    // end in the final else and count as no sequence.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    // This must come before byte(1), since text[at + i] has no bounds check. The subtraction
    // cannot wrap, because the caller keeps at below text.size().
    if (text.size() - at < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

}  // namespace

void AppendJsonEscaped(std::string_view text, std::string* out) {
    for (size_t at = 0; at < text.size();) {
        const uint8_t c = static_cast<uint8_t>(text[at]);
        if (c >= 0x80) {
            if (const size_t n = Utf8Sequence(text, at)) {
                out->append(text.substr(at, n));
                at += n;
                continue;
            }
        }
        ++at;
        switch (c) {
            case '"':
                *out += "\\\"";
                break;
            case '\\':
                *out += "\\\\";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            case '\t':
                *out += "\\t";
                break;
            default:
                // Bytes from 0x80 up reach this point only when Utf8Sequence refused them.
                if (c < 0x20 || c >= 0x7F) {
                    // The escape is six characters, since c is at most 0xFF, so it fits with its
                    // terminator.
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    *out += escaped;
                } else {
                    *out += static_cast<char>(c);
                }
        }
    }
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    AppendJsonEscaped(text, &out);
    return out + "\"";
}

}  // namespace quorvan::cli
