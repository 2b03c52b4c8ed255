#pragma once
// Where the main window puts its controls: the placement table with its anchors and mode
// masks, the two rows sized by the window and the width rule for the sound controls. Pure
// arithmetic, so that the window and its tests share it.

#include <QRect>
#include <span>

namespace quorvan {

// Control ids of the main window (the skinned buttons' ids are their command ids).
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
constexpr int kShowTime = 32774;
constexpr int kAlwaysOnTop = 32805;
constexpr int kPlayerOptions = 32800;
constexpr int kNetOptions = 32865;
constexpr int kLocalRecordingStart = 32873;
constexpr int kLocalRecordingStop = 32874;
}  // namespace control

// Mode bits of the table: 1 Player, 2 Client.
constexpr int kInPlayer = 1;
constexpr int kInClient = 2;
constexpr int kInBoth = kInPlayer | kInClient;

enum class Anchor { Fixed, Right, Bottom, RightBottom, Special };

struct Placement {
    int id;
    Anchor anchor;
    int x;  // before the anchor's shift
    int y;
    int modes;
};

// Every row, in the table's order.
std::span<const Placement> PlacementTable();
const Placement* FindPlacement(int id);

// Window size for a video area of w x h, and the video area of a window of W x H.
constexpr QSize WindowSizeFor(int w, int h) {
    return {w + 5, h + 102};
}
constexpr QRect VideoAreaOf(int W, int H) {
    return {2, 27, W - 5, H - 102};
}
constexpr QSize kMinimumWindowSize{578, 486};
constexpr int kCornerGrip = 16;  // the bottom-right square that resizes

// The window for a video area of w x h on a screen whose free part (without panels) is
// `available`: centred on the screen, and where it would not fit, shrunk, the video keeping
// its proportions, and moved into the free part, so that its title and buttons stay on the
// screen (a large scale factor makes a small screen of a large one).
QRect FitWindowRect(int w, int h, const QRect& screen, const QRect& available);
// The smallest window the corner resizes to: the stated one, or the free part of a screen
// smaller than that.
QSize MinimumWindowSize(const QRect& available);

// The ids that the table places but never shows.
bool AlwaysHidden(int id);
// Whether the row shows in mode (1, 2) at window width W.
bool IsShown(const Placement& row, int mode, int W);
// Top-left of the row in a W x H window (Special rows: the status and position bars).
QPoint PlaceOf(const Placement& row, int W, int H);
// The status bar's rectangle, and the position bar's with its own height.
QRect StatusBarRect(int W, int H);
QRect PositionBarRect(int W, int H, int height);

}  // namespace quorvan
