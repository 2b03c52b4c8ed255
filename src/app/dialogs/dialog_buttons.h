// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Ок" and "Отмена" row the dialogs end with.

#include <QDialog>
#include <QDialogButtonBox>

class QPushButton;

namespace quorvan {

// Adds the row to the dialog's accept and reject; returns the OK button (the default one).
QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok);

}  // namespace quorvan
