// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's two modes as bits, for the placements that show in them and the commands
// that work in them.

namespace quorvan {

constexpr int kInPlayer = 1;
constexpr int kInClient = 2;
constexpr int kInBoth = kInPlayer | kInClient;

// The bit of a mode as the engine and the status bar number it (1 Player, 2 Client).
constexpr int ModeBit(int mode) {
    return mode == 2 ? kInClient : kInPlayer;
}

}  // namespace quorvan
