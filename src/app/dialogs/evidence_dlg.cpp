// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/evidence_dlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_buttons.h"

namespace quorvan {

namespace {
constexpr int kCamerasPerRow = 4;
}

CEvidenceDlg::CEvidenceDlg(const EvidenceSetup& setup, QWidget* parent)
    : QDialog(parent),
      m_span(new QLabel(setup.span, this)),
      m_channels(setup.cameras),
      m_note(new QPlainTextEdit(this)),
      m_folder(new QLineEdit(setup.folder, this)) {
    setWindowTitle(tr("Экспорт доказательств"));

    auto* span = new QGroupBox(setup.spanTitle, this);
    auto* spanRow = new QVBoxLayout(span);
    spanRow->addWidget(m_span);
    m_span->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* cameras = new QGroupBox(tr("Камеры: видео и снимки"), this);
    auto* cameraGrid = new QGridLayout(cameras);
    // Box i stands for m_channels[i]. Value() pairs the two vectors by index, so a channel must
    // not be skipped here without dropping it from m_channels as well.
    for (size_t i = 0; i < m_channels.size(); ++i) {
        // Channels count from 0 but are shown from 1: channel 0 is labelled "Камера 1".
        auto* box = new QCheckBox(tr("Камера %1").arg(m_channels[i] + 1), cameras);
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, &CEvidenceDlg::UpdateOk);
        // Fills the grid row by row, four to a row: the sixth box, i = 5, goes to row 5 / 4 = 1
        // and column 5 % 4 = 1.
        cameraGrid->addWidget(box, int(i) / kCamerasPerRow, int(i) % kCamerasPerRow);
        m_cameras.push_back(box);
    }

    auto* noteLabel = new QLabel(tr("Примечание (в манифесте и отчёте):"), this);
    noteLabel->setBuddy(m_note);
    // Tab then moves on to the next control instead of putting a tab character into the note.
    m_note->setTabChangesFocus(true);
    m_note->setPlaceholderText(tr("Например: номер дела, кто и зачем выгрузил запись"));
    // Four lines of text plus 12 pixels: with a line spacing of 17 that is 17 * 4 + 12 = 80.
    m_note->setFixedHeight(QFontMetrics(m_note->font()).lineSpacing() * 4 + 12);

    auto* folderLabel = new QLabel(tr("Новая папка:"), this);
    folderLabel->setBuddy(m_folder);
    auto* browse = new QPushButton(tr("Обзор..."), this);
    connect(browse, &QPushButton::clicked, this, &CEvidenceDlg::Browse);
    connect(m_folder, &QLineEdit::textChanged, this, &CEvidenceDlg::UpdateOk);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(browse);

    auto* contents = new QLabel(
        tr("В папке: исходные блоки записи, видео MP4, снимки, manifest.json, SHA256SUMS и "
           "report.html."),
        this);
    contents->setWordWrap(true);
    contents->setForegroundRole(QPalette::PlaceholderText);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(span);
    layout->addWidget(cameras);
    layout->addWidget(noteLabel);
    layout->addWidget(m_note);
    layout->addWidget(folderLabel);
    layout->addLayout(folderRow);
    layout->addWidget(contents);
    layout->addStretch();
    layout->addWidget(OkCancelButtons(this, &m_ok));
    setMinimumWidth(520);
    // m_ok is null until the row above is made, and UpdateOk skips it while it is. This call sets
    // the button's first state, since a setup with no cameras or no folder must start with OK off.
    UpdateOk();
}

// With "/data/case1" in the field and "/mnt" picked, the field becomes "/mnt/case1". A field that
// is empty or ends in a slash has no last name, so "evidence" stands in. Nothing is created on
// disk here.
void CEvidenceDlg::Browse() {
    // The parent folder is chosen; the package's own name stays.
    const QFileInfo current(m_folder->text());
    const QString name =
        current.fileName().isEmpty() ? QStringLiteral("evidence") : current.fileName();
    const QString parent =
        QFileDialog::getExistingDirectory(this, tr("Где создать папку"), current.absolutePath());
    // An empty result means the folder dialog was cancelled, and the field stays as it was.
    // Setting the text emits textChanged, which runs UpdateOk.
    if (!parent.isEmpty()) m_folder->setText(QDir(parent).filePath(name));
}

// OK needs at least one ticked camera and a folder that isn't just blanks.
void CEvidenceDlg::UpdateOk() {
    bool any = false;
    for (const QCheckBox* box : m_cameras) any = any || box->isChecked();
    if (m_ok) m_ok->setEnabled(any && !m_folder->text().trimmed().isEmpty());
}

// Reads the controls as they are now. Cameras come out in the setup's order as 0-based channels,
// and the folder is trimmed just as in UpdateOk, so a choice made through OK has a non-empty one.
// The note is passed on untrimmed.
EvidenceChoice CEvidenceDlg::Value() const {
    EvidenceChoice choice;
    for (size_t i = 0; i < m_cameras.size(); ++i)
        if (m_cameras[i]->isChecked()) choice.cameras.push_back(m_channels[i]);
    choice.note = m_note->toPlainText();
    choice.folder = m_folder->text().trimmed();
    return choice;
}

}  // namespace quorvan
