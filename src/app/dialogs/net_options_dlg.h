// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Опции сети": the client's options. The time-out is shown in whole seconds of the running
// value in milliseconds and goes back multiplied by 1000. The relay service's address and
// port can be changed here, and the repeat box is bound to "Repeat" as in the player's
// options.

#include <QDialog>

#include "app/dialogs/folder_browser.h"
#include "app/settings.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvan {

class CNetOptionsDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CNetOptionsDlg(const Settings& values, QWidget* parent = nullptr);

    const Settings& Values() const { return m_values; }
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    QCheckBox* AlwaysOnTop() const { return m_alwaysOnTop; }
    QCheckBox* UseDDraw() const { return m_useDDraw; }
    QCheckBox* AutoReconnection() const { return m_autoReconnection; }
    QCheckBox* Repeat() const { return m_repeat; }
    QLineEdit* Timeout() const { return m_timeout; }
    QLineEdit* RecordingPath() const { return m_recordingPath; }
    QLineEdit* DdnsIp() const { return m_ddnsIp; }
    QLineEdit* DdnsPort() const { return m_ddnsPort; }
    QRadioButton* MouseModeButton(int mode) const;
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* OkButton() const { return m_ok; }

    void accept() override;

  private:
    void ShowValues();
    void Browse();

    Settings m_values;
    FolderChooser m_chooseFolder = ChooseFolder;
    QCheckBox* m_alwaysOnTop;
    QCheckBox* m_useDDraw;
    QCheckBox* m_autoReconnection;
    QCheckBox* m_repeat;
    QLineEdit* m_timeout;
    QLineEdit* m_recordingPath;
    QLineEdit* m_ddnsIp;
    QLineEdit* m_ddnsPort;
    QButtonGroup* m_mouseMode;
    QPushButton* m_browse;
    QPushButton* m_ok;
};

}  // namespace quorvan
