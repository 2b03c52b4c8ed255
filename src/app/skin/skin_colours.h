// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colours the skin art is drawn in (by quorvan-make-skin) and the rest of the program's
// look is taken from: dark console greys with one cool accent.

#include <QColor>

namespace quorvan::skincolour {

inline const QColor kOutline(7, 9, 12);
inline const QColor kFrame(27, 31, 38);
inline const QColor kPanel(24, 27, 33);
inline const QColor kTitleTop(46, 52, 62);
inline const QColor kTitleBottom(27, 31, 38);
inline const QColor kAccent(63, 181, 255);
inline const QColor kAccentDark(23, 64, 103);
inline const QColor kIcon(218, 225, 235);
inline const QColor kIconDisabled(78, 86, 98);
inline const QColor kRed(255, 82, 82);
// Text of a disabled item: lighter than a disabled icon, to stay readable in a menu.
inline const QColor kTextDisabled(122, 131, 145);

}  // namespace quorvan::skincolour
