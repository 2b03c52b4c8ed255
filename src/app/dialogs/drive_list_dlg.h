#pragma once
// "Выбрать Диск": the listed DVR disks; OK takes the line chosen into the model, whose
// ChosenPath the main window then opens.

#include <QDialog>

#include "media/drive_list.h"

class QListWidget;
class QPushButton;

namespace quorvan {

class CDriveListDlg : public QDialog {
    Q_OBJECT

  public:
    // The model is loaded by the caller (the PC's drives, or a test's).
    explicit CDriveListDlg(DriveListModel& model, QWidget* parent = nullptr);

    QListWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

  private:
    DriveListModel& m_model;
    QListWidget* m_list;
    QPushButton* m_ok;
};

}  // namespace quorvan
