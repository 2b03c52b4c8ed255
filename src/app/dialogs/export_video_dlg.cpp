// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/export_video_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/dialog_buttons.h"
#include "export/export_formats.h"
#include "frame/frame_model.h"

namespace quorvan {

// Builds the export question from a setup struct and reads the answer back from the widgets. The
// constructor fills every control once, and Value() looks at them when it is called, so the
// controls themselves hold the choice. Channel numbers and containers travel as item data of the
// combo boxes, apart from the texts the user reads. The grid's cells and page only word its label
// here; the answer says no more of the grid than that it was chosen.
CExportVideoDlg::CExportVideoDlg(const ExportVideoSetup& setup, QWidget* parent)
    : QDialog(parent),
      m_spanTitle(setup.spanTitle),
      m_span(new QLabel(setup.span, this)),
      m_oneCamera(new QRadioButton(tr("Одна камера:"), this)),
      m_cameras(new QComboBox(this)),
      m_grid(new QRadioButton(this)),
      m_labels(new QCheckBox(tr("Надписи: камера и время"), this)),
      m_formats(new QComboBox(this)),
      m_gridCells(std::max(1, setup.gridCells)),
      m_gridPage(std::max(0, setup.gridPage)) {
    setWindowTitle(tr("Экспорт видео"));

    for (int camera : setup.cameras) m_cameras->addItem(tr("Камера %1").arg(camera + 1), camera);
    // findData gives -1 for a camera that is not offered; the first entry is then taken instead.
    m_cameras->setCurrentIndex(std::max(0, m_cameras->findData(setup.camera)));
    const int first = m_gridPage * m_gridCells;
    // Four cells on page 1 give first 4 and last 8, shown 1-based as cameras 5-8. kMaxChannels
    // cuts a final page short, and one remaining camera gets the singular text.
    const int last = std::min(kMaxChannels, first + m_gridCells);
    m_grid->setText(last - first > 1 ? tr("Видимая сетка: камеры %1-%2").arg(first + 1).arg(last)
                                     : tr("Видимая сетка: камера %1").arg(first + 1));
    (setup.grid || setup.cameras.empty() ? m_grid : m_oneCamera)->setChecked(true);
    m_oneCamera->setEnabled(!setup.cameras.empty());
    // Set by hand, because the toggled connection below is made only after the first choice was
    // checked.
    m_cameras->setEnabled(m_oneCamera->isChecked());
    connect(m_oneCamera, &QRadioButton::toggled, m_cameras, &QWidget::setEnabled);
    m_labels->setChecked(setup.labels);
    for (const ExportFormat& format : kExportFormats) {
        m_formats->addItem(QString::fromLatin1(format.label), int(format.container));
        if (format.container == setup.container) m_formats->setCurrentIndex(m_formats->count() - 1);
    }

    auto* what = new QGroupBox(tr("Что экспортировать"), this);
    auto* whatGrid = new QGridLayout(what);
    // Both radio buttons end up as children of the same group box, which makes them exclude each
    // other without a button group.
    whatGrid->addWidget(m_oneCamera, 0, 0);
    whatGrid->addWidget(m_cameras, 0, 1);
    whatGrid->addWidget(m_grid, 1, 0, 1, 2);
    whatGrid->setColumnStretch(1, 1);

    auto* format = new QFormLayout;
    format->addRow(tr("Формат файла:"), m_formats);

    auto* span = new QGroupBox(m_spanTitle, this);
    auto* spanRow = new QVBoxLayout(span);
    spanRow->addWidget(m_span);
    m_span->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QPushButton* ok = nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(span);
    layout->addWidget(what);
    layout->addWidget(m_labels);
    layout->addLayout(format);
    layout->addStretch();
    layout->addWidget(OkCancelButtons(this, &ok));
    setMinimumWidth(360);
}

ExportVideoChoice CExportVideoDlg::Value() const {
    ExportVideoChoice choice;
    choice.grid = m_grid->isChecked();
    // With no cameras offered the data is empty and reads as 0; the grid is then checked and the
    // one-camera choice disabled.
    choice.camera = m_cameras->currentData().toInt();
    choice.labels = m_labels->isChecked();
    choice.container = ExportContainer(m_formats->currentData().toInt());
    return choice;
}

}  // namespace quorvan
