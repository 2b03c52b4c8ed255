// SPDX-License-Identifier: GPL-3.0-or-later
// A sample window of every skinned control, written to <build>/test-artifacts/
// skin-controls.png for people to look at: the player row as the main window places it, and
// the client row, every state of a button and both status bar modes above it.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QFont>
#include <filesystem>

#include "app/skin/skin_button.h"
#include "app/skin/skin_dialog.h"
#include "app/skin/skin_image.h"
#include "app/skin/skin_resources.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/skin/transparent_static.h"
#include "skin_test_support.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;
using namespace skin;

// Builds one window holding the skinned controls in many states, grabs it and saves the picture as
// a PNG in a directory beside the samples directory, which is created if needed. Small helpers
// make the buttons and labels; the test places the title bar, a showcase inside the video area and
// the player panel under it, then shows the window and grabs it. Checks along the way confirm that
// art loads and that some controls get the right size, but the look itself is left to a person.
// Controls belong to their Qt parent, so they go when the window does.
fs::path ArtifactsDir() {
    const fs::path dir = fs::path(QUORVAN_SAMPLES_DIR).parent_path() / "test-artifacts";
    fs::create_directories(dir);
    return dir;
}

// Uses the one number both as the control's id and as its art, with the mask frame on. The parent
// owns the result. Loading is checked with EXPECT because gtest's ASSERT macros return without a
// value and so cannot be used in a function that returns one.
CSkinButton* Button(QWidget* parent, int number, int x, int y,
                    CSkinButton::Kind kind = CSkinButton::Push) {
    auto* b = new CSkinButton(number, kind, parent);
    EXPECT_TRUE(b->SetBitmap(number, 0, false, 0, true)) << number;
    b->move(x, y);
    return b;
}

// Places a caption 16 pixels high in the parent's coordinates; the caller gives the width, which
// has to hold the whole text.
CTransparentStatic* Label(QWidget* parent, const QString& text, int x, int y, int w) {
    auto* label = new CTransparentStatic(parent);
    label->setGeometry(x, y, w, 16);
    label->SetTextColour(QColor(150, 160, 175));
    label->SetText(text);
    return label;
}

TEST(SkinScreenshot, SampleWindowOfAllControls) {
    const int W = 645, H = 550;
    CSkinDialog window;
    window.resize(W, H);
    ASSERT_TRUE(window.SetBackground(kBackground));
    // Gives the window its rounded region, which is read back through mask() after the grab to cut
    // the corners out of the picture.
    window.SetCornerEllipse(12, 12);
    const QImage icon = LoadSkinImage(kAppIcon);
    ASSERT_EQ(icon.size(), QSize(256, 256));
    window.setWindowIcon(QIcon(QPixmap::fromImage(icon)));

    // Title bar.
    Button(&window, kWindowIcon, 5, 5);
    auto* title = new CTransparentStatic(&window);
    // The title runs from x = 22 to 342, between the 16-pixel icon that ends at 21 and the button
    // at 360.
    title->setGeometry(22, 4, 320, 20);
    QFont titleFont = title->font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->SetText(QStringLiteral("QuorvanPro Viewer 2.8.1"));
    Button(&window, kAviStart, 360, 2);
    // Positions on the right are written for a window 608 wide and shifted by the extra width: 645
    // - 608 = 37, so this button lands at 597 and the close button at 619, side by side at 22
    // pixels each.
    Button(&window, kMinimize, 560 + (W - 608), 2);
    Button(&window, kClose, 582 + (W - 608), 2);

    // The video area, with the showcase on it.
    auto* video = new QWidget(&window);
    // Covers y = 27 to 475, just above the status panel at H - 74 = 476. Children of this widget
    // are placed relative to its corner, not the window's.
    video->setGeometry(2, 27, W - 5, H - 102);
    video->setAutoFillBackground(true);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(12, 14, 18));
    video->setPalette(dark);

    Label(video, QStringLiteral("Button states: normal, hovered, pressed, checked, disabled"), 16,
          12, 500);
    const int states[] = {kPlay, kSound, kConnect};
    int x = 16;
    for (int number : states) {
        // One button for each state named in the label, in the same order: s = 0 is left as it is,
        // and 1 to 4 are hovered, pressed, checked and disabled.
        for (int s = 0; s < 5; ++s) {
            auto* b = Button(video, number, x, 34,
                             number == kSound ? CSkinButton::Toggle : CSkinButton::Push);
            if (s == 1) {
                QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
                QApplication::sendEvent(b, &enter);
            }
            if (s == 2) b->setDown(true);
            // A plain push button is not checkable, and Qt ignores setChecked() on such a button,
            // so setCheckable() has to come first.
            if (s == 3) b->setCheckable(true), b->setChecked(true);
            if (s == 4) b->setEnabled(false);
            // Steps by the real width, known once the strip is loaded, since the strips differ: 26
            // for play and sound, 34 for connect.
            x += b->width() + 4;
        }
        x += 14;
    }

    Label(video, QStringLiteral("Client mode"), 16, 84, 200);
    const int client[][2] = {{kConnect, 10},          {kPause, 49},
                             {kRewind, 80},           {kPlay, 111},
                             {kFastForward, 142},     {kDvrStop, 173},
                             {kDvrRecord, 204},       {kDvrChannel1, 243},
                             {kDvrChannel1 + 1, 274}, {kDvrChannel1 + 2, 305},
                             {kDvrChannel1 + 3, 336}, {kFourCameras, 367},
                             {kDvrMenu, 406},         {kDvrUp, 437},
                             {kDvrDown, 468},         {kDvrSelect, 499}};
    // Shifted by 6 so that the first button, at 10, lines up with the labels at x = 16.
    for (const auto& [number, bx] : client) Button(video, number, bx + 6, 106);
    Label(video, QStringLiteral("More DVR keys, hidden in the window"), 16, 146, 300);
    int hx = 16;
    for (int number : {kDvrChannel5, kDvrChannel5 + 1, kDvrChannel5 + 2, kDvrChannel5 + 3,
                       kDvrChannel5 + 4, kDvrSequence, kNineCameras, kSixteenCameras, kReversePlay,
                       kDisconnect, kAviStop, kPlayerMode, kClientMode}) {
        hx += Button(video, number, hx, 168)->width() + 5;
    }

    Label(video, QStringLiteral("Status bar: client mode by network state"), 16, 208, 400);
    // One panel for each state from 0 to 6, 20 pixels apart. The last starts at y = 350 and ends
    // at 367, clear of the next label at 378.
    for (int state = 0; state <= 6; ++state) {
        auto* panel = new CStatusPanel(video);
        panel->setGeometry(16, 230 + state * 20, 377, 17);
        EXPECT_TRUE(panel->SetSprite(kStatusSprite));
        panel->SetState(state);
        Label(video, QStringLiteral("NetState %1").arg(state), 400, 230 + state * 20, 120);
    }
    Label(video, QStringLiteral("Volume slider, keyed over the panel"), 16, 378, 300);

    // The bottom panel, as the main window places it in player mode.
    auto* status = new CStatusPanel(&window);
    status->setGeometry(13, H - 74, W - 116, 17);
    EXPECT_TRUE(status->SetSprite(kStatusSprite));
    status->SetMode(CStatusPanel::Player);
    status->SetPlayState(2);
    status->SetTexts(QStringLiteral("Воспроизведение x 1.0   "),
                     QStringLiteral("2026/12/18 21:45:07"));

    auto* position = new CSkinSlider(1658, &window);
    // In fill mode the slider keeps the geometry it is given instead of taking the size of its
    // art; the size check below confirms that loading the bitmaps did not change it.
    position->SetFillMode(true);
    position->setGeometry(13, H - 52, W - 26, 10);
    EXPECT_TRUE(position->SetTrackBitmaps(kPositionTrack, kPositionTrackFilled, false, 0, 0, 0));
    EXPECT_TRUE(position->SetThumbBitmaps(kPositionThumb, kPositionThumbPressed, false, 0, 0, 0));
    position->SetRange(0, 1000);
    position->SetPos(380);
    EXPECT_EQ(position->size(), QSize(W - 26, 10));

    const int player[][2] = {{kOpen, 10},           {kRewind, 49},       {kReversePlay, 80},
                             {kPreviousFrame, 111}, {kPause, 142},       {kNextFrame, 173},
                             {kPlay, 204},          {kFastForward, 235}, {kSnapshot, 274},
                             {kOneCamera, 336},     {kFourCameras, 367}};
    // The y offset is written for a window 300 high: 262 + (550 - 300) = 512, so the 27-pixel
    // buttons end at 539, inside the window.
    for (const auto& [number, bx] : player) Button(&window, number, bx, 262 + (H - 300));
    Button(&window, kSound, 500 + (W - 608), 262 + (H - 300), CSkinButton::Toggle);
    auto* volume = new CSkinSlider(1638, &window);
    // Only moved, never sized: unlike the position slider it has to arrive at 62 x 13 by itself,
    // as checked below.
    volume->move(532 + (W - 608), 269 + (H - 300));
    EXPECT_TRUE(
        volume->SetTrackBitmaps(kVolumeTrack, kVolumeTrackFilled, true, kKeyFromPixel, 0, 0));
    EXPECT_TRUE(
        volume->SetThumbBitmaps(kVolumeThumb, kVolumeThumbPressed, true, kKeyFromPixel, 0, 0));
    volume->SetMargins(4, 1, 4, 0);
    volume->SetRange(0, 65535);
    volume->SetPos(45000);
    EXPECT_EQ(volume->size(), QSize(62, 13));

    // A second volume slider in the showcase, being dragged.
    auto* dragged = new CSkinSlider(1, video);
    dragged->move(16, 400);
    // The same art as the volume slider above, where the results of these calls are already
    // checked.
    dragged->SetTrackBitmaps(kVolumeTrack, kVolumeTrackFilled, true, kKeyFromPixel, 0, 0);
    dragged->SetThumbBitmaps(kVolumeThumb, kVolumeThumbPressed, true, kKeyFromPixel, 0, 0);
    dragged->SetMargins(4, 1, 4, 0);
    dragged->SetRange(0, 65535);
    dragged->SetPos(20000);

    window.show();
    QApplication::processEvents();
    // The offscreen platform keeps no window region; cut it out here, as a screen shows it.
    QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRegion region = window.mask();
    // Must stop the test here: an empty region contains no point, so the loop below would erase
    // the whole picture.
    ASSERT_FALSE(region.isEmpty());
    // Pixels outside the region become 0, which is fully transparent in ARGB32; this is why the
    // grab was converted to a format with alpha.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!region.contains(QPoint(x, y))) shot.setPixel(x, y, 0);
    const fs::path file = ArtifactsDir() / "skin-controls.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG"));
    EXPECT_EQ(shot.size(), QSize(W, H));
    // The skin's panel colour shows between the bottom buttons, not the black under the skin.
    const QRgb between = shot.pixel(320, H - 25);
    // The probe (320, 525) lies in the gap between the snapshot button, which ends at 308, and the
    // next one at 336. Black would add up to 0, so a sum over 30 shows that the skin was painted
    // there.
    EXPECT_GT(qRed(between) + qGreen(between) + qBlue(between), 30);
}

}  // namespace
}  // namespace quorvan
