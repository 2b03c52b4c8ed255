// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Экспорт видео": what the export between the marks writes: one camera or the grid the
// window shows, the labels, and the file type. The span itself is shown, not chosen here.

#include <QDialog>
#include <QString>
#include <vector>

#include "export/offline_export.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace quorvan {

struct ExportVideoSetup {
    QString spanTitle;         // "Между метками" or "Вся запись"
    QString span;              // its times (or blocks) and size, as the user reads them
    std::vector<int> cameras;  // channels offered for one camera, 0-based
    int gridCells = 1;         // the window's layout
    int gridPage = 0;
    bool grid = false;  // the grid rather than one camera at first
    int camera = 0;     // the camera at first
    bool labels = true;
    ExportContainer container = ExportContainer::kMp4;
};

struct ExportVideoChoice {
    bool grid = false;
    int camera = 0;
    bool labels = true;
    ExportContainer container = ExportContainer::kMp4;
};

class CExportVideoDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CExportVideoDlg(const ExportVideoSetup& setup, QWidget* parent = nullptr);

    ExportVideoChoice Value() const;
    QRadioButton* CameraChoice() const { return m_oneCamera; }
    QRadioButton* GridChoice() const { return m_grid; }
    QComboBox* Cameras() const { return m_cameras; }
    QCheckBox* Labels() const { return m_labels; }
    QComboBox* Formats() const { return m_formats; }
    QLabel* Span() const { return m_span; }
    QString SpanTitle() const { return m_spanTitle; }

  private:
    QString m_spanTitle;
    QLabel* m_span;
    QRadioButton* m_oneCamera;
    QComboBox* m_cameras;
    QRadioButton* m_grid;
    QCheckBox* m_labels;
    QComboBox* m_formats;
    int m_gridCells, m_gridPage;
};

}  // namespace quorvan
