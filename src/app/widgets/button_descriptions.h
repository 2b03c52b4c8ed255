// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What each skinned button of the main window does, in a sentence, for screen readers (the
// button's name is its tooltip): with the command's key when it has one.

#include <QString>

namespace quorvan {

struct Command;

// The window icon has no tooltip; this is the name it is read by.
QString WindowIconName();
// The description of the command's button; empty for a button this table does not know.
QString ButtonDescription(const Command& command);

}  // namespace quorvan
