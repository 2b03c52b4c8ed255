// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 texts to the DVR's Windows-1251 bytes.

#include "net/code_page.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace quorvan {
namespace {

TEST(CodePage, ConvertsCyrillicAndMarksWhatTheCodePageLacks) {
    struct Case {
        const char* utf8;
        const char* cp1251;
    } cases[] = {
        {"", ""},
        {"DVR000 pass", "DVR000 pass"},
        {"\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", "\xCF\xE0\xF0\xEE\xEB\xFC"},  // Пароль
        {"\xD0\x81\xD1\x91", "\xA8\xB8"},                                                  // Ёё
        {"\xD0\x90\xD1\x8F", "\xC0\xFF"},    // Ая, both ends
        {"\xE2\x84\x96", "\xB9"},            // №
        {"\xE2\x82\xAC", "\x88"},            // €
        {"\xC2\xA0", "\xA0"},                // no-break space
        {"\xD2\x90\xD2\x91", "\xA5\xB4"},    // Ґґ
        {"\xC3\xA9", "?"},                   // é: not in it
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // two CJK characters
        {"\xF0\x9F\x98\x80", "?"},           // outside the BMP
        {"\xC2\x98", "?"},                   // the one unused byte
        {"a\x80z", "a?z"},                   // stray continuation
        {"\xC0\x80", "??"},                  // overlong NUL
        {"\xED\xA0\x80", "???"},             // surrogate
        {"\xE2\x82"
         "A",
         "?A"},                        // cut short
        {"\xD0", "?"},                 // cut at the end
        {"\xF5\x80\x80\x80", "????"},  // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToWindows1251(c.utf8), c.cp1251) << c.utf8;
}

TEST(CodePage, EmbeddedZeroBytesPassThrough) {
    const std::string in("a\0b", 3);
    EXPECT_EQ(Utf8ToWindows1251(in), in);
}

TEST(CodePage, EveryByteOfTheUpperHalfRoundTripsThroughTheSystemConverter) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "the system has no CP1251 converter";
    int compared = 0;
    for (int b = 0x80; b <= 0xFF; ++b) {
        char in[1] = {static_cast<char>(b)};
        char out[8] = {};
        char* pin = in;
        char* pout = out;
        size_t inLeft = 1, outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1)) {
            EXPECT_EQ(b, 0x98);  // the only byte without a character
            continue;
        }
        const std::string utf8(out, pout);
        EXPECT_EQ(Utf8ToWindows1251(utf8), std::string(1, static_cast<char>(b))) << std::hex << b;
        ++compared;
    }
    iconv_close(cd);
    EXPECT_EQ(compared, 127);
}

TEST(CodePage, ReplacesWhatTheTargetHeld) {
    std::string out = "old contents that are longer";
    Utf8ToWindows1251("\xD0\xAF", out);
    EXPECT_EQ(out, "\xDF");
}

}  // namespace
}  // namespace quorvan
