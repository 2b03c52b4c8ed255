// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An edit that holds a whole number. OK is refused with a message until it does.

#include <QLineEdit>

namespace quorvan {

void ShowInteger(QLineEdit* edit, long long value);
// The field's number when it is a whole number in [min, max]; otherwise tells the user,
// puts the focus on the field with its text selected, and returns false.
bool ReadInteger(QLineEdit* edit, long long min, long long max, long long* value);

}  // namespace quorvan
