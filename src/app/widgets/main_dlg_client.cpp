// SPDX-License-Identifier: GPL-3.0-or-later
// Client mode's connection: the connect dialog, the host-name lookup on a thread of its own,
// the relay, the Connect button and its popup text, the lost link, the local recording.
#include <QApplication>
#include <ctime>
#include <thread>

#include "app/dialogs/connect_dlg.h"
#include "app/skin/skin_button.h"
#include "app/skin/skin_resources.h"
#include "app/skin/status_panel.h"
#include "app/skin/transparent_static.h"
#include "app/widgets/commands.h"
#include "app/widgets/video_widget.h"
#include "engine/player_engine.h"
#include "main_dlg.h"
#include "media/recording_name.h"
#include "net/commands.h"
#include "net/net_client.h"

namespace quorvan {

bool CMainDlg::RunConnectDialog(CConnectDlg& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void CMainDlg::AutoConnect() {
    m_autoConnect = false;
    if (Mode() != kModeClient) ToClientMode();
    m_settings.ipAddress = m_commandLine.ipValue;
    m_settings.port = m_commandLine.Port();
    ConnectCommand();
}

void CMainDlg::ShowLinkState(bool lost) {
    const QString text = lost ? tr("Связь потеряна, переподключение…") : QString();
    if (m_status->Text1() != text) m_status->SetTexts(text, QString());
    m_video->SetStale(lost);
}

void CMainDlg::ShowConnectButton(bool connected) {
    CSkinButton* button = Button(control::kConnect);
    button->SetBitmap(connected ? skin::kDisconnect : skin::kConnect, {.masked = true});
    button->SetTooltipText(connected ? tr("Отключение") : tr("Соединение"));
    button->update();
    ShowClientTitle(connected);
}

void CMainDlg::ShowClientTitle(bool connected) {
    // The mode's own title while no session runs; with one, the DVR it goes to beside it.
    m_titleText = tr(kProductTitle);
    if (connected && Mode() == kModeClient) {
        const QString peer = m_settings.dynamicIp
                                 ? QString::fromStdString(m_settings.dvrName)
                                 : QStringLiteral("%1:%2")
                                       .arg(QString::fromStdString(m_settings.ipAddress))
                                       .arg(m_settings.port);
        m_titleText = tr("%1 — %2").arg(m_titleText, peer);
    }
    m_title->SetText(m_titleText);
}

void CMainDlg::ConnectCommand() {
    if (m_connecting) return;  // a name lookup is still running
    if (m_engine->HasThread()) {
        m_engine->Disconnect();
        ShowConnectButton(false);
        m_status->update();
        return;
    }
    std::string password;
    if (!AskConnection(&password)) return;
    StartConnection(std::move(password));
}

void CMainDlg::ConnectToDvrCommand() {
    if (m_connecting) return;
    if (Mode() == kModeClient) {
        ConnectCommand();
        return;
    }
    // Player mode stays as it is, the recording playing, until the user confirms.
    std::string password;
    if (!AskConnection(&password)) return;
    ToClientMode();
    StartConnection(std::move(password));
}

bool CMainDlg::AskConnection(std::string* password) {
    CConnectDlg dialog(this);
    dialog.ipAddress = QString::fromStdString(m_settings.ipAddress);
    dialog.port = m_settings.port;
    dialog.dynamicIp = m_settings.dynamicIp;
    dialog.dvrName = QString::fromStdString(m_settings.dvrName);
    if (!RunConnectDialog(dialog)) return false;
    m_settings.ipAddress = dialog.ipAddress.toStdString();
    m_settings.port = dialog.port;
    m_settings.dynamicIp = dialog.dynamicIp;
    m_settings.dvrName = dialog.dvrName.toStdString();
    *password = dialog.password.toStdString();
    return true;
}

void CMainDlg::StartConnection(std::string password) {
    if (m_settings.dynamicIp) {
        // The session thread asks the relay server; nothing here waits on the network.
        if (!m_engine->ConnectByName(m_settings.ddnsIp, m_settings.ddnsPort, m_settings.dvrName,
                                     password)) {
            ShowMessage(QString::fromStdString(m_engine->LastError()));
            return;
        }
        ShowConnectButton(true);
        m_status->update();
        return;
    }
    // A host name can take seconds to look up: do it off this thread, and show meanwhile
    // that the window is connecting.
    m_connecting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    UpdateCommandStates();  // Connect is off until the lookup ends
    // The window's timer collects the answer (CheckLookup). A lookup that outlives the
    // window keeps its record alive itself and is forgotten.
    auto lookup = std::make_shared<HostLookup>();
    lookup->port = m_settings.port;
    lookup->password = std::move(password);
    m_lookup = lookup;
    std::thread([lookup, address = m_settings.ipAddress] {
        std::string resolved = ResolveHost(address);
        std::lock_guard lock(lookup->lock);
        lookup->address = std::move(resolved);
        lookup->done = true;
    }).detach();
}

void CMainDlg::CheckLookup() {
    if (!m_lookup) return;
    std::string address, password;
    {
        std::lock_guard lock(m_lookup->lock);
        if (!m_lookup->done) return;
        address = m_lookup->address;
        password.swap(m_lookup->password);
    }
    const int port = m_lookup->port;
    m_lookup.reset();
    FinishConnect(address, port, std::move(password));
}

void CMainDlg::FinishConnect(const std::string& address, int port, std::string password) {
    m_connecting = false;
    QApplication::restoreOverrideCursor();
    UpdateCommandStates();
    if (m_exiting) return;
    const int ok = m_engine->Connect(address, port, password);
    std::fill(password.begin(), password.end(), '\0');
    if (!ok) {
        ShowMessage(QString::fromStdString(m_engine->LastError()));
        return;
    }
    ShowConnectButton(true);
    m_status->update();
}

QString CMainDlg::DeniedText(const std::string& lastError, const std::string& dvrName) {
    if (lastError == kRelayUnknownNameText)
        return tr("Сервер динамического IP не знает DVR с именем \"%1\".")
            .arg(QString::fromStdString(dvrName));
    if (lastError.empty()) return tr("Incorrect password.");
    return QString::fromStdString(lastError);
}

void CMainDlg::StartLocalRecording() {
    // The recorder reports a file it cannot make itself.
    m_engine->StartLocalRecording(
        PrepareLocalRecording(m_settings.localRecordingPath, std::time(nullptr)));
}

QString CMainDlg::ConnectMenuText() const {
    return m_engine->HasThread() ? tr("Отключение") : tr("&Соединение...");
}

}  // namespace quorvan
