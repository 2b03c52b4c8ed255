// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cell grid of the video area: d x d cells for C cells per page, channels split into
// pages, and the rules for choosing a layout. Pure functions over plain numbers, so the
// window and the AVI composite share them.

#include <cstdint>

namespace quorvan {

constexpr int kMaxLayoutChannels = 16;

// Left, top, right, bottom; right and bottom exclusive.
struct CellRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool Contains(int x, int y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    friend constexpr bool operator==(const CellRect&, const CellRect&) = default;
};

// Smallest d with d * d >= cells; 1 for 0 or less.
int GridSide(int cells);
// ceil(channels / cells); cells below 1 count as 1.
int PageCount(int channels, int cells);

// Rectangles of channels 0 .. channels-1 (at most 16) for an area of width x height with
// `cells` per page, and, when `visible` is given, whether each is on `page`. Cells tile the
// area exactly: the first W mod d columns and H mod d rows are one pixel larger.
// Entries from `channels` on are left as they are.
void LayoutCells(int width, int height, int channels, int cells, int page, CellRect* rects,
                 bool* visible);

struct LayoutChoice {
    int cells = 1;
    int page = 0;
    friend constexpr bool operator==(const LayoutChoice&, const LayoutChoice&) = default;
};

// The layout that a request for (cells, page) leads to from `current` with `channels`
// channels; a negative page asks for the next page of the same grid (wrapping), or the
// first page of a different grid. False (and *next untouched) when cells is below 1 or
// above the channel count. A page given explicitly is taken as it is.
bool ChooseLayout(int channels, const LayoutChoice& current, int cells, int page,
                  LayoutChoice* next);

// Offset of a picture of pw x ph centred in a cell: (cell - picture) / 2 when the picture
// is smaller, else 0 (it then overhangs the cell; nothing is clipped).
int CentredOffset(int cellSize, int pictureSize);

}  // namespace quorvan
