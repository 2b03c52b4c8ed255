// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Выбрать Диск": the listed DVR disks; OK takes the line chosen into the model, whose
// ChosenPath the main window then opens. Disks that could not be listed are named with the
// reason; with none listed OK stays off.

#include <QDialog>

#include "media/drive_list.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace quorvan {

// Why the model's unlisted disks are not in the list, one line each, or why there is no disk
// at all; empty when every disk is listed.
QString UnlistedDrivesText(const DriveListModel& model);

class CDriveListDlg : public QDialog {
    Q_OBJECT

  public:
    // The model is loaded by the caller (the PC's drives, or a test's).
    explicit CDriveListDlg(DriveListModel& model, QWidget* parent = nullptr);

    QListWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* Reason() const { return m_reason; }

    void accept() override;

  private:
    DriveListModel& m_model;
    QListWidget* m_list;
    QLabel* m_reason;
    QPushButton* m_ok;
};

}  // namespace quorvan
