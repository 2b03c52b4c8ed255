// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/integer_field.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace quorvan {

// Writes a whole number into an edit and reads one back within bounds. The reader reports bad
// input to the user itself, so its caller only has to stop on false.
void ShowInteger(QLineEdit* edit, long long value) {
    edit->setText(QString::number(value));
}

bool ReadInteger(QLineEdit* edit, long long min, long long max, long long* value) {
    bool ok = false;
    // ok turns false for empty text, for anything but digits with a sign, and for a number too
    // large for long long.
    const long long number = edit->text().trimmed().toLongLong(&ok);
    if (ok && number >= min && number <= max) {
        *value = number;
        return true;
    }
    // The limits are named only when a number was read but lies outside them.
    const QString text =
        ok ? QCoreApplication::translate("IntegerField",
                                         "Please enter an integer between %1 and %2.")
                 .arg(min)
                 .arg(max)
           : QCoreApplication::translate("IntegerField", "Please enter an integer.");
    QMessageBox::warning(edit->window(), edit->window()->windowTitle(), text);
    edit->setFocus();
    edit->selectAll();
    return false;
}

}  // namespace quorvan
