// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/scaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/colour_convert.h"

namespace quorvan {
namespace {

// Target pixels take the source pixel under their centre.
TEST(Scaler, NearestNeighbourUpAndDown) {
    const uint32_t source[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ColumnMaps maps;
    std::vector<uint32_t> out(8 * 4, 0);
    Target t{reinterpret_cast<uint8_t*>(out.data()), 8 * 4, 8, 4, 4};
    ScaleSame(t, CellRect{0, 0, 8, 4}, reinterpret_cast<const uint8_t*>(source), 16, 4, 2, 4, maps);
    const uint32_t up[4][8] = {{1, 1, 2, 2, 3, 3, 4, 4},
                               {1, 1, 2, 2, 3, 3, 4, 4},
                               {5, 5, 6, 6, 7, 7, 8, 8},
                               {5, 5, 6, 6, 7, 7, 8, 8}};
    EXPECT_EQ(std::memcmp(out.data(), up, sizeof up), 0);

    // Halving keeps the second of each pair: target centres 0.5 and 1.5 fall on source
    // columns 1 and 3, the one row's centre on source row 1.
    std::vector<uint32_t> half(2, 0);
    Target h{reinterpret_cast<uint8_t*>(half.data()), 8, 2, 1, 4};
    ScaleSame(h, CellRect{0, 0, 2, 1}, reinterpret_cast<const uint8_t*>(source), 16, 4, 2, 4, maps);
    EXPECT_EQ(half, (std::vector<uint32_t>{6, 8}));
    EXPECT_EQ(SourceIndex(0, 4, 2), 1);
    EXPECT_EQ(SourceIndex(1, 4, 2), 3);
    EXPECT_EQ(SourceIndex(479, 272, 480), 271);
}

TEST(Scaler, CellsReachingPastTheTargetAreCut) {
    const uint16_t source[2][2] = {{1, 2}, {3, 4}};
    ColumnMaps maps;
    std::vector<uint16_t> out(6 * 5, 0xAAAA);
    Target t{reinterpret_cast<uint8_t*>(out.data()) + 12 + 2, 12, 4, 3, 2};  // 4x3 inside a 6x5
    ScaleSame(t, CellRect{-2, -1, 6, 5}, reinterpret_cast<const uint8_t*>(source), 4, 2, 2, 2,
              maps);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = y >= 1 && y < 4 && x >= 1 && x < 5;
            if (!inside) {
                EXPECT_EQ(out[y * 6 + x], 0xAAAA) << x << "," << y;
            }
        }
    // Target (0,0) is cell (2,1) of an 8 x 6 cell over 2 x 2: source (0,0).
    EXPECT_EQ(out[1 * 6 + 1], 1);
    EXPECT_EQ(out[3 * 6 + 4], 4);  // target (3,2): cell (5,3)
    // A target of another pixel size is not written.
    Target wrong = t;
    wrong.bytesPerPixel = 4;
    std::vector<uint16_t> copy = out;
    ScaleSame(wrong, CellRect{0, 0, 4, 3}, reinterpret_cast<const uint8_t*>(source), 4, 2, 2, 2,
              maps);
    EXPECT_EQ(out, copy);
}

TEST(Scaler, Dib24IsReadBottomUp) {
    // 2 x 2 bottom-up: memory row 0 is the bottom row.
    const uint8_t dib[12] = {10, 20, 30, 40, 50, 60,  // bottom: (30,20,10) (60,50,40)
                             1,  2,  3,  4,  5,  6};  // top: (3,2,1) (6,5,4)
    ColumnMaps maps;
    std::vector<uint32_t> out(4, 0);
    Target t{reinterpret_cast<uint8_t*>(out.data()), 8, 2, 2, 4};
    ScaleDib24(t, CellRect{0, 0, 2, 2}, dib, 2, 2, maps);
    EXPECT_EQ(out, (std::vector<uint32_t>{0xFF030201, 0xFF060504, 0xFF1E140A, 0xFF3C3228}));
    std::vector<uint8_t> out24(12, 0);
    Target t24{out24.data(), 6, 2, 2, 3};
    ScaleDib24(t24, CellRect{0, 0, 2, 2}, dib, 2, 2, maps);
    EXPECT_EQ(out24, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60}));
}

TEST(Scaler, CopyToWindowWidensEveryFormat) {
    struct Case {
        int format;
        uint32_t pixel;
        uint32_t shown;
    };
    const Case cases[] = {
        {Rgb555, 0x7C00, 0xFFFF0000}, {Rgb555, 0x001F, 0xFF0000FF}, {Rgb555, 0x4210, 0xFF848484},
        {Rgb565, 0xF800, 0xFFFF0000}, {Rgb565, 0x07E0, 0xFF00FF00}, {Rgb565, 0x0821, 0xFF080408},
        {Bgr565, 0xF800, 0xFF0000FF}, {Bgr565, 0x001F, 0xFFFF0000}, {Rgb32, 0x00123456, 0xFF123456},
    };
    for (const Case& c : cases) {
        uint8_t source[4] = {};
        std::memcpy(source, &c.pixel, BytesPerPixel(c.format));
        uint32_t shown = 0;
        CopyToWindow(Target{reinterpret_cast<uint8_t*>(&shown), 4, 1, 1, 4}, source, 4, 1, 1,
                     c.format);
        EXPECT_EQ(shown, c.shown) << c.format << " " << std::hex << c.pixel;
    }
    uint8_t bgr[3] = {1, 2, 3}, out[3] = {};
    CopyToWindow(Target{out, 3, 1, 1, 3}, bgr, 3, 1, 1, Rgb24);
    EXPECT_EQ(std::memcmp(out, bgr, 3), 0);
}

// Scaling into the back buffer while showing each row gives the window what scaling first
// and copying the cell afterwards gives it, in every format, for cells cut by the edges;
// the window outside the cell, and a window of the wrong pixel size, stay as they were.
TEST(Scaler, ScaleAndShowIsScaleThenCopy) {
    const int formats[] = {Rgb555, Rgb565, Bgr565, Rgb24, Rgb32};
    const CellRect cells[] = {{3, 2, 17, 13}, {-4, -3, 9, 20}, {12, 5, 30, 9}, {0, 0, 20, 15}};
    constexpr int kW = 20, kH = 15, kSrcW = 7, kSrcH = 5;
    for (int format : formats) {
        const int bytes = BytesPerPixel(format);
        const int windowBytes = format == Rgb24 ? 3 : 4;
        std::vector<uint8_t> source(size_t(kSrcW) * kSrcH * bytes);
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
        for (const CellRect& cell : cells) {
            SCOPED_TRACE(std::to_string(format) + " cell " + std::to_string(cell.left) + "," +
                         std::to_string(cell.top));
            ColumnMaps maps;
            std::vector<uint8_t> backA(size_t(kW) * kH * bytes, 0x5A), backB = backA;
            std::vector<uint8_t> windowA(size_t(kW) * kH * windowBytes, 0xC3), windowB = windowA;
            const Target tBackA{backA.data(), kW * bytes, kW, kH, bytes};
            const Target tBackB{backB.data(), kW * bytes, kW, kH, bytes};
            const Target tWindowA{windowA.data(), kW * windowBytes, kW, kH, windowBytes};
            const Target tWindowB{windowB.data(), kW * windowBytes, kW, kH, windowBytes};
            ScaleSame(tBackA, cell, source.data(), kSrcW * bytes, kSrcW, kSrcH, bytes, maps);
            CopyToWindow(tWindowA, backA.data(), kW * bytes, kW, kH, format, cell);
            ScaleSameAndShow(tBackB, tWindowB, format, cell, source.data(), kSrcW * bytes, kSrcW,
                             kSrcH, maps);
            EXPECT_EQ(backB, backA);
            EXPECT_EQ(windowB, windowA);
            // The area copy touched the cell alone.
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if (!cell.Contains(x, y)) {
                        ASSERT_EQ(windowA[(size_t(y) * kW + x) * windowBytes], 0xC3)
                            << x << "," << y;
                    }
            Target wrong = tWindowB;
            wrong.bytesPerPixel = windowBytes == 3 ? 4 : 3;
            const std::vector<uint8_t> before = windowB;
            ScaleSameAndShow(tBackB, wrong, format, cell, source.data(), kSrcW * bytes, kSrcW,
                             kSrcH, maps);
            EXPECT_EQ(windowB, before);
        }
    }
}

}  // namespace
}  // namespace quorvan
