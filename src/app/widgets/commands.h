// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's commands in one table: a row per command with its id, the modes it works
// in, its popup text, its button, its keys, and the rules that enable it, check it and run
// it. The popups, the button strips, the keys and CMainDlg::OnCommand are all made from it,
// so a command is added, changed or taken away in its row alone (and, for where it shows, a
// line of a popup in main_menus.cpp or a placement in main_layout.cpp).

#include <QKeySequence>
#include <QString>
#include <span>

#include "app/skin/skin_button.h"
#include "app/widgets/window_modes.h"
#include "net/remote_control.h"

namespace quorvan {

class CMainDlg;

// Ids of the main window's controls; a skinned button's id is its command's. The DVR's keys
// (kCmdDvr*) are in net/remote_control.h, since their key codes go on the wire.
namespace control {
constexpr int kWindowIcon = 1676;
constexpr int kTitle = 1695;
constexpr int kMinimize = 1672;
constexpr int kClose = 1674;
constexpr int kPlayerMode = 32863;
constexpr int kClientMode = 32864;
constexpr int kStatusBar = 1652;
constexpr int kPositionBar = 1658;
constexpr int kOpenFile = 32776;
constexpr int kRewind = 32791;
constexpr int kReversePlay = 32804;
constexpr int kPreviousFrame = 32793;
constexpr int kPause = 32789;
constexpr int kNextFrame = 32792;
constexpr int kPlay = 32788;
constexpr int kFastForward = 32790;
constexpr int kSnapshot = 1253;
constexpr int kAvi = 1254;
constexpr int kOneCamera = 1694;
constexpr int kFourCameras = 32796;
constexpr int kNineCameras = 32797;
constexpr int kSixteenCameras = 32798;
constexpr int kSound = 32787;
constexpr int kVolume = 1638;
constexpr int kConnect = 32846;
// Commands without a button.
constexpr int kCloseRecording = 32815;
constexpr int kStandardSize = 32775;
constexpr int kMaximize = 32809;
constexpr int kSize448 = 32807;
constexpr int kSize544 = 32808;
constexpr int kAbout = 16;
constexpr int kExit = 32777;
constexpr int kOpenDisk = 32820;
constexpr int kOpenDiskImage = 32821;  // ours: a disk image file opened as a drive
constexpr int kGoToTime = 32822;       // ours: the jump to a time
// Ours: the clip marks, what is done between them, and looking closely.
constexpr int kMarkIn = 32823;
constexpr int kMarkOut = 32824;
constexpr int kClearMarks = 32825;
constexpr int kSaveClip = 32826;
constexpr int kExportVideo = 32827;
constexpr int kFullScreen = 32828;
constexpr int kResetZoom = 32829;
constexpr int kConnectToDvr = 32830;  // ours: Player mode's way into Client mode
// Ours: the activity search, and the steps from one event it found to the next.
constexpr int kFindActivity = 32835;
constexpr int kNextActivity = 32836;
constexpr int kPreviousActivity = 32837;
// Ours: bookmarks, and the sub-menu of recent opens.
constexpr int kAddBookmark = 32840;
constexpr int kBookmarks = 32841;
constexpr int kRecentRecordings = 32842;
constexpr int kExportBookmarks = 32843;
constexpr int kShowTime = 32774;
constexpr int kAlwaysOnTop = 32805;
constexpr int kPlayerOptions = 32800;
constexpr int kNetOptions = 32865;
constexpr int kLocalRecordingStart = 32873;
constexpr int kLocalRecordingStop = 32874;
constexpr int kExportEvidence = 32890;  // ours: the span as an evidence package
}  // namespace control

// Where a command's key works.
enum class KeyScope {
    None,
    Accelerator,   // one of the stated accelerators: both modes
    EveryMode,     // ours, in both modes and never the DVR's (F11)
    PlayerMode,    // one of the keys players share: Player mode only, the DVR's in Client mode
    WindowSystem,  // the window system's own: Alt+F4 closes the window, which is exit path A
};

struct CommandKey {
    QKeyCombination keys;
    KeyScope scope = KeyScope::None;
};

// A skinned button of the command. A button the layout places nowhere is made hidden.
struct CommandButton {
    const char* tooltip = nullptr;  // nullptr: no button; source text in "quorvan::CMainDlg"
    int bitmap = 0;                 // the skin strip
    CSkinButton::Kind kind = CSkinButton::Push;
};

struct Command {
    int id = 0;
    int modes = kInBoth;  // outside them the command is off, whatever its rule says
    // The popup text, the key after a tab as the menu shows it; nullptr: in no popup. The
    // source text of the context "CMainDlg".
    const char* menuText = nullptr;
    CommandButton button{};
    CommandKey keys[2]{};
    bool (*enabled)(const CMainDlg&) = nullptr;  // nullptr: on in its modes
    bool (*checked)(const CMainDlg&) = nullptr;  // nullptr: no check mark
    void (*run)(CMainDlg&) = nullptr;            // nullptr: nothing to do
    // The popup's text while it is not menuText (Connect's "Отключение"); nullptr: always
    // menuText.
    QString (*shownText)(const CMainDlg&) = nullptr;
};

// Every row: the buttons in the order they are made, then the commands without a button.
std::span<const Command> Commands();
// The row of an id; nullptr for ids that are no command (the title, the bars, the slider).
const Command* FindCommand(int id);

// The row's texts in the language installed.
QString MenuText(const Command& command);
QString ButtonTooltip(const Command& command);

}  // namespace quorvan
