// SPDX-License-Identifier: GPL-3.0-or-later
#include "viewer_app.h"

#include <QKeyEvent>
#include <QWidget>
#include <array>
#include <vector>

#include "app/dialogs/title_room.h"
#include "app/skin/skin_look.h"
#include "app/widgets/commands.h"
#include "app/widgets/key_codes.h"
#include "net/remote_control.h"

namespace quorvan {
namespace {

const std::array<PlayerKeyBinding, 8> kPlayerKeys{{
    {QKeyCombination(Qt::Key_Space), PlayerKey::PlayPause},
    {QKeyCombination(Qt::Key_BracketLeft), PlayerKey::Slower},
    {QKeyCombination(Qt::Key_BracketRight), PlayerKey::Faster},
    {QKeyCombination(Qt::Key_Left), PlayerKey::JumpBack},
    {QKeyCombination(Qt::Key_Right), PlayerKey::JumpForward},
    {QKeyCombination(Qt::Key_Home), PlayerKey::ToStart},
    {QKeyCombination(Qt::Key_End), PlayerKey::ToEnd},
    {QKeyCombination(Qt::Key_F1), PlayerKey::KeyList},
}};

std::vector<Accelerator> AcceleratorsOfTheCommands() {
    std::vector<Accelerator> found;
    for (const Command& command : Commands())
        for (const CommandKey& key : command.keys)
            if (key.scope == KeyScope::Accelerator) found.push_back({key.keys, command.id});
    return found;
}

// Play's own range: it clamps to 8, and only the fast buttons go beyond.
const std::array<double, 7> kSpeeds{0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0};

}  // namespace

bool IsDvrKeyWindow(const QObject* receiver) {
    // The window's own QWindow sees the key too; the widget it goes to decides.
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    return widget && widget->window()->property(kDvrKeysProperty).toBool();
}

std::span<const Accelerator> AcceleratorTable() {
    static const std::vector<Accelerator> accelerators = AcceleratorsOfTheCommands();
    return accelerators;
}

std::span<const PlayerKeyBinding> PlayerKeyTable() {
    return kPlayerKeys;
}

std::span<const double> PlayerKeySpeeds() {
    return kSpeeds;
}

CViewerApp::CViewerApp(int& argc, char** argv) : QApplication(argc, argv) {
    ApplySkinLook(*this);  // before any window: menus and dialogs take it when made
    installEventFilter(this);
    installEventFilter(new CTitleRoom(this));  // dialog titles that fit their title bars
}

CViewerApp::~CViewerApp() {
    removeEventFilter(this);
}

bool CViewerApp::event(QEvent* event) {
    if (event->type() == QEvent::Quit && m_sessionQuit) {
        m_sessionQuit();
        return true;
    }
    return QApplication::event(event);
}

bool CViewerApp::eventFilter(QObject* watched, QEvent* event) {
    // A key event reaches the filter once per widget it is offered to; the repeat is the
    // same key, so storing it again changes nothing. A key for a dialog or a menu is theirs
    // (the Enter that confirms the connect dialog is no Select for the DVR).
    if (event->type() == QEvent::KeyPress && IsDvrKeyWindow(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const int vk = VirtualKeyOf(key->key(), int(key->modifiers()))) StoreLastKey(vk);
    }
    return QApplication::eventFilter(watched, event);
}

}  // namespace quorvan
