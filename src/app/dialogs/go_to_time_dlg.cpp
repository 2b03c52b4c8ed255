/*
 * Asks for a date and time in a single field that starts at the given moment, with the standard OK
 * and Cancel buttons.
 */
#include "app/dialogs/go_to_time_dlg.h"

#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvan {

CGoToTimeDlg::CGoToTimeDlg(const QDateTime& start, QWidget* parent)
    : QDialog(parent), m_field(new QDateTimeEdit(start, this)) {
    setWindowTitle(tr("Перейти ко времени"));
    m_field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Дата и время:"), this));
    layout->addWidget(m_field);
    layout->addWidget(buttons);
}

// Gives the field's content whichever button closed the dialog, so the caller has to go by the
// result of exec() before using it.
QDateTime CGoToTimeDlg::Value() const {
    return m_field->dateTime();
}

}  // namespace quorvan
