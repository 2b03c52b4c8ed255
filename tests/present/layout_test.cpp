// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvan {
namespace {

TEST(LayoutCells, FourCellsOf640x480) {
    CellRect r[16];
    bool visible[16] = {};
    LayoutCells(640, 480, 4, 4, 0, r, visible);
    EXPECT_EQ(r[0], (CellRect{0, 0, 320, 240}));
    EXPECT_EQ(r[1], (CellRect{320, 0, 640, 240}));
    EXPECT_EQ(r[2], (CellRect{0, 240, 320, 480}));
    EXPECT_EQ(r[3], (CellRect{320, 240, 640, 480}));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(visible[i]);
}

TEST(LayoutCells, RemaindersGoToTheFirstColumnsAndRows) {
    CellRect r[16];
    LayoutCells(641, 481, 9, 9, 0, r, nullptr);
    // Columns 214, 214, 213 wide; rows 161, 160, 160 high.
    const int lefts[] = {0, 214, 428, 641};
    const int tops[] = {0, 161, 321, 481};
    for (int i = 0; i < 9; ++i) {
        const int col = i % 3, row = i / 3;
        EXPECT_EQ(r[i], (CellRect{lefts[col], tops[row], lefts[col + 1], tops[row + 1]})) << i;
    }
}

TEST(LayoutCells, PagesOfSixteenChannelsOnNineCells) {
    CellRect r[16];
    bool visible[16] = {};
    LayoutCells(900, 600, 16, 9, 1, r, visible);
    EXPECT_EQ(PageCount(16, 9), 2);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(visible[i], i >= 9) << i;
    // Page 1 puts channels 10-16 into the first seven cells, the same places as 1-7.
    for (int i = 9; i < 16; ++i) EXPECT_EQ(r[i], r[i - 9]) << i;
    EXPECT_EQ(r[15], (CellRect{0, 400, 300, 600}));
}

TEST(LayoutCells, ChannelsBeyondTheCountAreLeftAlone) {
    CellRect r[16];
    bool visible[16];
    for (int i = 0; i < 16; ++i) {
        r[i] = CellRect{-7, -7, -7, -7};
        visible[i] = true;
    }
    LayoutCells(100, 100, 3, 4, 0, r, visible);
    for (int i = 3; i < 16; ++i) {
        EXPECT_EQ(r[i], (CellRect{-7, -7, -7, -7}));
        EXPECT_TRUE(visible[i]);
    }
    LayoutCells(100, 100, 40, 4, 0, r, visible);  // more than 16 counts as 16
    EXPECT_EQ(r[15], (CellRect{50, 50, 100, 100}));
}

// For every size and grid the cells of one page tile the area: each pixel in one cell.
TEST(LayoutCells, CellsTileTheAreaWithoutGapsOrOverlaps) {
    for (int cells : {1, 2, 4, 9, 16}) {
        for (int w : {1, 2, 7, 100, 641}) {
            for (int h : {1, 3, 99, 481}) {
                CellRect r[16];
                LayoutCells(w, h, 16, cells, 0, r, nullptr);
                const int d = GridSide(cells);
                std::vector<int> covered(size_t(w) * h, 0);
                for (int i = 0; i < d * d && i < 16; ++i) {
                    // Positions past the cells per page belong to the next page.
                    if (i >= cells) break;
                    for (int y = r[i].top; y < r[i].bottom; ++y)
                        for (int x = r[i].left; x < r[i].right; ++x) {
                            ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h);
                            ++covered[size_t(y) * w + x];
                        }
                }
                // A partly filled grid (2 cells) leaves some of the area to nobody.
                for (int v : covered) {
                    if (cells == d * d)
                        ASSERT_EQ(v, 1) << cells << " cells, " << w << "x" << h;
                    else
                        ASSERT_LE(v, 1) << cells << " cells, " << w << "x" << h;
                }
            }
        }
    }
}

TEST(Layout, GridSideAndPages) {
    const int sides[][2] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {16, 4}};
    for (const auto& s : sides) EXPECT_EQ(GridSide(s[0]), s[1]) << s[0];
    EXPECT_EQ(PageCount(16, 4), 4);
    EXPECT_EQ(PageCount(4, 9), 1);
    EXPECT_EQ(PageCount(0, 4), 0);
    EXPECT_EQ(PageCount(5, 0), 5);
}

TEST(Layout, ChoosingLayouts) {
    struct Case {
        int channels;
        LayoutChoice current;
        int cells, page;
        bool accepted;
        LayoutChoice next;
    };
    const Case cases[] = {
        {4, {4, 0}, 9, -1, false, {}},  // larger than the channel count
        {4, {4, 0}, 16, -1, false, {}},
        {4, {4, 0}, 0, -1, false, {}},
        {0, {1, 0}, 1, 0, false, {}},
        {16, {4, 0}, 4, -1, true, {4, 1}},  // same grid: next page
        {16, {4, 3}, 4, -1, true, {4, 0}},  // wraps
        {16, {1, 15}, 1, -1, true, {1, 0}},
        {16, {1, 4}, 1, -1, true, {1, 5}},
        {16, {9, 1}, 9, -1, true, {9, 0}},
        {16, {4, 2}, 9, -1, true, {9, 0}},  // another grid starts at its first page
        {16, {4, 2}, 1, 7, true, {1, 7}},   // an explicit page is taken as it is
        {16, {4, 2}, 4, 9, true, {4, 9}},
        {4, {1, 0}, 4, -1, true, {4, 0}},
        {10, {9, 0}, 9, -1, true, {9, 1}},  // a last page holding one channel
    };
    for (const Case& c : cases) {
        LayoutChoice next{-9, -9};
        EXPECT_EQ(ChooseLayout(c.channels, c.current, c.cells, c.page, &next), c.accepted)
            << c.channels << " channels, " << c.cells << " cells, page " << c.page;
        if (c.accepted) {
            EXPECT_EQ(next, c.next);
        } else {
            EXPECT_EQ(next, (LayoutChoice{-9, -9}));
        }
    }
}

TEST(Layout, CentredOffsets) {
    EXPECT_EQ(CentredOffset(320, 152), 84);
    EXPECT_EQ(CentredOffset(240, 53), 93);
    EXPECT_EQ(CentredOffset(153, 152), 0);
    EXPECT_EQ(CentredOffset(152, 152), 0);
    EXPECT_EQ(CentredOffset(100, 152), 0);  // larger pictures start at the cell's edge
}

}  // namespace
}  // namespace quorvan
