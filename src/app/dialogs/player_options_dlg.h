// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Опции": the player's options. It holds the settings it was opened with and gives them
// back with its own fields changed when closed with OK; the others ("Time Format" among
// them) come back unchanged. A language chosen here applies at the next start.

#include <QDialog>

#include "app/dialogs/folder_browser.h"
#include "app/settings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace quorvan {

class CPlayerOptionsDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CPlayerOptionsDlg(const Settings& values, QWidget* parent = nullptr);

    const Settings& Values() const { return m_values; }
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    QCheckBox* AlwaysOnTop() const { return m_alwaysOnTop; }
    QCheckBox* ShowTime() const { return m_showTime; }
    QCheckBox* Repeat() const { return m_repeat; }
    QCheckBox* UseDDraw() const { return m_useDDraw; }
    QLineEdit* CapturePath() const { return m_capturePath; }
    // "Формат фото:": BMP (item 0) or PNG (item 1).
    QComboBox* SnapshotFormatBox() const { return m_snapshotFormat; }
    QPushButton* BrowseButton() const { return m_browse; }
    QComboBox* Language() const { return m_language; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

  private:
    void ShowValues();
    void Browse();

    Settings m_values;
    FolderChooser m_chooseFolder = ChooseFolder;
    QCheckBox* m_alwaysOnTop;
    QCheckBox* m_showTime;
    QCheckBox* m_repeat;
    QCheckBox* m_useDDraw;
    QLineEdit* m_capturePath;
    QPushButton* m_browse;
    QComboBox* m_snapshotFormat;
    QComboBox* m_language;  // its items' data: the UiLanguage
    QPushButton* m_ok;
};

}  // namespace quorvan
