// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/dialog_buttons.h"

#include <QCoreApplication>
#include <QPushButton>

namespace quorvan {

// The returned row is a child of the dialog but in no layout yet, so the caller adds it to one.
// The OK button comes back through ok, which must not be null.
QDialogButtonBox* OkCancelButtons(QDialog* dialog, QPushButton** ok) {
    auto* buttons = new QDialogButtonBox(dialog);
    *ok = buttons->addButton(QCoreApplication::translate("Dialogs", "Ок"),
                             QDialogButtonBox::AcceptRole);
    buttons->addButton(QCoreApplication::translate("Dialogs", "Отмена"),
                       QDialogButtonBox::RejectRole);
    (*ok)->setDefault(true);
    // QDialog::accept is virtual, so a dialog that overrides it, as CDriveListDlg does, gets its
    // own version called.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace quorvan
