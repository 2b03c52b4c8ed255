// SPDX-License-Identifier: GPL-3.0-or-later
// The single view's digital zoom: the picture pixel under the pointer stays there, the view
// never leaves the picture, both drawing paths show exactly the pixels the zoom maps to,
// 1x is the unzoomed picture bit for bit, and the snapshot is the window's picture without
// the zoom factor that the screen shows over it.

#include "present/zoom.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "present/video_wnd.h"
#include "present_test_support.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace quorvan {
namespace {

using test::ColourDistance;
using test::ExpectedColour;
using test::PixelAt;
using test::UniformPicture;
using test::Yuv;

const auto* const kGui = ::testing::AddGlobalTestEnvironment(new test::GuiEnvironment);

constexpr int kPictureW = 640;
constexpr int kPictureH = 224;
constexpr int kWindowW = 900;  // no whole multiple of the picture, so rows and columns
constexpr int kWindowH = 500;  // repeat unevenly

// Grey shades whose neighbours along a row or a column all differ, so that a pixel one off
// shows; chroma neutral, so that both paths convert every pixel on its own.
std::vector<uint8_t> PatternPicture(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[size_t(y) * w + x] = uint8_t(20 + (x * 37 + y * 101) % 211);
    return p;
}

// ---------------------------------------------------------------------------------------
// The arithmetic

struct PointerCase {
    double x, y;  // fractions of the cell
};

const PointerCase kPointers[] = {
    {0.5, 0.5},    {0.0005, 0.0005}, {0.9995, 0.9995}, {0.0005, 0.9995},
    {0.9995, 0.2}, {0.25, 0.75},     {0.9, 0.1},
};

TEST(ZoomView, ZoomingInKeepsThePicturePointUnderThePointerUpToTheLimit) {
    for (const PointerCase& p : kPointers) {
        ZoomView zoom;
        const double u = zoom.PictureX(p.x), v = zoom.PictureY(p.y);
        for (int notch = 1; notch <= 16; ++notch) {
            const bool changed = zoom.Wheel(p.x, p.y, kWheelNotch);
            EXPECT_EQ(changed, notch <= 12) << notch;  // 2^(12/4) = 8, the limit
            EXPECT_NEAR(zoom.PictureX(p.x), u, 1e-12) << p.x << "," << p.y << " notch " << notch;
            EXPECT_NEAR(zoom.PictureY(p.y), v, 1e-12) << p.x << "," << p.y << " notch " << notch;
            const SourceView view = zoom.View();
            EXPECT_GE(view.left, 0.0);
            EXPECT_GE(view.top, 0.0);
            EXPECT_LE(view.left + view.width, 1.0 + 1e-12);
            EXPECT_LE(view.top + view.height, 1.0 + 1e-12);
        }
        EXPECT_EQ(zoom.Factor(), kMaxZoom);
        // Back out the same way: the same point again, and 1x exactly at the end.
        for (int notch = 0; notch < 12; ++notch) {
            EXPECT_TRUE(zoom.Wheel(p.x, p.y, -kWheelNotch));
            EXPECT_NEAR(zoom.PictureX(p.x), u, 1e-9);
            EXPECT_NEAR(zoom.PictureY(p.y), v, 1e-9);
        }
        EXPECT_FALSE(zoom.IsZoomed());
        EXPECT_EQ(zoom.Factor(), 1.0);
        EXPECT_EQ(zoom.Left(), 0.0);
        EXPECT_EQ(zoom.Top(), 0.0);
        EXPECT_FALSE(zoom.Wheel(p.x, p.y, -kWheelNotch));  // 1x is the other limit
    }
}

TEST(ZoomView, ZoomingOutNearAnEdgeKeepsTheViewInsideThePicture) {
    ZoomView zoom;
    ASSERT_TRUE(zoom.ZoomAbout(0.5, 0.5, 4.0));
    ASSERT_TRUE(zoom.Pan(10.0, 10.0));  // as far to the top-left corner as it goes
    EXPECT_EQ(zoom.Left(), 0.0);
    EXPECT_EQ(zoom.Top(), 0.0);
    // Out about the far corner: the point there would pull the view off the picture.
    ASSERT_TRUE(zoom.ZoomAbout(0.99, 0.99, 2.0));
    EXPECT_EQ(zoom.Left(), 0.0);
    EXPECT_EQ(zoom.Top(), 0.0);
    EXPECT_EQ(zoom.View().width, 0.5);
}

TEST(ZoomView, PanStopsAtThePicturesEdges) {
    struct Case {
        double dx, dy, left, top;
    };
    // At 2x the view's corner goes from 0 to 0.5; dragging right shows more of the left.
    const Case cases[] = {
        {0.0, 0.0, 0.25, 0.25}, {0.2, 0.0, 0.15, 0.25}, {5.0, 0.0, 0.0, 0.25},
        {-5.0, 0.0, 0.5, 0.25}, {0.0, 5.0, 0.25, 0.0},  {-5.0, -5.0, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        ZoomView zoom;
        ASSERT_TRUE(zoom.ZoomAbout(0.5, 0.5, 2.0));
        zoom.Pan(c.dx, c.dy);
        EXPECT_DOUBLE_EQ(zoom.Left(), c.left) << c.dx << "," << c.dy;
        EXPECT_DOUBLE_EQ(zoom.Top(), c.top) << c.dx << "," << c.dy;
    }
    ZoomView whole;
    EXPECT_FALSE(whole.Pan(0.3, 0.3));  // at 1x there is nothing to pan
}

TEST(ZoomView, FactorsOutsideTheRangeAreBroughtIntoIt) {
    ZoomView zoom;
    EXPECT_TRUE(zoom.ZoomAbout(0.5, 0.5, 100.0));
    EXPECT_EQ(zoom.Factor(), kMaxZoom);
    EXPECT_TRUE(zoom.ZoomAbout(0.5, 0.5, 0.1));
    EXPECT_EQ(zoom.Factor(), 1.0);
    EXPECT_FALSE(zoom.ZoomAbout(0.5, 0.5, std::nan("")));
    EXPECT_EQ(zoom.Factor(), 1.0);
}

// ---------------------------------------------------------------------------------------
// The window

struct PathCase {
    const char* name;
    bool accelerated;
    int format;
};

std::string CaseName(const testing::TestParamInfo<PathCase>& info) {
    return info.param.name;
}

const PathCase kPaths[] = {
    {"Plain32", false, Rgb32},     {"Plain24", false, Rgb24},   {"AccelRgb565", true, Rgb565},
    {"AccelBgr565", true, Bgr565}, {"AccelRgb24", true, Rgb24}, {"AccelRgb32", true, Rgb32},
};

class ZoomedWindow : public testing::TestWithParam<PathCase> {
  protected:
    void SetUp() override {
        Prepare(wnd, kWindowW, kWindowH);
        Prepare(reference, kPictureW, kPictureH);  // one window pixel per picture pixel
        ASSERT_EQ(
            wnd.Present(0, test::Time(2026, 3, 4, 5, 6, 7), picture.data(), kPictureW, kPictureH),
            1);
        ASSERT_EQ(reference.Present(0, FrameTime{}, picture.data(), kPictureW, kPictureH), 1);
        shown = reference.Grab();
    }
    void Prepare(CVideoWnd& w, int width, int height) {
        w.SetSurfaceFormatOverride(GetParam().format);
        w.UseDirectDraw(GetParam().accelerated);
        w.SetChannelCount(4);
        ASSERT_EQ(w.Create(width, height), 1);
        ASSERT_EQ(w.SetLayout(1, 0), 1);
    }
    // Every sampled window pixel away from the factor's hint shows the picture pixel that
    // PicturePixelAt names.
    void ExpectShowsMappedPixels(const std::string& where) {
        const QImage grab = wnd.Grab();
        int checked = 0, wrong = 0;
        for (int y = 0; y < kWindowH; y += 3)
            for (int x = 0; x < kWindowW; x += 3) {
                if (x > kWindowW - 140 && y > kWindowH - 50) continue;  // the hint's corner
                int px = -1, py = -1;
                ASSERT_TRUE(wnd.PicturePixelAt(x, y, &px, &py));
                ++checked;
                if (grab.pixel(x, y) != shown.pixel(px, py) && ++wrong < 4)
                    ADD_FAILURE() << where << ": window " << x << "," << y << " is not picture "
                                  << px << "," << py;
            }
        EXPECT_EQ(wrong, 0) << where << " of " << checked;
    }

    std::vector<uint8_t> picture = PatternPicture(kPictureW, kPictureH);
    CVideoWnd wnd;
    CVideoWnd reference;
    QImage shown;
};

TEST_P(ZoomedWindow, ThePixelUnderThePointerStaysUnderIt) {
    struct Pointer {
        int x, y;
    };
    const Pointer pointers[] = {
        {450, 250},        {0, 0},    {kWindowW - 1, kWindowH - 1}, {0, kWindowH - 1},
        {kWindowW - 1, 0}, {123, 401}};
    for (const Pointer& p : pointers) {
        wnd.ResetZoom();
        int px0 = 0, py0 = 0;
        ASSERT_TRUE(wnd.PicturePixelAt(p.x, p.y, &px0, &py0));
        const QRgb under = wnd.Grab().pixel(p.x, p.y);
        for (int notch = 1; notch <= 14; ++notch) {
            EXPECT_EQ(wnd.OnWheel(p.x, p.y, kWheelNotch), notch <= 12) << notch;
            int px = 0, py = 0;
            ASSERT_TRUE(wnd.PicturePixelAt(p.x, p.y, &px, &py));
            EXPECT_EQ(px, px0) << p.x << "," << p.y << " notch " << notch;
            EXPECT_EQ(py, py0) << p.x << "," << p.y << " notch " << notch;
            if (p.x < kWindowW - 140 || p.y < kWindowH - 50) {
                EXPECT_EQ(wnd.Grab().pixel(p.x, p.y), under) << p.x << "," << p.y << " " << notch;
            }
        }
        EXPECT_EQ(wnd.ZoomFactor(), kMaxZoom);
        ExpectShowsMappedPixels("8x at " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
}

TEST_P(ZoomedWindow, EveryPixelIsThePicturePixelTheZoomMapsTo) {
    ASSERT_TRUE(wnd.ZoomAt(300, 200, 3.0));
    ExpectShowsMappedPixels("3x");
    // A new picture while zoomed takes the same view.
    ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), kPictureW, kPictureH), 1);
    ExpectShowsMappedPixels("3x, presented");
    ASSERT_TRUE(wnd.OnWheel(800, 100, 3 * kWheelNotch));
    ExpectShowsMappedPixels("wheel");
}

TEST_P(ZoomedWindow, BackAt1xTheWindowIsTheUnzoomedPictureBitForBit) {
    wnd.ShowLabels(true);
    ASSERT_EQ(wnd.RedrawAll(), 1);
    const QImage before = wnd.Grab();
    ASSERT_TRUE(wnd.OnWheel(700, 120, 5 * kWheelNotch));
    EXPECT_NE(wnd.Grab(), before);
    ASSERT_TRUE(wnd.OnWheel(700, 120, -5 * kWheelNotch));
    EXPECT_FALSE(wnd.IsZoomed());
    EXPECT_EQ(wnd.Grab(), before);
    ASSERT_TRUE(wnd.ZoomAt(10, 10, 2.5));
    wnd.ResetZoom();
    EXPECT_EQ(wnd.Grab(), before);
    ASSERT_EQ(wnd.Present(0, test::Time(2026, 3, 4, 5, 6, 7), picture.data(), kPictureW, kPictureH),
              1);
    EXPECT_EQ(wnd.Grab(), before);
}

TEST_P(ZoomedWindow, DraggingPansAndStopsWithThePictureFillingTheCell) {
    ASSERT_TRUE(wnd.ZoomAt(450, 250, 4.0));
    int px = 0, py = 0;
    ASSERT_TRUE(wnd.PicturePixelAt(450, 250, &px, &py));
    // A drag of 80 pixels right: the picture goes with the pointer.
    wnd.OnLeftButtonDown(400, 250);
    wnd.OnMouseMove(480, 250, kMouseLeftButton);
    EXPECT_TRUE(wnd.IsPanning());
    int qx = 0, qy = 0;
    ASSERT_TRUE(wnd.PicturePixelAt(530, 250, &qx, &qy));
    EXPECT_NEAR(qx, px, 1);
    EXPECT_EQ(qy, py);
    ExpectShowsMappedPixels("panned");
    // Far beyond the corner: the picture's own corner stops at the window's.
    wnd.OnMouseMove(480 + 5000, 250 + 5000, kMouseLeftButton);
    ASSERT_TRUE(wnd.PicturePixelAt(0, 0, &qx, &qy));
    EXPECT_EQ(qx, 0);
    EXPECT_EQ(qy, 0);
    wnd.OnMouseMove(400 - 5000, 250 - 5000, kMouseLeftButton);
    ASSERT_TRUE(wnd.PicturePixelAt(kWindowW - 1, kWindowH - 1, &qx, &qy));
    EXPECT_EQ(qx, kPictureW - 1);
    EXPECT_EQ(qy, kPictureH - 1);
    ExpectShowsMappedPixels("panned to the corner");
    wnd.OnLeftButtonUp(400 - 5000, 250 - 5000);
    EXPECT_FALSE(wnd.IsPanning());
}

INSTANTIATE_TEST_SUITE_P(Paths, ZoomedWindow, testing::ValuesIn(kPaths), CaseName);

class ZoomControl : public testing::Test {
  protected:
    void SetUp() override {
        wnd.UseDirectDraw(false);
        wnd.SetChannelCount(4);
        ASSERT_EQ(wnd.Create(kWindowW, kWindowH), 1);
        ASSERT_EQ(wnd.SetLayout(1, 0), 1);
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(wnd.Present(c, FrameTime{}, picture.data(), kPictureW, kPictureH), 1);
    }
    ZoomView View() const { return wnd.Zoom(); }

    std::vector<uint8_t> picture = PatternPicture(kPictureW, kPictureH);
    CVideoWnd wnd;
};

TEST_F(ZoomControl, AClickThatDoesNotMoveLeavesTheViewWhereItIs) {
    ASSERT_TRUE(wnd.ZoomAt(450, 250, 2.0));
    const ZoomView before = View();
    wnd.OnLeftButtonDown(300, 300);
    wnd.OnLeftButtonUp(300, 300);
    wnd.OnLeftButtonDown(300, 300);
    wnd.OnMouseMove(302, 301, kMouseLeftButton);  // within the start distance
    EXPECT_FALSE(wnd.IsPanning());
    wnd.OnLeftButtonUp(302, 301);
    EXPECT_EQ(View().Left(), before.Left());
    EXPECT_EQ(View().Top(), before.Top());
    // Moving without the button pans nothing either.
    wnd.OnMouseMove(350, 350, 0);
    EXPECT_EQ(View().Left(), before.Left());
    // A real drag does.
    wnd.OnLeftButtonDown(300, 300);
    wnd.OnMouseMove(320, 300, kMouseLeftButton);
    EXPECT_TRUE(wnd.IsPanning());
    EXPECT_LT(View().Left(), before.Left());
}

TEST_F(ZoomControl, OnlyTheSingleViewOfAPictureZooms) {
    ASSERT_EQ(wnd.SetLayout(4, 0), 1);
    EXPECT_FALSE(wnd.OnWheel(100, 100, kWheelNotch));
    EXPECT_FALSE(wnd.ZoomAt(100, 100, 2.0));
    EXPECT_FALSE(wnd.IsZoomed());
    int px = 0, py = 0;
    EXPECT_FALSE(wnd.PicturePixelAt(100, 100, &px, &py));
    ASSERT_EQ(wnd.SetLayout(1, 0), 1);
    EXPECT_FALSE(wnd.OnWheel(kWindowW, 10, kWheelNotch));  // outside the window
    wnd.Clear();                                           // the logo on black does not zoom
    EXPECT_FALSE(wnd.OnWheel(100, 100, kWheelNotch));
}

TEST_F(ZoomControl, AnotherLayoutPageOrAClearResetsTheZoom) {
    struct Step {
        const char* what;
        std::function<void(CVideoWnd&)> act;
        bool zoomedAfter;
    };
    const Step steps[] = {
        {"the same layout again", [](CVideoWnd& w) { w.SetLayout(1, 0); }, true},
        {"a refused layout", [](CVideoWnd& w) { w.SetLayout(25, 0); }, true},
        {"the grid", [](CVideoWnd& w) { w.SetLayout(4, 0); }, false},
        {"the next page", [](CVideoWnd& w) { w.SetLayout(1, -1); }, false},
        {"another page", [](CVideoWnd& w) { w.SetLayout(1, 3); }, false},
        {"a double-click", [](CVideoWnd& w) { w.OnLeftDoubleClick(20, 20); }, false},
        {"a clear", [](CVideoWnd& w) { w.Clear(); }, false},
        {"a resize", [](CVideoWnd& w) { w.OnSize(kWindowW + 40, kWindowH); }, true},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(wnd.SetLayout(1, 0), 1);
        for (int c = 0; c < 4; ++c)
            ASSERT_EQ(wnd.Present(c, FrameTime{}, picture.data(), kPictureW, kPictureH), 1);
        ASSERT_TRUE(wnd.ZoomAt(200, 200, 2.0)) << s.what;
        s.act(wnd);
        EXPECT_EQ(wnd.IsZoomed(), s.zoomedAfter) << s.what;
        wnd.ResetZoom();
        wnd.OnSize(kWindowW, kWindowH);
    }
}

TEST_F(ZoomControl, TheDvrGetsThePointOfTheWholePictureUnderThePointer) {
    ASSERT_TRUE(wnd.ZoomAt(450, 250, 2.0));  // the view is the middle half
    struct Case {
        int x, y, wantX, wantY;
    };
    const Case cases[] = {{450, 250, 450, 250}, {0, 0, 225, 125}, {899, 499, 674, 374}};
    for (const Case& c : cases) {
        wnd.OnLeftButtonDown(c.x, c.y);
        const MouseState m = wnd.GetMouseState();
        EXPECT_NEAR(m.x, c.wantX, 1) << c.x << "," << c.y;
        EXPECT_NEAR(m.y, c.wantY, 1) << c.x << "," << c.y;
        EXPECT_EQ(m.width, kWindowW);
        EXPECT_EQ(m.height, kWindowH);
        wnd.OnLeftButtonUp(c.x, c.y);
    }
}

// ---------------------------------------------------------------------------------------
// What a zoomed window shows besides the picture, and its snapshot

constexpr Yuv kGrey{120, 128, 128};

// What the screen shows: the window picture as the widget paints it, hints included.
QImage Painted(CVideoWnd& wnd, int w, int h) {
    QImage screen(w, h, QImage::Format_RGB32);
    screen.fill(Qt::magenta);
    QPainter painter(&screen);
    wnd.Paint(painter, QRect(0, 0, w, h));
    return screen;
}

// The factor is a hint of the window: painted over the picture on the screen, in the
// bottom-right corner, and never in the picture itself, so that grabs and snapshots of a
// zoomed view hold the pictures and their labels only.
TEST(ZoomLabels, TheFactorShowsOnTheScreenButNeverInThePicture) {
    fixtures::TempFolder folder;
    const auto grey = UniformPicture(kPictureW, kPictureH, kGrey);
    for (const bool accelerated : {false, true}) {
        SCOPED_TRACE(accelerated ? "accelerated" : "plain");
        CVideoWnd wnd;
        wnd.UseDirectDraw(accelerated);
        wnd.SetChannelCount(1);
        ASSERT_EQ(wnd.Create(kWindowW, kWindowH), 1);
        wnd.ShowLabels(true);
        ASSERT_EQ(
            wnd.Present(0, test::Time(2026, 3, 4, 5, 6, 7), grey.data(), kPictureW, kPictureH), 1);
        const QImage whole = wnd.Grab().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(Painted(wnd, kWindowW, kWindowH), whole);  // no hint before the zoom
        ASSERT_TRUE(wnd.ZoomAt(450, 250, 3.0));
        // Presented again while zoomed, as playback does: the hint stays out all the same.
        ASSERT_EQ(
            wnd.Present(0, test::Time(2026, 3, 4, 5, 6, 7), grey.data(), kPictureW, kPictureH), 1);
        const QImage zoomed = Painted(wnd, kWindowW, kWindowH);
        // A uniform picture looks the same at any zoom: all that differs on the screen is the
        // hint, in the bottom-right corner; the label at the top left is pixel for pixel the
        // same.
        int differ = 0;
        QRect changed;
        for (int y = 0; y < kWindowH; ++y)
            for (int x = 0; x < kWindowW; ++x)
                if (whole.pixel(x, y) != zoomed.pixel(x, y)) {
                    ++differ;
                    changed |= QRect(x, y, 1, 1);
                }
        EXPECT_GT(differ, 20);
        EXPECT_GT(changed.left(), kWindowW - 100);
        EXPECT_GT(changed.top(), kWindowH - 40);
        EXPECT_LE(changed.right(), kWindowW - 4);
        const QColor text = ColourFromRef(wnd.TextColour());
        int textPixels = 0;
        for (int y = changed.top(); y <= changed.bottom(); ++y)
            for (int x = changed.left(); x <= changed.right(); ++x)
                if (ColourDistance(PixelAt(zoomed, x, y), text) <= 40) ++textPixels;
        EXPECT_GT(textPixels, 10);
        const QColor picture = ExpectedColour(kGrey);
        EXPECT_LE(ColourDistance(PixelAt(zoomed, 450, 250), picture), 2);
        // The picture itself, grabbed or saved in either format, is the unzoomed one.
        EXPECT_EQ(wnd.Grab().convertToFormat(QImage::Format_RGB32), whole);
        for (const char* name : {"shot.bmp", "shot.png"}) {
            const std::string path = folder / ((accelerated ? "a-" : "p-") + std::string(name));
            ASSERT_EQ(wnd.SaveSnapshot(path), 1);
            const QImage saved(QString::fromStdString(path));
            EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), whole) << name;
        }
    }
}

TEST(ZoomSnapshot, TheSnapshotIsTheZoomedWindowAsShownInEitherFormat) {
    fixtures::TempFolder folder;
    const auto picture = PatternPicture(kPictureW, kPictureH);
    for (const bool accelerated : {false, true}) {
        CVideoWnd wnd;
        wnd.UseDirectDraw(accelerated);
        wnd.SetChannelCount(1);
        ASSERT_EQ(wnd.Create(kWindowW, kWindowH), 1);
        wnd.ShowLabels(true);
        ASSERT_EQ(
            wnd.Present(0, test::Time(2026, 3, 4, 5, 6, 7), picture.data(), kPictureW, kPictureH),
            1);
        ASSERT_TRUE(wnd.ZoomAt(600, 300, 3.0));
        const QImage shown = wnd.Grab().convertToFormat(QImage::Format_RGB32);
        const std::string bmp = folder / (std::to_string(accelerated) + ".bmp");
        const std::string png = folder / (std::to_string(accelerated) + ".PNG");
        ASSERT_EQ(wnd.SaveSnapshot(bmp), 1);
        ASSERT_EQ(wnd.SaveSnapshot(png), 1);
        const QImage fromBmp(QString::fromStdString(bmp), "BMP");
        QImage fromPng;
        ASSERT_TRUE(fromPng.load(QString::fromStdString(png)));  // by its content
        ASSERT_EQ(fromBmp.size(), QSize(kWindowW, kWindowH));
        EXPECT_EQ(fromBmp.convertToFormat(QImage::Format_RGB32), shown);
        EXPECT_EQ(fromPng.convertToFormat(QImage::Format_RGB32), shown);
        // The file really is a PNG, whatever its name's case.
        QFile file(QString::fromStdString(png));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    }
}

TEST(ZoomSnapshot, APngThatCannotBeWrittenLeavesNoFile) {
    fixtures::TempFolder folder;
    CVideoWnd wnd;
    wnd.UseDirectDraw(false);
    ASSERT_EQ(wnd.Create(64, 48), 1);
    EXPECT_EQ(wnd.SaveSnapshot(folder / "missing/shot.png"), 0);
    EXPECT_TRUE(folder.Names().empty());
    CVideoWnd none;
    EXPECT_EQ(none.SaveSnapshot(folder / "none.png"), 0);
    EXPECT_TRUE(folder.Names().empty());
}

// ---------------------------------------------------------------------------------------
// Threads: pictures on a worker while the user-interface thread zooms and pans.

TEST(ZoomThreads, PresentingWhileTheViewZoomsAndPansStaysConsistent) {
    const auto picture = PatternPicture(kPictureW, kPictureH);
    for (const bool accelerated : {false, true}) {
        CVideoWnd wnd;
        wnd.SetSurfaceFormatOverride(Rgb32);
        wnd.UseDirectDraw(accelerated);
        wnd.SetChannelCount(1);
        ASSERT_EQ(wnd.Create(400, 300), 1);
        wnd.ShowLabels(true);
        wnd.SetRepaintRequest([] {});
        ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), kPictureW, kPictureH), 1);
        std::atomic<bool> stop{false};
        std::atomic<int> presented{0};
        std::thread worker([&] {
            while (!stop) {
                presented += wnd.Present(0, FrameTime{}, picture.data(), kPictureW, kPictureH);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // On a loaded machine the worker may not have run at all by the end of the rounds.
        const bool workerRan = fixtures::WaitUntil([&] { return presented > 0; });
        for (int round = 0; round < 30; ++round) {
            wnd.OnWheel(50 + round * 10, 40 + round * 7, (round % 4 == 3 ? -2 : 1) * kWheelNotch);
            wnd.OnLeftButtonDown(200, 150);
            wnd.OnMouseMove(200 + (round % 5) * 9, 150 - (round % 3) * 8, kMouseLeftButton);
            wnd.OnLeftButtonUp(200, 150);
            if (round % 10 == 9) wnd.ResetZoom();
        }
        ASSERT_TRUE(wnd.ZoomAt(100, 100, 5.0));
        stop = true;
        worker.join();
        ASSERT_TRUE(workerRan) << "the worker never presented";
        // What the window shows at the end is the view it ended with.
        ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), kPictureW, kPictureH), 1);
        CVideoWnd reference;
        reference.SetSurfaceFormatOverride(Rgb32);
        reference.UseDirectDraw(accelerated);
        reference.SetChannelCount(1);
        ASSERT_EQ(reference.Create(kPictureW, kPictureH), 1);
        ASSERT_EQ(reference.Present(0, FrameTime{}, picture.data(), kPictureW, kPictureH), 1);
        const QImage whole = reference.Grab();
        const QImage shown = wnd.Grab();
        for (int y = 40; y < 250; y += 5)
            for (int x = 0; x < 300; x += 5) {
                int px = 0, py = 0;
                ASSERT_TRUE(wnd.PicturePixelAt(x, y, &px, &py));
                ASSERT_EQ(shown.pixel(x, y), whole.pixel(px, py)) << x << "," << y;
            }
    }
}

}  // namespace
}  // namespace quorvan
