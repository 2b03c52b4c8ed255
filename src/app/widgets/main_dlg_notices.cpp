// SPDX-License-Identifier: GPL-3.0-or-later
// What reaches the window from the engine's threads: the parts' messages, shown in a message
// box on the GUI thread, and the notices of the network client and the video window.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include "app/language/engine_text.h"
#include "app/session/log_categories.h"
#include "app/skin/status_panel.h"
#include "engine/player_engine.h"
#include "main_dlg.h"
#include "platform/notify.h"

namespace quorvan {

void CMainDlg::WindowMessages::Show(const UserMessage& message) {
    QString text = EngineText(message.text);
    if (!message.subject.empty()) text += "\n\n" + QString::fromStdString(message.subject);
    if (!message.detail.empty()) text += " (" + QString::fromStdString(message.detail) + ")";
    if (QThread::currentThread() == m_owner.thread()) {
        m_owner.ShowMessage(text);
        return;
    }
    QPointer<CMainDlg> owner(&m_owner);
    QMetaObject::invokeMethod(
        qApp,
        [owner, text] {
            if (owner) owner->ShowMessage(text);
        },
        Qt::QueuedConnection);
}

void CMainDlg::WindowNotifier::Post(uint32_t message, intptr_t wParam, intptr_t lParam) {
    QPointer<CMainDlg> owner(&m_owner);
    QMetaObject::invokeMethod(
        qApp,
        [owner, message, wParam, lParam] {
            if (owner) owner->OnNotify(message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

void CMainDlg::OnNotify(uint32_t message, intptr_t, intptr_t) {
    switch (message) {
        case WM_NET_STATUS:
            break;
        case WM_NET_CLOSED:
            // Late notices of a session already ended here are dropped. The session may have
            // seen the connection close just after the notice and be reopening it: it is
            // still the DVR's ending.
            if (!m_engine->IsConnected() && !(Mode() == kModeClient && m_engine->HasThread()))
                break;
            qCInfo(lcNet) << "the DVR ended the session";
            m_engine->Disconnect();
            ShowConnectButton(false);
            m_status->update();
            ShowMessage(tr("Disconnected by server."));
            break;
        case WM_NET_DENIED: {
            // The DVR's own reason ("Too many client." is no wrong password), or what the
            // relay lookup ran into.
            const QString reason = DeniedText(m_engine->LastError(), m_settings.dvrName);
            qCInfo(lcNet).noquote() << "refused:" << reason;
            m_engine->Disconnect();
            ShowConnectButton(false);
            ShowMessage(reason);
            break;
        }
        case WM_NET_LOGINFAILED: {
            // The session has ended without a word; say why, and end the live loop too so
            // that the button's Connect state is what the next press does.
            const QString reason = QString::fromStdString(m_engine->LastError());
            qCInfo(lcNet).noquote() << "login failed:" << reason;
            m_engine->Disconnect();
            ShowConnectButton(false);
            m_status->update();
            ShowMessage(reason);
            break;
        }
        case WM_VIDEO_DBLCLK: {
            const DisplayLayout layout = m_engine->Layout();
            m_engine->SetLayout(layout.cells, layout.page);
            break;
        }
        default:
            break;
    }
}

void CMainDlg::ShowMessage(const QString& text) {
    if (m_exiting) return;  // nobody is there to read it
    QMessageBox::information(this, QString::fromLatin1(kWindowText), text);
}

}  // namespace quorvan
