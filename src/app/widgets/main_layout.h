// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the main window puts its controls: the placement table with its anchors and mode
// masks, the two rows sized by the window and the width rule for the sound controls. Pure
// arithmetic, so that the window and its tests share it.

#include <QRect>
#include <span>

#include "app/widgets/window_modes.h"

namespace quorvan {

enum class Anchor { Fixed, Right, Bottom, RightBottom, Special };

struct Placement {
    int id;
    Anchor anchor;
    int x;  // before the anchor's shift
    int y;
    int modes;  // kInPlayer, kInClient
};

// Every row, in the table's order.
std::span<const Placement> PlacementTable();
const Placement* FindPlacement(int id);

// Window size for a video area of w x h, and the video area of a window of W x H.
constexpr QSize WindowSizeFor(int w, int h) {
    return {w + 5, h + 102};
}
constexpr QRect VideoAreaOf(int W, int H) {
    return {2, 27, W - 5, H - 102};
}
constexpr QSize kMinimumWindowSize{578, 486};
constexpr int kCornerGrip = 16;  // the bottom-right square that resizes

// The window for a video area of w x h on a screen whose free part (without panels) is
// `available`: centred on the screen, and where it would not fit, shrunk, the video keeping
// its proportions, and moved into the free part, so that its title and buttons stay on the
// screen (a large scale factor makes a small screen of a large one).
QRect FitWindowRect(int w, int h, const QRect& screen, const QRect& available);
// The smallest window the corner resizes to: the stated one, or the free part of a screen
// smaller than that.
QSize MinimumWindowSize(const QRect& available);

// The ids that the table places but never shows.
bool AlwaysHidden(int id);
// Whether the row shows in mode (1, 2) at window width W.
bool IsShown(const Placement& row, int mode, int W);
// Top-left of the row in a W x H window (Special rows: the status and position bars).
QPoint PlaceOf(const Placement& row, int W, int H);
// The status bar's rectangle, and the position bar's with its own height.
QRect StatusBarRect(int W, int H);
QRect PositionBarRect(int W, int H, int height);

}  // namespace quorvan
