// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One look for everything the skin does not draw itself (popup menus, dialogs, message
// boxes, tooltips): the Fusion style in a dark palette of the skin's own colours, so that
// nothing opens in the platform's light default beside the dark window.

#include <QPalette>

class QApplication;

namespace quorvan {

// The palette, from the colours the skin art is drawn in.
QPalette SkinPalette();
// Sets the style and the palette for the whole application; once, before any window.
void ApplySkinLook(QApplication& app);

}  // namespace quorvan
