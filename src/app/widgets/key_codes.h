// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's keys as the platform's virtual-key numbers that the remote-control table is made of.

namespace quorvan {

// The virtual-key code of a Qt key (Qt::Key) with its modifiers (keypad digits and signs
// have codes of their own); 0 for keys without one.
int VirtualKeyOf(int qtKey, int modifiers);

}  // namespace quorvan
