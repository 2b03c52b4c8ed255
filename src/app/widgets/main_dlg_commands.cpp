// SPDX-License-Identifier: GPL-3.0-or-later
// The command table put to work: the popups and the keys made from it, its rules applied to
// the buttons and the menu items, and OnCommand, which runs a row.
#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>

#include "app/skin/skin_button.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_menus.h"
#include "app/widgets/viewer_app.h"
#include "engine/player_engine.h"
#include "main_dlg.h"

namespace quorvan {

bool CMainDlg::CommandEnabled(int id) const {
    const Command* command = FindCommand(id);
    if (!command) return true;
    // A button of the other mode's strip is hidden in this one, and its command is off with
    // it; so is every command of the other mode, whichever way it comes.
    if (!(command->modes & ModeBit(Mode()))) return false;
    return !command->enabled || command->enabled(*this);
}

bool CMainDlg::CommandChecked(int id) const {
    const Command* command = FindCommand(id);
    return command && command->checked && command->checked(*this);
}

void CMainDlg::UpdateCommandStates() {
    for (auto& [id, button] : m_buttons) {
        button->setEnabled(CommandEnabled(id));
        if (button->GetKind() == CSkinButton::Toggle) button->SetCheck(CommandChecked(id));
    }
    for (QMenu* menu : {m_playerMenu, m_clientMenu}) {
        if (!menu) continue;
        for (QAction* action : CommandActions(menu)) {
            const int id = CommandOf(action);
            action->setEnabled(CommandEnabled(id));
            if (action->isCheckable()) action->setChecked(CommandChecked(id));
            const Command* command = FindCommand(id);
            if (command && command->shownText) action->setText(command->shownText(*this));
        }
    }
}

void CMainDlg::CreateMenus() {
    m_playerMenu = BuildPopupMenu(PlayerMenuLines(), this);
    m_clientMenu = BuildPopupMenu(ClientMenuLines(), this);
    m_recentMenu =
        m_playerMenu->findChild<QMenu*>(QStringLiteral("menu%1").arg(control::kRecentRecordings));
    if (m_recentMenu) connect(m_recentMenu, &QMenu::aboutToShow, this, &CMainDlg::FillRecentMenu);
    for (QMenu* menu : {m_playerMenu, m_clientMenu}) {
        connect(menu, &QMenu::aboutToShow, this, &CMainDlg::UpdateCommandStates);
        for (QAction* action : CommandActions(menu)) {
            const int id = CommandOf(action);
            const Command* command = FindCommand(id);
            // Items with a check rule show a check mark while it holds.
            action->setCheckable(command && command->checked);
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            // A selection moving over the items refreshes them too.
            connect(action, &QAction::hovered, this, &CMainDlg::UpdateCommandStates);
        }
    }
}

void CMainDlg::CreateKeys() {
    // The accelerators and F11 work in both modes; in Client mode they are the viewer's, not
    // the DVR's (F11's folded code 'Z' is the Z key's own). The keys players share are off in
    // Client mode (EnablePlayerKeys).
    for (const Command& command : Commands())
        for (const CommandKey& key : command.keys) {
            if (key.scope != KeyScope::Accelerator && key.scope != KeyScope::EveryMode &&
                key.scope != KeyScope::PlayerMode)
                continue;
            auto* shortcut = new QShortcut(QKeySequence(key.keys), this);
            connect(shortcut, &QShortcut::activated, this,
                    [this, id = command.id] { OnCommand(id); });
            if (key.scope == KeyScope::PlayerMode) m_playerKeys.push_back(shortcut);
        }
    for (const PlayerKeyBinding& k : PlayerKeyTable()) {
        auto* shortcut = new QShortcut(QKeySequence(k.keys), this);
        connect(shortcut, &QShortcut::activated, this, [this, key = k.key] { OnPlayerKey(key); });
        m_playerKeys.push_back(shortcut);
    }
    EnablePlayerKeys();
}

void CMainDlg::EnablePlayerKeys() {
    // Off in Client mode, so that the keys reach the key hook and go to the DVR as before.
    for (QShortcut* shortcut : m_playerKeys) shortcut->setEnabled(Mode() == kModePlayer);
}

void CMainDlg::ShowPopupMenu(const QPoint& globalPos) {
    QMenu* menu = PopupMenu(Mode());
    UpdateCommandStates();
    menu->popup(globalPos);
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    ShowPopupMenu(event->globalPos());
    event->accept();
}

void CMainDlg::OnCommand(int id) {
    // A disabled command is ignored whichever way it came (an accelerator among them), and
    // so is every command once the window is leaving.
    if (m_exiting || !CommandEnabled(id)) return;
    if (const Command* command = FindCommand(id); command && command->run) command->run(*this);
}

}  // namespace quorvan
