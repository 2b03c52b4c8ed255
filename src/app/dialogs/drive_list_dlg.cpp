/*
 * Shows the lines of a DriveListModel and writes the chosen row back into it. The model is held by
 * reference, so it must outlive the dialog; it is changed in accept() only, and Cancel leaves its
 * selection as it was.
 */
#include "app/dialogs/drive_list_dlg.h"

#include <QFontDatabase>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/dialogs/dialog_buttons.h"

namespace quorvan {

CDriveListDlg::CDriveListDlg(DriveListModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_list(new QListWidget(this)) {
    setWindowTitle(tr("Выбрать Диск"));
    // The lines are laid out in columns by their blanks.
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const std::string& line : m_model.Lines()) m_list->addItem(QString::fromStdString(line));
    // An empty model has no row to select.
    if (m_model.Count() > 0) m_list->setCurrentRow(m_model.Selected());
    const QFontMetrics metrics(m_list->font());
    m_list->setMinimumWidth(metrics.horizontalAdvance(QString(34, u'0')) + 24);
    // A double click goes the same way as OK, through the override below.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CDriveListDlg::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(OkCancelButtons(this, &m_ok));
    resize(sizeHint().width(), 240);
}

void CDriveListDlg::accept() {
    m_model.Choose(m_list->currentRow());
    QDialog::accept();
}

}  // namespace quorvan
