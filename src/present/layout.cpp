// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/layout.h"

#include <algorithm>

namespace quorvan {

// Counting up in integers avoids a rounded square root. 5 to 9 cells all give 3, so a grid can
// have more places than cells.
int GridSide(int cells) {
    int d = 1;
    while (d * d < cells) ++d;
    return d;
}

int PageCount(int channels, int cells) {
    if (cells < 1) cells = 1;
    if (channels <= 0) return 0;
    // Adding cells - 1 rounds the division up: 9 channels at 4 per page give 12 / 4 = 3.
    return (channels + cells - 1) / cells;
}

void LayoutCells(int width, int height, int channels, int cells, int page, CellRect* rects,
                 bool* visible) {
    if (!rects) return;
    if (cells < 1) cells = 1;
    channels = std::clamp(channels, 0, kMaxLayoutChannels);
    const int d = GridSide(cells);
    const int cw = width / d;
    const int ch = height / d;
    const int rw = width - d * cw;
    const int rh = height - d * ch;
    for (int i = 0; i < channels; ++i) {
        // Channels on different pages reuse the same places, so their rectangles coincide and only
        // `visible` tells them apart.
        const int k = i % cells;
        const int column = k % d;
        const int row = k / d;
        CellRect& r = rects[i];
        // The second term counts the wider columns to the left. A width of 100 with d = 3 gives
        // edges 0, 34, 67 and 100, without gaps.
        r.left = cw * column + std::min(rw, column);
        r.right = r.left + cw + (column < rw ? 1 : 0);
        r.top = ch * row + std::min(rh, row);
        r.bottom = r.top + ch + (row < rh ? 1 : 0);
        if (visible) visible[i] = (i / cells) == page;
    }
}

bool ChooseLayout(int channels, const LayoutChoice& current, int cells, int page,
                  LayoutChoice* next) {
    if (cells < 1 || cells > channels) return false;
    LayoutChoice chosen;
    chosen.cells = cells;
    if (page < 0) {
        if (cells == current.cells) {
            chosen.page = current.page + 1;
            // Past the last page, the request wraps to the first.
            if (chosen.page >= PageCount(channels, cells)) chosen.page = 0;
        } else {
            chosen.page = 0;
        }
    } else {
        chosen.page = page;
    }
    if (next) *next = chosen;
    return true;
}

int CentredOffset(int cellSize, int pictureSize) {
    return pictureSize < cellSize ? (cellSize - pictureSize) / 2 : 0;
}

}  // namespace quorvan
