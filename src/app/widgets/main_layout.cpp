// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/widgets/commands.h"

namespace quorvan {
namespace {

using enum Anchor;
// Computes where controls go and how large the window may be, from numbers alone and without
// touching a widget. Table positions are those of a 608 x 300 window; PlaceOf shifts them by the
// difference to the real size, according to the row's anchor. IsShown decides separately whether a
// row is visible, so a placed row may still be hidden. FitWindowRect turns a wanted video size
// into a window that fits the screen.
constexpr int kRow = 262;

// Rows of different modes may share a position, as the open and connect buttons do at x = 10,
// because their masks keep them from showing together. The y of Special rows is not used: their
// rectangles come from the window's size.
constexpr std::array kTable{
    Placement{control::kWindowIcon, Fixed, 5, 5, kInBoth},
    Placement{control::kTitle, Fixed, 22, 4, kInBoth},
    Placement{control::kMinimize, Right, 560, 2, kInBoth},
    Placement{control::kClose, Right, 582, 2, kInBoth},
    Placement{control::kPlayerMode, Fixed, 160, 2, kInBoth},
    Placement{control::kClientMode, Fixed, 240, 2, kInBoth},
    Placement{control::kStatusBar, Special, 13, 0, kInBoth},
    Placement{control::kPositionBar, Special, 13, 0, kInPlayer},
    Placement{control::kOpenFile, Bottom, 10, kRow, kInPlayer},
    Placement{control::kRewind, Bottom, 49, kRow, kInPlayer},
    Placement{control::kReversePlay, Bottom, 80, kRow, kInPlayer},
    Placement{control::kPreviousFrame, Bottom, 111, kRow, kInPlayer},
    Placement{control::kPause, Bottom, 142, kRow, kInPlayer},
    Placement{control::kNextFrame, Bottom, 173, kRow, kInPlayer},
    Placement{control::kPlay, Bottom, 204, kRow, kInPlayer},
    Placement{control::kFastForward, Bottom, 235, kRow, kInPlayer},
    Placement{control::kSnapshot, Bottom, 274, kRow, kInPlayer},
    Placement{control::kAvi, Fixed, 360, 2, kInBoth},
    Placement{control::kOneCamera, Bottom, 336, kRow, kInPlayer},
    Placement{control::kFourCameras, Bottom, 367, kRow, kInPlayer},
    Placement{control::kNineCameras, Bottom, 398, kRow, kInPlayer},
    Placement{control::kSixteenCameras, Bottom, 429, kRow, kInPlayer},
    Placement{control::kSound, RightBottom, 500, kRow, kInBoth},
    Placement{control::kVolume, RightBottom, 532, 269, kInBoth},
    Placement{control::kConnect, Bottom, 10, kRow, kInClient},
    Placement{kCmdDvrPause, Bottom, 49, kRow, kInClient},
    Placement{kCmdDvrRewind, Bottom, 80, kRow, kInClient},
    Placement{kCmdDvrPlay, Bottom, 111, kRow, kInClient},
    Placement{kCmdDvrFastForward, Bottom, 142, kRow, kInClient},
    Placement{kCmdDvrStop, Bottom, 173, kRow, kInClient},
    Placement{kCmdDvrRecord, Bottom, 204, kRow, kInClient},
    Placement{kCmdDvrChannel1, Bottom, 243, kRow, kInClient},
    Placement{kCmdDvrChannel1 + 1, Bottom, 274, kRow, kInClient},
    Placement{kCmdDvrChannel1 + 2, Bottom, 305, kRow, kInClient},
    Placement{kCmdDvrChannel1 + 3, Bottom, 336, kRow, kInClient},
    Placement{kCmdDvrMultiView, Bottom, 367, kRow, kInClient},
    Placement{kCmdDvrMenu, Bottom, 406, kRow, kInClient},
    Placement{kCmdDvrUp, Bottom, 437, kRow, kInClient},
    Placement{kCmdDvrDown, Bottom, 468, kRow, kInClient},
    Placement{kCmdDvrSelect, Bottom, 499, kRow, kInClient},
};

}  // namespace

std::span<const Placement> PlacementTable() {
    return kTable;
}

// A linear search that returns the first match, or null for an id not in the table. The pointer
// refers to static data and stays valid.
const Placement* FindPlacement(int id) {
    for (const Placement& row : kTable)
        if (row.id == id) return &row;
    return nullptr;
}

bool AlwaysHidden(int id) {
    return id == control::kPlayerMode || id == control::kClientMode ||
           id == control::kNineCameras || id == control::kSixteenCameras;
}

bool IsShown(const Placement& row, int mode, int W) {
    if (AlwaysHidden(row.id)) return false;
    if (!(row.modes & ModeBit(mode))) return false;
    // The sound controls need the room to the right of the mode's last button.
    if (row.anchor == RightBottom) return W > (mode == 2 ? 635 : 517);
    return true;
}

QPoint PlaceOf(const Placement& row, int W, int H) {
    // Both shifts are negative in a window smaller than 608 x 300. At 708 x 400 they are 100, so
    // the sound button moves from (500, 262) to (600, 362).
    const int dx = W - 608, dy = H - 300;
    switch (row.anchor) {
        case Fixed:
            return {row.x, row.y};
        case Right:
            return {row.x + dx, row.y};
        case Bottom:
            return {row.x, row.y + dy};
        case RightBottom:
            return {row.x + dx, row.y + dy};
        case Special:
            break;
    }
    // Only the top-left corner is used, so the height of 0 does not matter.
    return row.id == control::kStatusBar ? StatusBarRect(W, H).topLeft()
                                         : PositionBarRect(W, H, 0).topLeft();
}

// Each dimension is limited by itself: 578 x 486 on a free part of 1024 x 450 becomes 578 x 450.
QSize MinimumWindowSize(const QRect& available) {
    if (available.isEmpty()) return kMinimumWindowSize;
    return kMinimumWindowSize.boundedTo(available.size());
}

QRect FitWindowRect(int w, int h, const QRect& screen, const QRect& available) {
    QSize size = WindowSizeFor(w, h);
    const QRect free = available.isEmpty() ? screen : available;
    // A size that fits is left as it is; the video is never enlarged here.
    if (!free.isEmpty() && (size.width() > free.width() || size.height() > free.height())) {
        // The window around an empty video area is the fixed frame, 5 x 102, which has to come off
        // before scaling because it does not shrink with the video. For a 1600 x 1200 video in a
        // free part of 1605 x 702 the scales are 1 and 0.5; the smaller gives 800 x 600 and a
        // window of 805 x 702.
        const QSize room = WindowSizeFor(0, 0);
        const double scale = std::min(double(free.width() - room.width()) / std::max(1, w),
                                      double(free.height() - room.height()) / std::max(1, h));
        // Rounded down so that the result does not outgrow the room, and at least 1 even where the
        // free part is smaller than the frame and the scale is negative.
        const int vw = std::max(1, int(std::floor(w * scale)));
        const int vh = std::max(1, int(std::floor(h * scale)));
        // The minimum may widen the window beyond the scaled video; the last bound keeps it within
        // the free part.
        size = WindowSizeFor(vw, vh).expandedTo(MinimumWindowSize(free)).boundedTo(free.size());
    }
    QRect rect(QPoint(screen.x() + (screen.width() - size.width()) / 2,
                      screen.y() + (screen.height() - size.height()) / 2),
               size);
    if (!free.isEmpty()) {
        // QRect's right() is the last pixel inside, hence the + 1. The size is already within the
        // free part, so the upper limit of the clamp is not below the lower one, as std::clamp
        // requires.
        rect.moveLeft(std::clamp(rect.left(), free.left(), free.right() + 1 - rect.width()));
        rect.moveTop(std::clamp(rect.top(), free.top(), free.bottom() + 1 - rect.height()));
    }
    return rect;
}

// In a 608 x 300 window this is 492 wide at y = 226.
QRect StatusBarRect(int W, int H) {
    return {13, H - 74, W - 116, 17};
}

// Keeps 13 pixels on both sides: 582 wide at y = 248 in a 608 x 300 window.
QRect PositionBarRect(int W, int H, int height) {
    return {13, H - 52, W - 26, height};
}

}  // namespace quorvan
