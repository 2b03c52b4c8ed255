// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: the key hook that keeps the last key pressed in the main window
// for the DVR; the main window's accelerators and the keys players share.

#include <QApplication>
#include <QKeySequence>
#include <functional>
#include <span>

namespace quorvan {

struct Accelerator {
    QKeyCombination keys;
    int command;
};

// Ctrl+O open, Ctrl+C close, Ctrl+F standard size, Ctrl+N next frame, Ctrl+V previous
// frame, Ctrl+P pause, F10 about: the command table's accelerators.
std::span<const Accelerator> AcceleratorTable();

// What the keys players share do, in Player mode only, where they are no command of their own
// (the keys of commands are in the command table: ". , S I O Ctrl+G").
enum class PlayerKey {
    PlayPause,    // Space
    Slower,       // [
    Faster,       // ]
    JumpBack,     // Left: about 10 s
    JumpForward,  // Right: about 10 s
    ToStart,      // Home
    ToEnd,        // End
    KeyList,      // F1
};

struct PlayerKeyBinding {
    QKeyCombination keys;
    PlayerKey key;
};

// The keys above; none of them is one of the accelerators.
std::span<const PlayerKeyBinding> PlayerKeyTable();

// The speeds [ and ] step through.
std::span<const double> PlayerKeySpeeds();

// Only keys pressed in a window that has this property set to true go to the last-key
// slot; keys of every other window (dialogs, menus) do not.
constexpr const char* kDvrKeysProperty = "quorvanDvrKeys";
bool IsDvrKeyWindow(const QObject* receiver);

class CViewerApp : public QApplication {
    Q_OBJECT
  public:
    CViewerApp(int& argc, char** argv);
    ~CViewerApp() override;

    // What the end of the session (the session manager's quit) does instead of closing the
    // windows one by one, whose close could ask a question nobody is there to answer.
    // Empty: Qt's own handling.
    void SetSessionQuit(std::function<void()> quit) { m_sessionQuit = std::move(quit); }

  protected:
    bool event(QEvent* event) override;
    // A key press for a widget of the main window goes into the last-key slot (see
    // kDvrKeysProperty); the event then goes on as usual.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> m_sessionQuit;
};

}  // namespace quorvan
