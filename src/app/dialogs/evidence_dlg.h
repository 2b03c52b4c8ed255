// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Экспорт доказательств": what the evidence package between the marks holds: the cameras
// whose video and snapshots it carries, the note it keeps, and the new folder it is made in.
// The span itself is shown, not chosen here.

#include <QDialog>
#include <QString>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvan {

struct EvidenceSetup {
    QString spanTitle;         // "Между метками" or "Вся запись"
    QString span;              // its times (or blocks) and size
    std::vector<int> cameras;  // the span's channels, 0-based
    QString folder;            // the suggested new folder
};

struct EvidenceChoice {
    std::vector<int> cameras;
    QString note;
    QString folder;
};

class CEvidenceDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CEvidenceDlg(const EvidenceSetup& setup, QWidget* parent = nullptr);

    EvidenceChoice Value() const;
    const std::vector<QCheckBox*>& Cameras() const { return m_cameras; }
    QPlainTextEdit* Note() const { return m_note; }
    QLineEdit* Folder() const { return m_folder; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* Span() const { return m_span; }

  private:
    void Browse();
    void UpdateOk();

    QLabel* m_span;
    std::vector<QCheckBox*> m_cameras;
    std::vector<int> m_channels;
    QPlainTextEdit* m_note;
    QLineEdit* m_folder;
    QPushButton* m_ok = nullptr;
};

}  // namespace quorvan
