// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/frame_model.h"

#include <gtest/gtest.h>

namespace quorvan {
namespace {

TEST(FrameModel, PictureKindChannelAndTimeRules) {
    // Full picture: the type byte in layouts 1 and 3-6, bit 7 of byte 4 in layouts 0 and 2.
    struct Picture {
        int layout;
        uint8_t type, byte4;
        bool full;
    };
    const Picture pictures[] = {
        {1, 0xF9, 0x00, true},  {3, 0xF9, 0x00, true},  {4, 0xF9, 0x00, true},
        {5, 0xF9, 0x00, true},  {6, 0xF9, 0x00, true},  {6, 0xF8, 0x80, false},
        {0, 0xF9, 0x00, false}, {2, 0xF9, 0x00, false}, {0, 0xF8, 0x80, true},
        {2, 0xF8, 0x80, true},
    };
    for (const Picture& p : pictures)
        EXPECT_EQ(IsFullPicture(p.layout, p.type, p.byte4), p.full)
            << "layout " << p.layout << " type " << int(p.type) << " byte4 " << int(p.byte4);

    // Recordings report byte 4's low 3 bits in layout 0 (0x05 is channel 5 even though the
    // decoder shows it as channel 0), 4 bits otherwise.
    EXPECT_EQ(ReaderChannel(ZK_ZK4, 0x05), 5);
    EXPECT_EQ(ReaderChannel(ZK_ZK4, 0xAD), 5);
    EXPECT_EQ(ReaderChannel(ZK_ZKC, 0x3D), 13);
    EXPECT_EQ(ReaderChannel(ZK_ZK9, 0xFF), 15);

    // Validity: day of week and milliseconds are never looked at.
    struct Time {
        FrameTime t;
        bool valid;
    };
    const Time times[] = {
        {{2010, 3, 1, 15, 16, 23, 28, 0}, true},  {{2010, 3, 1, 15, 24, 0, 0, 0}, false},
        {{2010, 0, 1, 15, 10, 0, 0, 0}, false},   {{2010, 13, 1, 15, 10, 0, 0, 0}, false},
        {{2010, 3, 99, 15, 10, 0, 0, 999}, true}, {{1899, 12, 0, 31, 23, 59, 59, 0}, false},
        {{1900, 1, 0, 1, 0, 0, 0, 0}, true},      {{2010, 3, 0, 0, 10, 0, 0, 0}, false},
        {{2010, 3, 0, 32, 10, 0, 0, 0}, false},   {{2010, 3, 0, 31, 23, 60, 0, 0}, false},
        {{2010, 3, 0, 31, 23, 59, 60, 0}, false}, {FrameTime{}, false},
    };
    for (const Time& c : times)
        EXPECT_EQ(c.t.IsValid(), c.valid) << c.t.year << "-" << c.t.month << "-" << c.t.day << " "
                                          << c.t.hour << ":" << c.t.minute << ":" << c.t.second;

    // Format names are looked up in table order; unknown names give -1.
    EXPECT_EQ(VideoFormatFromName("ZK_ZKC"), ZK_ZKC);
    EXPECT_EQ(VideoFormatFromName("ZK_ZK4"), ZK_ZK4);
    EXPECT_EQ(VideoFormatFromName("ZK_ZKX"), -1);
    EXPECT_EQ(AudioFormatFromName("ZK_ALAW"), ZK_ALAW);
    EXPECT_EQ(AudioFormatFromName("ZK_UPCM8"), ZK_UPCM8);
    EXPECT_EQ(AudioFormatFromName(""), -1);
}

TEST(FrameModel, StartCodeRegisterBothWays) {
    for (uint32_t type = 0xF0; type <= 0xFF; ++type) {
        const bool unit = type >= 0xF8 && type <= 0xFD;
        EXPECT_EQ(IsUnitStartCode(0x00000100u | type), unit) << type;
        // Read backwards the bytes arrive type first: 0xTT010000.
        EXPECT_EQ(IsUnitStartCodeReversed((type << 24) | 0x00010000u), unit) << type;
    }
    EXPECT_FALSE(IsUnitStartCode(0x010001F8u));
    EXPECT_FALSE(IsUnitStartCodeReversed(0xF8010001u));
    EXPECT_FALSE(IsUnitStartCodeReversed(0xF8000100u));
}

}  // namespace
}  // namespace quorvan
