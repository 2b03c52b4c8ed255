// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/drive_list_dlg.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/dialogs/dialog_buttons.h"

namespace quorvan {

// Has three outcomes: a hint to connect a disk when the model knows of none, a heading with one
// entry for each unlisted disk, or an empty string, which the dialog takes as the sign to hide the
// label.
QString UnlistedDrivesText(const DriveListModel& model) {
    if (model.Count() == 0 && model.Unlisted().empty())
        return CDriveListDlg::tr(
            "Система не показывает ни одного целого диска (устройства loop, ram и zram не "
            "в счёт). Подключите диск DVR и откройте этот список снова.");
    QStringList lines;
    for (const UnlistedDrive& d : model.Unlisted()) {
        const QString path = QString::fromStdString(d.path);
        const QString group = QString::fromStdString(d.group);
        // The error is an errno value; 0 is the case of a disk that gave no error but told no
        // size.
        switch (d.error) {
            case EACCES:
            case EPERM:
                // The group's name goes into the command shown to the user, so the hint needs both
                // a group that may read the disk and a name for it.
                if (d.groupMayRead && !group.isEmpty())
                    lines << CDriveListDlg::tr(
                                 "%1: нет прав на чтение. Читать диски может группа «%2»; "
                                 "добавьте себя в неё и войдите в систему заново:\n"
                                 "sudo usermod -aG %2 $USER")
                                 .arg(path, group);
                else
                    lines << CDriveListDlg::tr(
                                 "%1: нет прав на чтение; читать его может только владелец.")
                                 .arg(path);
                break;
            case ENOENT:
                lines << CDriveListDlg::tr("%1: нет файла устройства.").arg(path);
                break;
            case ENOMEDIUM:
                lines << CDriveListDlg::tr("%1: нет носителя.").arg(path);
                break;
            case 0:
                lines << CDriveListDlg::tr("%1: не сообщает свой размер.").arg(path);
                break;
            default:
                // strerror returns text in the locale's encoding, hence fromLocal8Bit and not a
                // UTF-8 conversion.
                lines << CDriveListDlg::tr("%1: не открывается (%2).")
                             .arg(path, QString::fromLocal8Bit(std::strerror(d.error)));
                break;
        }
    }
    // A model with neither listed nor unlisted disks has returned above, so no lines here means
    // that there are listed disks and none was left out.
    if (lines.isEmpty()) return {};
    const QString head = model.Count() == 0 ? CDriveListDlg::tr("Ни один диск не открылся:")
                                            : CDriveListDlg::tr("Не показаны:");
    return head + u'\n' + lines.join(u'\n');
}

CDriveListDlg::CDriveListDlg(DriveListModel& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_list(new QListWidget(this)) {
    setWindowTitle(tr("Выбрать Диск"));
    // The lines are laid out in columns by their blanks.
    m_list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const std::string& line : m_model.Lines()) m_list->addItem(QString::fromStdString(line));
    // The rows were added in the order of Lines(), so a row number and the model's index are the
    // same thing; accept() relies on this too.
    if (m_model.Count() > 0) m_list->setCurrentRow(m_model.Selected());
    const QFontMetrics metrics(m_list->font());
    // In a fixed font each digit is equally wide, so this is room for 34 columns plus 24 pixels:
    // at 8 pixels a digit, 34 * 8 + 24 = 296.
    m_list->setMinimumWidth(metrics.horizontalAdvance(QString(34, u'0')) + 24);
    // A double-click takes the same path as OK, through the accept() below, so the model gets the
    // row either way.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CDriveListDlg::accept);

    m_reason = new QLabel(UnlistedDrivesText(m_model), this);
    m_reason->setWordWrap(true);
    m_reason->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the command, to copy
    m_reason->setMinimumWidth(
        std::max(m_list->minimumWidth(), m_reason->fontMetrics().averageCharWidth() * 56));
    m_reason->setVisible(!m_reason->text().isEmpty());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_reason);
    layout->addWidget(OkCancelButtons(this, &m_ok));
    // Nothing to open: no list to choose from, and no OK that would open nothing.
    const bool any = m_model.Count() > 0;
    m_list->setVisible(any);
    // m_ok is filled in by OkCancelButtons above, so this has to follow it.
    m_ok->setEnabled(any);
    // With the list hidden the size hint covers just the explanation and the buttons, so the
    // dialog shrinks to them instead of keeping the list's height.
    resize(sizeHint().width(), any ? 240 : sizeHint().height());
}

// With no disks listed this returns with the dialog still open, even if it is called by a way
// other than the disabled OK button. Otherwise the model gets the row before QDialog::accept ends
// the dialog, so the caller finds the choice already made.
void CDriveListDlg::accept() {
    if (m_model.Count() == 0) return;
    m_model.Choose(m_list->currentRow());
    QDialog::accept();
}

}  // namespace quorvan
