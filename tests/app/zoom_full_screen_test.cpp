// SPDX-License-Identifier: GPL-3.0-or-later
// Looking closely from the main window: the wheel zooms the single view (Player and Client
// mode), Esc and "Сбросить увеличение" reset it, a layout change resets it, the snapshot
// saves the zoomed view (BMP or PNG by the setting), and F11 puts the video area alone on the
// whole screen and back. Pictures of the zoomed window and of full screen go to
// <build>/test-artifacts/.

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>

#include "app/skin/skin_button.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_menus.h"
#include "app/widgets/video_widget.h"
#include "app_test_support.h"
#include "net/remote_control.h"
#include "present/zoom.h"
#include "support/sim_process.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

QAction* MenuAction(QMenu* menu, int id) {
    for (QAction* action : CommandActions(menu))
        if (CommandOf(action) == id) return action;
    return nullptr;
}

// The wheel turned by `notches` over a point of the video widget.
void Wheel(QWidget* video, QPoint at, int notches) {
    QWheelEvent event(QPointF(at), QPointF(video->mapToGlobal(at)), QPoint(),
                      QPoint(0, notches * kWheelNotch), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(video, &event);
}

// A shown window playing the demo in the single view, paused, with its settings file.
class LookingClosely : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        Settings settings = DefaultSettings();
        settings.capturePath = capture;
        settings.snapshotFormat = SnapshotFormat::Png;
        ASSERT_TRUE(SaveSettingsFile(settings, folder / "viewer.INI", nullptr));
        window = std::make_unique<TestWindow>(NoArguments(), folder / "viewer.INI");
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void OpenDemoInOneCell() {
        window->OpenRecording(QString::fromStdString(DemoPath()), 0);
        window->OnCommand(control::kOneCamera);
        ASSERT_TRUE(WaitFor([&] {
            for (int c = 0; c < 4; ++c)
                if (!window->VideoWindow().HasPicture(c)) return false;
            return window->StatusBar()->Text2().startsWith("2026/");
        }));
        window->OnCommand(control::kPause);
        ASSERT_TRUE(WaitFor([&] { return window->Engine().PlayState() == 6; }));
        Pump(100);
    }
    QWidget* Video() { return window->VideoWidget(); }
    QPoint Middle() { return Video()->rect().center(); }

    fixtures::TempFolder folder;
    std::string capture = folder / "shots";
    std::unique_ptr<TestWindow> window;
};

TEST_F(LookingClosely, TheWheelZoomsAndEscResetsBeforeItExits) {
    OpenDemoInOneCell();
    window->UpdateCommandStates();
    EXPECT_FALSE(window->CommandEnabled(control::kResetZoom));
    EXPECT_FALSE(MenuAction(window->PopupMenu(kModePlayer), control::kResetZoom)->isEnabled());

    const QPoint at(200, 150);
    int px0 = 0, py0 = 0;
    ASSERT_TRUE(window->VideoWindow().PicturePixelAt(at.x(), at.y(), &px0, &py0));
    Wheel(Video(), at, 4);
    EXPECT_DOUBLE_EQ(window->VideoWindow().ZoomFactor(), 2.0);
    int px = 0, py = 0;
    ASSERT_TRUE(window->VideoWindow().PicturePixelAt(at.x(), at.y(), &px, &py));
    EXPECT_EQ(px, px0);
    EXPECT_EQ(py, py0);
    EXPECT_EQ(Video()->cursor().shape(), Qt::OpenHandCursor);
    window->UpdateCommandStates();
    EXPECT_TRUE(window->CommandEnabled(control::kResetZoom));
    EXPECT_TRUE(MenuAction(window->PopupMenu(kModePlayer), control::kResetZoom)->isEnabled());

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->VideoWindow().IsZoomed());
    EXPECT_TRUE(window->isVisible());  // the first Esc only reset the zoom
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), 0);
}

TEST_F(LookingClosely, TheResetCommandAndALayoutChangeGoBackToTheWholePicture) {
    OpenDemoInOneCell();
    Wheel(Video(), Middle(), 3);
    ASSERT_TRUE(window->VideoWindow().IsZoomed());
    window->OnCommand(control::kResetZoom);
    EXPECT_FALSE(window->VideoWindow().IsZoomed());
    EXPECT_FALSE(window->CommandEnabled(control::kResetZoom));

    Wheel(Video(), Middle(), 3);
    ASSERT_TRUE(window->VideoWindow().IsZoomed());
    window->OnCommand(control::kFourCameras);
    EXPECT_FALSE(window->VideoWindow().IsZoomed());
    Wheel(Video(), Middle(), 3);  // the grid does not zoom
    EXPECT_FALSE(window->VideoWindow().IsZoomed());

    window->OnCommand(control::kOneCamera);
    Wheel(Video(), Middle(), 3);
    ASSERT_TRUE(window->VideoWindow().IsZoomed());
    window->OnCommand(control::kOneCamera);  // the next page: the next camera
    EXPECT_FALSE(window->VideoWindow().IsZoomed());

    // A double-click still goes back to the grid, zoomed or not.
    Wheel(Video(), Middle(), 3);
    ASSERT_TRUE(window->VideoWindow().IsZoomed());
    QTest::mouseDClick(Video(), Qt::LeftButton, Qt::NoModifier, Middle());
    ASSERT_TRUE(WaitFor([&] { return window->Engine().Layout().cells == 4; }));
    EXPECT_FALSE(window->VideoWindow().IsZoomed());
    window->reject();
}

// The snapshot is the zoomed picture with its label as the widget shows it, without the
// zoom factor that the widget paints over its bottom-right corner.
TEST_F(LookingClosely, AZoomedSnapshotIsWhatTheWidgetShowsWithoutTheFactor) {
    OpenDemoInOneCell();
    window->VideoWindow().ZoomAt(470, 300, 3.0);  // on the sign by the road
    ASSERT_DOUBLE_EQ(window->VideoWindow().ZoomFactor(), 3.0);
    // A drag moves the zoomed picture.
    const ZoomView before = window->VideoWindow().Zoom();
    QTest::mousePress(Video(), Qt::LeftButton, Qt::NoModifier, Middle());
    QMouseEvent move(QEvent::MouseMove, QPointF(Middle() + QPoint(60, 20)),
                     QPointF(Video()->mapToGlobal(Middle() + QPoint(60, 20))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Video(), &move);
    EXPECT_EQ(Video()->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(Video(), Qt::LeftButton, Qt::NoModifier, Middle() + QPoint(60, 20));
    EXPECT_LT(window->VideoWindow().Zoom().Left(), before.Left());
    Pump(100);

    const QImage widget = Video()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    window->OnCommand(control::kSnapshot);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(capture)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".png");
    const QImage saved =
        QImage(QString::fromStdString(files[0].string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), widget.size());
    QRect differs;
    for (int y = 0; y < saved.height(); ++y)
        for (int x = 0; x < saved.width(); ++x)
            if (saved.pixel(x, y) != widget.pixel(x, y)) differs |= QRect(x, y, 1, 1);
    ASSERT_FALSE(differs.isEmpty()) << "the widget shows no zoom factor";
    EXPECT_GT(differs.left(), saved.width() - 100);
    EXPECT_GT(differs.top(), saved.height() - 40);
    // The label is on it at its own size, over a picture of many colours.
    EXPECT_GT(DistinctColours(saved, QRect(0, 30, saved.width(), saved.height() - 30)), 40);

    SaveArtifact(window->Screenshot(), "main-window-zoomed.png");
    SaveArtifact(saved, "main-window-zoomed-snapshot.png");
    window->reject();
}

TEST_F(LookingClosely, F11PutsTheVideoAloneOnTheScreenAndBack) {
    OpenDemoInOneCell();
    const QRect windowed = window->geometry();
    const QSize video = Video()->size();
    QTest::keyClick(window.get(), Qt::Key_F11);
    ASSERT_TRUE(window->IsFullScreenView());
    const QRect screen = window->screen()->geometry();
    ASSERT_TRUE(WaitFor([&] { return window->geometry() == screen; }))
        << window->geometry().width() << "x" << window->geometry().height();
    // Only the video is shown, as large as its proportions allow, centred on black.
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != Video() && !child->isWindow()) {
            EXPECT_FALSE(child->isVisible());
        }
    }
    const QRect area = Video()->geometry();
    EXPECT_TRUE(area.width() == screen.width() || area.height() == screen.height());
    EXPECT_NEAR(double(area.width()) / area.height(), double(video.width()) / video.height(), 0.01);
    EXPECT_NEAR(area.center().x(), screen.width() / 2, 1);
    EXPECT_NEAR(area.center().y(), screen.height() / 2, 1);
    EXPECT_TRUE(window->CommandChecked(control::kFullScreen));
    Pump(200);
    const QImage shot = window->Screenshot();
    SaveArtifact(shot, "main-window-full-screen.png");
    EXPECT_EQ(shot.size(), screen.size());
    // Black above and below the picture, or beside it.
    EXPECT_GT(area.left() + area.top(), 0);
    const QPoint band = area.left() > 0 ? QPoint(area.left() / 2, screen.height() / 2)
                                        : QPoint(screen.width() / 2, area.top() / 2);
    EXPECT_EQ(shot.pixel(band), qRgb(0, 0, 0));
    EXPECT_GT(DistinctColours(shot, area), 40);
    // The wheel zooms there too; Esc takes the zoom first, then full screen.
    Wheel(Video(), Video()->rect().center(), 4);
    ASSERT_TRUE(window->VideoWindow().IsZoomed());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->VideoWindow().IsZoomed());
    EXPECT_TRUE(window->IsFullScreenView());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->IsFullScreenView());
    ASSERT_TRUE(WaitFor([&] { return window->geometry() == windowed; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Video()->size(), video);
    EXPECT_TRUE(window->Button(control::kPlay)->isVisible());
    EXPECT_TRUE(window->PositionBar()->isVisible());

    // F11 both ways.
    QTest::keyClick(window.get(), Qt::Key_F11);
    ASSERT_TRUE(window->IsFullScreenView());
    QTest::keyClick(window.get(), Qt::Key_F11);
    EXPECT_FALSE(window->IsFullScreenView());
    ASSERT_TRUE(WaitFor([&] { return window->geometry() == windowed; }));
    window->reject();
}

// Client mode: the live picture zooms too, F11 is the viewer's own key and is not sent to
// the DVR (its folded code is the Z key's), and new live pictures keep the zoom.
TEST(ClientZoom, TheLiveSingleViewZoomsAndF11StaysWithTheViewer) {
    fixtures::TempFolder folder;
    fixtures::SimProcess sim({"--recording", DemoPath(), "--quad"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    TestWindow window(NoArguments(), folder / "viewer.INI");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.ToClientMode();
    window.connectAnswer = LogInAt(sim.port());
    window.OnCommand(control::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().HasPicture(0); }))
        << window.messages.join("; ").toStdString();
    QWidget* video = window.VideoWidget();
    Wheel(video, video->rect().center(), 6);
    ASSERT_TRUE(window.VideoWindow().IsZoomed());
    const QImage first = window.VideoWindow().Grab();
    ASSERT_TRUE(WaitFor([&] { return window.VideoWindow().Grab() != first; }));
    EXPECT_TRUE(window.VideoWindow().IsZoomed());  // live pictures keep the view
    Pump(200);
    SaveArtifact(window.Screenshot(), "main-window-client-zoomed.png");

    // The connect dialog had the focus; the keys go to the main window again.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TakeLastKey();
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_TRUE(window.IsFullScreenView());
    EXPECT_EQ(TakeLastKey(), std::nullopt);  // nothing for the DVR
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_FALSE(window.IsFullScreenView());
    // Another key still goes to the DVR as before.
    QTest::keyClick(&window, Qt::Key_Z);
    EXPECT_EQ(TakeLastKey(), std::optional<int>(0x5A));

    window.OnCommand(control::kResetZoom);
    EXPECT_FALSE(window.VideoWindow().IsZoomed());
    window.reject();
}

}  // namespace
}  // namespace quorvan
