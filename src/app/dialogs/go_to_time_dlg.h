#pragma once
// "Перейти ко времени...": a date and time field for the jump to a time, starting at the
// recording's current time.

#include <QDateTime>
#include <QDialog>

class QDateTimeEdit;

namespace quorvan {

class CGoToTimeDlg : public QDialog {
    Q_OBJECT

  public:
    CGoToTimeDlg(const QDateTime& start, QWidget* parent = nullptr);
    QDateTimeEdit* Field() const { return m_field; }
    QDateTime Value() const;

  private:
    QDateTimeEdit* m_field;
};

}  // namespace quorvan
