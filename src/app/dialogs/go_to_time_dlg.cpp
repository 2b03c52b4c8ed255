#include "app/dialogs/go_to_time_dlg.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_buttons.h"

namespace quorvan {

CGoToTimeDlg::CGoToTimeDlg(const QDateTime& start, QWidget* parent)
    : QDialog(parent), m_field(new QDateTimeEdit(start, this)) {
    setWindowTitle(tr("Перейти ко времени"));
    m_field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QPushButton* ok = nullptr;
    QDialogButtonBox* buttons = OkCancelButtons(this, &ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Дата и время:"), this));
    layout->addWidget(m_field);
    layout->addWidget(buttons);
}

QDateTime CGoToTimeDlg::Value() const {
    return m_field->dateTime();
}

}  // namespace quorvan
