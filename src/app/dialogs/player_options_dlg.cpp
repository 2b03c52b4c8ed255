// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/player_options_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_buttons.h"

namespace quorvan {

// Fills a set of controls from a private copy of the settings and writes them back to it on OK.
// The constructor builds the controls and ends with ShowValues, which copies m_values into them;
// accept makes the opposite copy. Browse writes a chosen folder straight into m_values and calls
// ShowValues again. A setting added here needs a line in both ShowValues and accept.
CPlayerOptionsDlg::CPlayerOptionsDlg(const Settings& values, QWidget* parent)
    : QDialog(parent),
      m_values(values),
      m_alwaysOnTop(new QCheckBox(tr("Поверх всех окон"), this)),
      m_showTime(new QCheckBox(tr("Показывать обратное время"), this)),
      m_repeat(new QCheckBox(tr("Повторять воспроизведение (&R)"), this)),
      m_useDDraw(new QCheckBox(tr("Аппаратное ускорение вывода"), this)),
      m_capturePath(new QLineEdit(this)),
      m_browse(new QPushButton(tr("Обзор..."), this)),
      m_snapshotFormat(new QComboBox(this)),
      m_language(new QComboBox(this)) {
    setWindowTitle(tr("Опции"));

    auto* folder = new QGroupBox(tr("Путь к файлам"), this);
    auto* folderRows = new QVBoxLayout(folder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_capturePath, 1);
    folderRow->addWidget(m_browse);
    folderRows->addLayout(folderRow);
    // The snapshot's file format, beside the folder it goes to.
    m_snapshotFormat->addItem(QStringLiteral("BMP"));
    // ShowValues and accept both tell the formats apart by index, so an item inserted before this
    // one would change what index 1 saves.
    m_snapshotFormat->addItem(QStringLiteral("PNG"));
    auto* formatLabel = new QLabel(tr("Формат фото:"), folder);
    formatLabel->setBuddy(m_snapshotFormat);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(formatLabel);
    formatRow->addWidget(m_snapshotFormat);
    formatRow->addStretch();
    folderRows->addLayout(formatRow);
    m_capturePath->setMinimumWidth(260);
    connect(m_browse, &QPushButton::clicked, this, &CPlayerOptionsDlg::Browse);

    // Each language by its own name, so that a user finds theirs whatever the window speaks.
    m_language->addItem(tr("Как в системе"), int(UiLanguage::Auto));
    for (UiLanguage language : {UiLanguage::Russian, UiLanguage::English})
        m_language->addItem(QString::fromUtf8(NativeLanguageName(language)), int(language));
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(new QLabel(tr("Язык:"), this));
    languageRow->addWidget(m_language);
    languageRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {m_alwaysOnTop, m_showTime, m_repeat, m_useDDraw}) layout->addWidget(box);
    layout->addWidget(folder);
    layout->addLayout(languageRow);
    layout->addStretch();
    // m_ok gets its value here and not in the initialiser list, so OkButton() depends on this
    // call.
    layout->addWidget(OkCancelButtons(this, &m_ok));
    // Must follow the filling of both combo boxes: an index set on an empty box selects nothing.
    ShowValues();
}

void CPlayerOptionsDlg::ShowValues() {
    // Any non-zero flag shows as checked, and accept writes 1 for it: a stored 2 comes back as 1.
    m_alwaysOnTop->setChecked(m_values.alwaysOnTop != 0);
    m_showTime->setChecked(m_values.showTime != 0);
    m_repeat->setChecked(m_values.repeat != 0);
    m_useDDraw->setChecked(m_values.useDDraw != 0);
    m_capturePath->setText(QString::fromStdString(m_values.capturePath));
    m_snapshotFormat->setCurrentIndex(m_values.snapshotFormat == SnapshotFormat::Png ? 1 : 0);
    // Looked up by the item's data, so the languages may be reordered freely. A value not in the
    // list gives -1, which leaves the box with no selection.
    m_language->setCurrentIndex(m_language->findData(int(m_values.language)));
}

void CPlayerOptionsDlg::Browse() {
    // Starts at the held folder, not at text typed since; a choice resets the other fields.
    QString chosen;
    // A false return leaves both m_values and the text typed in the controls untouched.
    if (!m_chooseFolder(this, QString::fromStdString(m_values.capturePath), &chosen)) return;
    m_values.capturePath = chosen.toStdString();
    ShowValues();
}

void CPlayerOptionsDlg::accept() {
    m_values.alwaysOnTop = m_alwaysOnTop->isChecked() ? 1 : 0;
    m_values.showTime = m_showTime->isChecked() ? 1 : 0;
    m_values.repeat = m_repeat->isChecked() ? 1 : 0;
    m_values.useDDraw = m_useDDraw->isChecked() ? 1 : 0;
    m_values.capturePath = m_capturePath->text().toStdString();
    m_values.snapshotFormat =
        m_snapshotFormat->currentIndex() == 1 ? SnapshotFormat::Png : SnapshotFormat::Bmp;
    m_values.language = UiLanguage(m_language->currentData().toInt());
    // Comes last because it closes the dialog and signals acceptance; whoever reads Values() in
    // response must find the new settings.
    QDialog::accept();
}

}  // namespace quorvan
