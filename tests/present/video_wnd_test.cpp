// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/video_wnd.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "present/no_video_picture.h"
#include "present_test_support.h"

namespace quorvan {

using test::Time;
namespace {

using test::ColourDistance;
using test::ExpectedColour;
using test::FormatTolerance;
using test::PixelAt;
using test::QuadrantPicture;
using test::UniformPicture;
using test::Yuv;

// The initialiser runs before main, so the environment is registered before the tests start and
// its set-up comes ahead of all of them. GoogleTest takes ownership of the object, so nothing here
// deletes it.
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new test::GuiEnvironment);

// The order is top left, top right, bottom left, bottom right, which ExpectQuadrants relies on
// when it splits an index into a column bit and a row bit.
constexpr Yuv kQuad[4] = {{128, 128, 255}, {128, 255, 128}, {200, 128, 128}, {60, 90, 170}};
constexpr Yuv kGrey{128, 128, 128};
constexpr int kLabelTolerance = 40;

struct PathCase {
    const char* name;
    bool accelerated;
    int format;  // the display's surface format
};

std::string CaseName(const testing::TestParamInfo<PathCase>& info) {
    return info.param.name;
}

// The plain path runs with a 32-bit and a 24-bit display, the accelerated one with all five
// surface formats. The names become test name suffixes and have to be unique within a suite.
const PathCase kPaths[] = {
    {"Plain32", false, Rgb32},     {"Plain24", false, Rgb24},     {"AccelRgb555", true, Rgb555},
    {"AccelRgb565", true, Rgb565}, {"AccelBgr565", true, Bgr565}, {"AccelRgb24", true, Rgb24},
    {"AccelRgb32", true, Rgb32},
};

// Every pixel outside `except` is the same in both pictures.
bool SameOutside(const QImage& a, const QImage& b, const CellRect& except) {
    // Pictures of different sizes count as different. The check also keeps the loops from reading
    // pixels that b does not have.
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!except.Contains(x, y) && a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

// Colours of the four quadrants of a cell, sampled inside each quadrant and near the
// cell's own corners, must be those of the picture.
void ExpectQuadrants(const QImage& shown, const CellRect& cell, const Yuv (&quad)[4],
                     int tolerance) {
    const int w = cell.Width(), h = cell.Height();
    for (int q = 0; q < 4; ++q) {
        const int qx = q & 1, qy = q >> 1;
        const QColor want = ExpectedColour(quad[q]);
        // Each quadrant is probed at its centre, one pixel in from the cell's outer corner, and a
        // few pixels from the cell's middle. For quadrant 3 of the cell (0,240)-(320,480) that is
        // (240,420), (318,478) and (163,363). The gap at the middle keeps the probes off the seam,
        // where scaling may round either way.
        const int points[3][2] = {
            {cell.left + w / 4 + qx * w / 2, cell.top + h / 4 + qy * h / 2},
            {qx ? cell.right - 2 : cell.left + 1, qy ? cell.bottom - 2 : cell.top + 1},
            {cell.left + (qx ? w / 2 + 3 : w / 2 - 4), cell.top + (qy ? h / 2 + 3 : h / 2 - 4)}};
        for (const auto& p : points) {
            const QColor got = PixelAt(shown, p[0], p[1]);
            EXPECT_LE(ColourDistance(got, want), tolerance)
                << "quadrant " << q << " at " << p[0] << "," << p[1] << ": got " << got.red() << ","
                << got.green() << "," << got.blue() << " want " << want.red() << "," << want.green()
                << "," << want.blue();
        }
    }
}

// Pixels within `tolerance` of a colour inside a rectangle; the rightmost one in *right.
int CountColour(const QImage& image, const CellRect& box, QColor colour, int tolerance,
                int* right = nullptr) {
    int n = 0;
    // A result of -1 means no pixel matched. Tests of the form "right is less than" would pass on
    // it, so they are paired with a count that must be above a minimum.
    if (right) *right = -1;
    // The box is cut to the picture, so a band that reaches past the window's edge is counted for
    // its visible part instead of reading outside the image.
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, image.height()); ++y)
        for (int x = std::max(box.left, 0); x < std::min(box.right, image.width()); ++x)
            if (ColourDistance(PixelAt(image, x, y), colour) <= tolerance) {
                ++n;
                if (right) *right = std::max(*right, x);
            }
    return n;
}

class VideoWndPaths : public testing::TestWithParam<PathCase> {
  protected:
    void SetUp() override {
        // The order matters: the surface format and the choice of path are in place before Create,
        // which builds the surfaces. The PathState assertion then proves that the intended path is
        // the one under test, since a failed accelerated path would quietly draw the plain way.
        wnd.SetSurfaceFormatOverride(GetParam().format);
        wnd.UseDirectDraw(GetParam().accelerated);
        wnd.SetChannelCount(4);
        ASSERT_EQ(wnd.Create(640, 480), 1);
        ASSERT_EQ(wnd.SetLayout(4, 0), 1);
        ASSERT_EQ(wnd.PathState(),
                  GetParam().accelerated ? DrawPathState::Ready : DrawPathState::Off);
        if (GetParam().accelerated) {
            ASSERT_EQ(wnd.SurfaceFormat(), GetParam().format);
        }
    }
    int Tolerance() const {
        // The narrower formats lose colour bits, so the allowance depends on the format. The plain
        // path does not go through such a surface and gets the small fixed allowance whatever its
        // display format.
        return GetParam().accelerated ? FormatTolerance(GetParam().format) : 2;
    }

    // Declared ahead of the window because the window is given its address: members are destroyed
    // in reverse order, so the sink outlives the window.
    RecordingMessageSink sink;
    CVideoWnd wnd{&sink};
};

TEST_P(VideoWndPaths, PictureLandsInItsCellAndNowhereElse) {
    const auto picture = QuadrantPicture(640, 224, kQuad);
    const QImage before = wnd.Grab();
    ASSERT_EQ(wnd.Present(2, FrameTime{}, picture.data(), 640, 224), 1);
    const QImage after = wnd.Grab();
    const CellRect cell = wnd.CellRectOf(2);
    // Channels count from 0 and fill the grid row by row, so channel 2 is the first cell of the
    // second row of a 2 x 2 grid.
    EXPECT_EQ(cell, (CellRect{0, 240, 320, 480}));
    ExpectQuadrants(after, cell, kQuad, Tolerance());
    // Guards against a scaled picture spilling over by a row or column, which the quadrant probes
    // inside the cell would not notice.
    EXPECT_TRUE(SameOutside(before, after, cell));
    EXPECT_TRUE(sink.messages.empty());
}

TEST_P(VideoWndPaths, RefusedPicturesLeaveEverythingAsItWas) {
    const auto good = QuadrantPicture(640, 224, kQuad);
    ASSERT_EQ(wnd.Present(1, FrameTime{}, good.data(), 640, 224), 1);
    const QImage shown = wnd.Grab();
    // Large enough for any of the sizes tried, so only the checks stand in the way.
    const std::vector<uint8_t> big(704 * 576 * 3 / 2, 90);
    // The refusals cover sizes near to accepted ones as well as empty and negative ones. After
    // each, the stored size must still be 640 x 224: if only the size changed, the next redraw
    // would read the kept pixels with the wrong row length.
    const int sizes[][2] = {{704, 480}, {640, 240}, {352, 288}, {320, 200}, {0, 0}, {-640, 224}};
    for (const auto& s : sizes) {
        EXPECT_EQ(wnd.Present(1, FrameTime{}, big.data(), s[0], s[1]), 0) << s[0] << "x" << s[1];
        EXPECT_EQ(wnd.PictureWidth(1), 640);
        EXPECT_EQ(wnd.PictureHeight(1), 224);
    }
    // The index is zero-based, so 4 is the first one beyond the four channels.
    EXPECT_EQ(wnd.Present(4, FrameTime{}, good.data(), 640, 224), 0);  // channel 5 of 4
    EXPECT_EQ(wnd.Present(-1, FrameTime{}, good.data(), 640, 224), 0);
    EXPECT_EQ(wnd.Present(1, FrameTime{}, nullptr, 640, 224), 0);
    EXPECT_FALSE(wnd.HasPicture(4));
    // Comparing the whole window shows that a refusal did not draw before it returned.
    EXPECT_TRUE(wnd.Grab() == shown);
    // A redraw still shows the last accepted picture, drawn from its own size.
    ASSERT_EQ(wnd.RedrawAll(), 1);
    // Checked after a redraw, because the unchanged screen alone would not show whether the stored
    // picture had been overwritten.
    ExpectQuadrants(wnd.Grab(), wnd.CellRectOf(1), kQuad, Tolerance());
}

TEST_P(VideoWndPaths, PictureOnAnotherPageIsKeptAndShownWithItsPage) {
    wnd.SetChannelCount(8);
    ASSERT_EQ(wnd.SetLayout(4, 0), 1);
    const QImage before = wnd.Grab();
    const auto picture = QuadrantPicture(640, 224, kQuad);
    // With eight channels in four cells, page 0 holds channels 0 to 3 and page 1 holds 4 to 7.
    // Channel 5 is therefore hidden, yet the call succeeds, since storing a picture does not
    // depend on its being visible.
    ASSERT_EQ(wnd.Present(5, FrameTime{}, picture.data(), 640, 224), 1);
    EXPECT_TRUE(wnd.HasPicture(5));
    EXPECT_FALSE(wnd.IsVisible(5));
    EXPECT_TRUE(wnd.Grab() == before);
    // A page of -1 with the grid already in use moves to the next page. No new picture arrives
    // after this, so what is shown next can only come from the stored one.
    ASSERT_EQ(wnd.SetLayout(4, -1), 1);
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{4, 1}));
    EXPECT_EQ(wnd.CellRectOf(5), (CellRect{320, 0, 640, 240}));
    ExpectQuadrants(wnd.Grab(), wnd.CellRectOf(5), kQuad, Tolerance());
}

TEST_P(VideoWndPaths, TallPictureFillsTheWholeWindowOfOneCell) {
    ASSERT_EQ(wnd.SetLayout(1, 0), 1);
    const auto picture = QuadrantPicture(640, 272, kQuad);
    ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), 640, 272), 1);
    ExpectQuadrants(wnd.Grab(), CellRect{0, 0, 640, 480}, kQuad, Tolerance());
}

TEST_P(VideoWndPaths, AlternatingPictureSizesOnTwoChannelsBothDraw) {
    const Yuv other[4] = {kQuad[3], kQuad[2], kQuad[1], kQuad[0]};
    const auto small = QuadrantPicture(320, 224, kQuad);
    const auto wide = QuadrantPicture(640, 224, other);
    const auto half = QuadrantPicture(320, 112, other);
    // Channel 3 changes from 640 x 224 to 320 x 112 in the last round while channel 0 stays at 320
    // x 224. Anything kept between calls for one size, such as scaling tables, must not be reused
    // for the other.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(wnd.Present(0, FrameTime{}, small.data(), 320, 224), 1);
        ASSERT_EQ(wnd.Present(3, FrameTime{}, round == 2 ? half.data() : wide.data(),
                              round == 2 ? 320 : 640, round == 2 ? 112 : 224),
                  1);
    }
    const QImage shown = wnd.Grab();
    ExpectQuadrants(shown, wnd.CellRectOf(0), kQuad, Tolerance());
    ExpectQuadrants(shown, wnd.CellRectOf(3), other, Tolerance());
    // The redraw goes over all channels from storage, so each must be read with its own remembered
    // size and not with the size of the last picture presented.
    ASSERT_EQ(wnd.RedrawAll(), 1);
    ExpectQuadrants(wnd.Grab(), wnd.CellRectOf(0), kQuad, Tolerance());
    ExpectQuadrants(wnd.Grab(), wnd.CellRectOf(3), other, Tolerance());
}

TEST_P(VideoWndPaths, LabelShowsChannelAndTimeInTextColourWithOutline) {
    wnd.SetLabelFont(16, 0, 500, false, "Arial");
    wnd.SetTextColour(ColourRef(255, 255, 128));
    wnd.SetOutlineColour(0);
    const auto grey = UniformPicture(640, 224, kGrey);
    const FrameTime time = Time(2010, 3, 15, 16, 23, 28);
    const CellRect cell = wnd.CellRectOf(1);
    const CellRect box{cell.left, cell.top, cell.right, cell.top + 24};
    // The outline was set to 0 but is looked for as (5,5,5), because the colour setter replaces
    // pure black by that value.
    const QColor text(255, 255, 128), outline(5, 5, 5);
    // Text edges are antialiased: count the pixels that are mostly text or outline.
    const int tolerance = kLabelTolerance;

    ASSERT_EQ(wnd.Present(1, time, grey.data(), 640, 224), 1);  // labels are off
    EXPECT_EQ(CountColour(wnd.Grab(), box, text, tolerance), 0);
    EXPECT_EQ(CountColour(wnd.Grab(), box, outline, tolerance), 0);

    wnd.ShowLabels(true);
    ASSERT_EQ(wnd.Present(1, time, grey.data(), 640, 224), 1);
    QImage shown = wnd.Grab();
    // The rightmost text pixel tells how long the label is, which separates a label with the time
    // from one without it better than a pixel count does.
    int right = -1;
    const int textPixels = CountColour(shown, box, text, tolerance, &right);
    const int outlinePixels = CountColour(shown, box, outline, tolerance);
    EXPECT_GT(textPixels, 60);
    EXPECT_GT(outlinePixels, 60);
    // "KAH# 2 " is about 60 pixels wide; the time takes it past 160.
    EXPECT_GT(right, cell.left + 160);
    // The text starts 4 pixels in and 2 down: nothing of it above or left of that.
    EXPECT_EQ(CountColour(shown, CellRect{cell.left, cell.top, cell.right, cell.top + 1}, text,
                          tolerance),
              0);
    // Covers the three columns left of the text's start, where smoothed glyph edges may not show
    // as text colour either.
    EXPECT_EQ(CountColour(shown, CellRect{cell.left, cell.top, cell.left + 3, cell.top + 24}, text,
                          tolerance),
              0);
    // The rest of the cell keeps the picture.
    EXPECT_LE(
        ColourDistance(PixelAt(shown, cell.left + 160, cell.top + 120), QColor(128, 128, 128)),
        Tolerance());

    // The switch takes effect with the next picture drawn, so the same picture is presented again
    // before looking.
    wnd.SetShowTime(false);
    ASSERT_EQ(wnd.Present(1, time, grey.data(), 640, 224), 1);
    shown = wnd.Grab();
    const int channelPixels = CountColour(shown, box, text, tolerance, &right);
    EXPECT_GT(channelPixels, 30);
    EXPECT_LT(right, cell.left + 80);
}

TEST_P(VideoWndPaths, ClearShowsTheNoVideoPictureCentredOnBlack) {
    const auto picture = QuadrantPicture(640, 224, kQuad);
    // Pictures are put into all four cells first, so that the clear has something to remove and
    // the black found later is not just the initial state.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(wnd.Present(i, FrameTime{}, picture.data(), 640, 224), 1);
    ASSERT_EQ(wnd.Clear(), 1);
    const QImage shown = wnd.Grab();
    const QImage logo = MakeNoVideoPicture();
    ASSERT_EQ(logo.size(), QSize(kNoVideoWidth, kNoVideoHeight));
    const int tolerance = Tolerance();
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(wnd.HasPicture(i));
        const CellRect cell = wnd.CellRectOf(i);
        // The division rounds down: in a 320 x 240 cell the picture starts 84 columns in and 93
        // rows down, as (240 - 53) / 2 is 93. The drawing code has to round the same way for the
        // pixel comparison to match.
        const int x0 = cell.left + (320 - 152) / 2, y0 = cell.top + (240 - 53) / 2;
        int worst = 0;
        for (int y = 0; y < logo.height(); ++y)
            for (int x = 0; x < logo.width(); ++x)
                worst = std::max(
                    worst, ColourDistance(PixelAt(shown, x0 + x, y0 + y), PixelAt(logo, x, y)));
        EXPECT_LE(worst, tolerance) << "cell " << i;
        // Black around it, right up to the cell's edges.
        const int around[][2] = {{cell.left, cell.top}, {cell.right - 1, cell.bottom - 1},
                                 {x0 - 1, y0 + 20},     {x0 + 152, y0 + 20},
                                 {x0 + 70, y0 - 1},     {x0 + 70, y0 + 53}};
        // The points are two opposite corners of the cell and the pixels just beyond each side of
        // the picture. Black has to match exactly, with no allowance for the format, as zero
        // survives every colour depth.
        for (const auto& p : around)
            EXPECT_EQ(PixelAt(shown, p[0], p[1]), QColor(0, 0, 0)) << p[0] << "," << p[1];
    }
}

TEST_P(VideoWndPaths, LabelAfterClearHasTheChannelPartOnly) {
    wnd.ShowLabels(true);
    wnd.SetLabelFont(16, 0, 500, false, "Arial");
    const auto grey = UniformPicture(640, 224, kGrey);
    ASSERT_EQ(wnd.Present(0, Time(2010, 3, 15, 16, 23, 28), grey.data(), 640, 224), 1);
    ASSERT_EQ(wnd.Clear(), 1);
    int right = -1;
    const CellRect box{0, 0, 320, 24};
    EXPECT_GT(CountColour(wnd.Grab(), box, QColor(255, 255, 128), kLabelTolerance, &right), 30);
    // The time of the picture shown before the clear must be gone, or the text would reach well
    // past this column.
    EXPECT_LT(right, 80);
}

TEST_P(VideoWndPaths, NoVideoPictureOverhangsSmallCellsUnclipped) {
    wnd.SetChannelCount(16);
    // The cells are 80 x 30 while the picture is 152 x 53, so it cannot be centred. It is expected
    // to start at the cell's top left corner and run on to the right.
    wnd.OnSize(240, 90);  // 9 cells of 80 x 30
    ASSERT_EQ(wnd.SetLayout(9, 1), 1);
    ASSERT_EQ(wnd.Clear(), 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(wnd.IsVisible(i), i >= 9) << i;
    // Channel 16 sits in the seventh cell (0,60)-(80,90); the eighth cell has no channel,
    // so what shows there is the overhang of channel 16's picture.
    EXPECT_EQ(wnd.CellRectOf(15), (CellRect{0, 60, 80, 90}));
    const QImage shown = wnd.Grab();
    const QImage logo = MakeNoVideoPicture();
    int worst = 0;
    // Only 30 of the picture's 53 rows fit above the window's lower edge at y = 90. All 152
    // columns are compared, including the 72 that lie in the channelless cell beside it.
    for (int y = 60; y < 90; ++y)
        for (int x = 0; x < 152; ++x)
            worst = std::max(worst, ColourDistance(PixelAt(shown, x, y), PixelAt(logo, x, y - 60)));
    EXPECT_LE(worst, Tolerance());
}

// Widgets draw the window picture onto backing stores that may keep alpha: every pixel of
// a 32-bit window picture must say opaque, whichever part of the drawing made it.
TEST_P(VideoWndPaths, WindowPictureIsOpaque) {
    wnd.ShowLabels(true);
    const auto picture = QuadrantPicture(640, 224, kQuad);
    ASSERT_EQ(wnd.Clear(), 1);
    // After the clear and this picture the window holds empty cells, a scaled picture and label
    // text, so each way of writing pixels has its alpha looked at.
    ASSERT_EQ(wnd.Present(3, Time(2010, 3, 15, 16, 23, 28), picture.data(), 640, 224), 1);
    const QImage shown = wnd.Grab();
    if (GetParam().format == Rgb24) {  // an Rgb24 display has a 24-bit window picture
        EXPECT_EQ(shown.depth(), 24);
        return;
    }
    ASSERT_EQ(shown.depth(), 32);
    for (int y = 0; y < shown.height(); ++y) {
        // Reads the raw 32-bit words, since the alpha sits in the top byte and would be ignored by
        // a comparison of colours.
        const auto* row = reinterpret_cast<const uint32_t*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) ASSERT_EQ(row[x] >> 24, 0xFFu) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, VideoWndPaths, testing::ValuesIn(kPaths), CaseName);

// ---------------------------------------------------------------------------------------
// A label keeps inside its cell: where the whole label would run into the next cell (nine
// or sixteen cells in a small window) it leaves its time out. Where the whole label fits it
// is drawn whole, as in one and four cells at the start size.

struct LabelFitCase {
    int width, height, cells, page;
    bool wantTime;  // every label of the page fits with its time
};

// Cell width decides: 640 over four columns leaves 160 pixels, too few for the whole label, while
// 1280 leaves 320. At 573 over three columns a cell has 191, enough for one-digit channel numbers
// on page 0 but not for the two-digit ones on page 1.
const LabelFitCase kLabelFitCases[] = {
    {640, 448, 1, 0, true},   {640, 448, 4, 0, true},   {640, 448, 9, 0, true},
    {640, 448, 9, 1, true},   {640, 448, 16, 0, false}, {640, 544, 16, 0, false},
    {573, 384, 9, 0, true},   {573, 384, 9, 1, false},  {573, 384, 16, 0, false},
    {1280, 896, 16, 0, true},
};

TEST(VideoWndLabelFit, LabelsStayInsideTheirCellsAndKeepTheTimeWhereItFits) {
    const auto grey = UniformPicture(640, 224, kGrey);
    const FrameTime time = Time(2026, 1, 15, 10, 0, 0);
    const QColor text(255, 255, 128), outline(5, 5, 5);
    // Unlike both label colours, so that any pixel touched by the label, smoothed edges included,
    // can be told from the untouched picture.
    const QColor background(60, 90, 200);
    for (const PathCase& path : kPaths) {
        for (const LabelFitCase& c : kLabelFitCases) {
            SCOPED_TRACE(std::string(path.name) + " " + std::to_string(c.width) + "x" +
                         std::to_string(c.height) + ", " + std::to_string(c.cells) +
                         " cells, page " + std::to_string(c.page));
            CVideoWnd wnd;
            wnd.SetSurfaceFormatOverride(path.format);
            wnd.UseDirectDraw(path.accelerated);
            wnd.SetChannelCount(16);
            ASSERT_EQ(wnd.Create(c.width, c.height), 1);
            wnd.SetLabelFont(16, 0, 500, false, "Arial");
            wnd.SetTextColour(ColourRef(255, 255, 128));
            wnd.SetOutlineColour(0);
            ASSERT_EQ(wnd.SetLayout(c.cells, c.page), 1);
            // Pictures everywhere, then labels on every other column only: any label pixel
            // in a column without labels ran in from the cell on its left.
            const int side = GridSide(c.cells);
            // Takes the channel's place on its page, then its column, and keeps even columns. In
            // nine cells channel index 10 is cell 1, column 1, and stays without a label; index 11
            // is in column 2 and gets one.
            auto labelled = [&](int i) { return (i % c.cells) % side % 2 == 0; };
            // The first pass draws all visible cells without labels. The second redraws only the
            // labelled columns, so nothing paints over what a label may have left in a
            // neighbouring cell.
            for (bool labels : {false, true}) {
                wnd.ShowLabels(labels);
                for (int i = 0; i < 16; ++i) {
                    if (wnd.IsVisible(i) && (!labels || labelled(i))) {
                        ASSERT_EQ(wnd.Present(i, time, grey.data(), 640, 224), 1);
                    }
                }
            }
            const QImage shown = wnd.Grab();

            for (int i = 0; i < 16; ++i) {
                if (!wnd.IsVisible(i)) continue;
                SCOPED_TRACE("channel " + std::to_string(i + 1));
                const CellRect cell = wnd.CellRectOf(i);
                const CellRect band{cell.left, cell.top, cell.right, cell.top + 24};
                int right = -1;
                const int textPixels = CountColour(shown, band, text, kLabelTolerance, &right);
                // A cell without a label must show neither text nor outline, since either would
                // have come from the cell on its left.
                if (!labelled(i)) {
                    EXPECT_EQ(textPixels, 0);
                    EXPECT_EQ(CountColour(shown, band, outline, kLabelTolerance), 0);
                    continue;
                }
                EXPECT_GT(textPixels, 30);
                // "KAH# n " is under 70 pixels wide; the time takes the label past 150.
                if (c.wantTime) {
                    EXPECT_GT(right, cell.left + 150);
                } else {
                    EXPECT_LT(right, cell.left + 75);
                }

                // What the label draws beyond the window's edge, and the area it gives for
                // the copy to the screen, on a picture wider than the window.
                QImage wide(c.width + 300, c.height, QImage::Format_RGB32);
                wide.fill(background);
                CellRect area;
                {
                    QPainter painter(&wide);
                    // The text starts 4 pixels in and 2 down, and the cell's right edge is passed
                    // as the limit. The surrounding scope ends the painter before the pixels are
                    // read.
                    area = wnd.DrawChannelLabel(i, time, cell.left + 4, cell.top + 2, cell.right,
                                                painter);
                }
                EXPECT_GE(area.left, cell.left);
                EXPECT_LE(area.right, cell.right);
                int drawn = 0, outsideCell = 0, outsideArea = 0;
                for (int y = 0; y < wide.height(); ++y)
                    for (int x = 0; x < wide.width(); ++x) {
                        // Compared exactly and not by tolerance: a pixel changed even slightly was
                        // drawn and must lie within both the cell and the returned area.
                        if (QColor(wide.pixel(x, y)) == background) continue;
                        ++drawn;
                        // The comparison adds 1 or 0, so all strays are counted and one failure
                        // message gives their number.
                        outsideCell += !cell.Contains(x, y);
                        outsideArea += !area.Contains(x, y);
                    }
                // Without this, a label that drew nothing would pass both checks for strays.
                EXPECT_GT(drawn, 100);
                EXPECT_EQ(outsideCell, 0);
                // The returned area is what gets copied to the screen, so a pixel outside it would
                // be missing there until the next full repaint.
                EXPECT_EQ(outsideArea, 0);
            }
        }
    }
}

// The label font for a cell: as stated in the standard window's grid cells and smaller ones,
// grown by the smaller of the cell's width and height ratios in larger ones.
TEST(VideoWndLabelScale, TheFontGrowsWithTheCell) {
    const QFont stated = MakeLabelFont(16, 0, 500, false, QStringLiteral("Arial"));
    ASSERT_GT(stated.pixelSize(), 0);
    // The reference cell is 320 x 224. The scale is the smaller of width / 320 and height / 224,
    // but not below 1: 640 x 224 gives min(2, 1) = 1, 480 x 448 gives min(1.5, 2) = 1.5.
    const struct {
        int width, height;
        double scale;
    } cases[] = {
        {320, 224, 1.0}, {213, 149, 1.0}, {160, 112, 1.0},          {640, 224, 1.0},
        {640, 448, 2.0}, {480, 448, 1.5}, {1915, 978, 978 / 224.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const QFont font = LabelFontForCell(stated, c.width, c.height);
        // Rounded to the nearest whole pixel size, so the scaled font may differ from the exact
        // ratio by up to half a pixel.
        EXPECT_EQ(font.pixelSize(), int(std::lround(stated.pixelSize() * c.scale)));
        EXPECT_EQ(font.family(), stated.family());
        EXPECT_EQ(font.weight(), stated.weight());
        // The outline stays the stated pixel below one and a half times the cell.
        EXPECT_EQ(LabelOutlineForCell(c.width, c.height),
                  std::clamp(int(std::lround(c.scale)), 1, 3));
    }
    // The ratio is 2058 / 224, about 9.2, which would round to 9 without the upper limit.
    EXPECT_EQ(LabelOutlineForCell(3835, 2058), 3);  // 4K at full screen: no wider than 3
}

// Drawn: the label is as tall as stated in the 4-, 9- and 16-cell grids of the standard
// video area, twice as tall in its single view, and larger still at full screen; its text
// still keeps to its cell.
TEST(VideoWndLabelScale, TheDrawnLabelGrowsWithItsCell) {
    const FrameTime time = Time(2026, 1, 15, 10, 0, 0);
    const QColor text(255, 255, 128);
    // Rows of the label's text colour, drawn on black at the cell's label place.
    const auto labelRows = [&](int width, int height, int cells, int* right) {
        CVideoWnd wnd;
        wnd.SetChannelCount(16);
        // EXPECT is used here because this lambda returns a value, whereas a failing ASSERT
        // returns without one and would not compile.
        EXPECT_EQ(wnd.Create(width, height), 1);
        wnd.SetLabelFont(16, 0, 500, false, "Arial");
        wnd.SetTextColour(ColourRef(255, 255, 128));
        wnd.SetOutlineColour(0);
        EXPECT_EQ(wnd.SetLayout(cells, 0), 1);
        wnd.ShowLabels(true);
        const CellRect cell = wnd.CellRectOf(0);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            wnd.DrawChannelLabel(0, time, cell.left + 4, cell.top + 2, cell.right, painter);
        }
        // The starting values are crossed on purpose. If no text pixel is found, the result is
        // -height, which fails the comparisons below instead of looking like a small label.
        int top = height, bottom = -1;
        *right = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (ColourDistance(QColor(image.pixel(x, y)), text) <= kLabelTolerance) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    *right = std::max(*right, x);
                }
        EXPECT_LT(*right, cell.right);
        return bottom - top + 1;
    };
    int right = 0;
    // The height in the 4-cell grid of the standard size serves as the unit. The later cases are
    // compared with it, so the test does not depend on the exact font installed.
    const int stated = labelRows(640, 448, 4, &right);
    ASSERT_GT(stated, 6);
    const struct {
        int width, height, cells;
        double scale;
    } cases[] = {
        {640, 448, 9, 1.0},  {640, 448, 16, 1.0},
        {640, 448, 1, 2.0},  {1915, 978, 1, 978 / 224.0},  // a 1920 x 1080 window, maximised
        {1280, 896, 4, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                     std::to_string(c.cells) + " cells");
        const int rows = labelRows(c.width, c.height, c.cells, &right);
        // Whole pixel sizes and glyph smoothing keep the drawn height from scaling exactly. For a
        // stated height of 10 and a scale of 2, anything from 16 to 24 rows passes.
        EXPECT_NEAR(rows, stated * c.scale, 0.15 * stated * c.scale + 1);
    }
}

// ---------------------------------------------------------------------------------------
// The accelerated path copies only what a picture changed to the window picture. What the
// screen shows must be what a copy of the whole back buffer (a repaint) shows, after every
// step: pictures of every size, labels that overhang narrow cells and change their width,
// labels switched off and on, pages, layouts, a clear and a resize.

class VideoWndAreaCopy : public testing::TestWithParam<PathCase> {};

TEST_P(VideoWndAreaCopy, TheScreenIsWhatAWholeCopyShows) {
    CVideoWnd wnd;
    wnd.SetSurfaceFormatOverride(GetParam().format);
    wnd.UseDirectDraw(true);
    wnd.SetChannelCount(16);
    // 402 does not divide by 4 and 301 not by 2, 3 or 4, so the cells cannot all come out the same
    // size and rounding at their edges is exercised.
    ASSERT_EQ(wnd.Create(402, 301), 1);
    ASSERT_EQ(wnd.PathState(), DrawPathState::Ready);
    wnd.SetLabelFont(16, 0, 500, false, "Arial");
    wnd.ShowLabels(true);
    const Yuv other[4] = {kQuad[3], kQuad[2], kQuad[1], kQuad[0]};
    const std::vector<uint8_t> pictures[] = {
        QuadrantPicture(640, 224, kQuad), QuadrantPicture(320, 112, other),
        QuadrantPicture(640, 272, other), QuadrantPicture(320, 136, kQuad)};
    const int sizes[][2] = {{640, 224}, {320, 112}, {640, 272}, {320, 136}};
    int step = 0;
    // The picture is taken before and after a whole copy of the back buffer. A pixel that the area
    // copy left out holds old content in the first and new content in the second, and fails here
    // at its position.
    auto expectWholeCopy = [&](const char* what) {
        SCOPED_TRACE(std::string(what) + ", step " + std::to_string(step));
        const QImage shown = wnd.Grab();
        wnd.Repaint();  // the back buffer copied whole
        const QImage whole = wnd.Grab();
        ASSERT_EQ(shown.size(), whole.size());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
    };
    auto presentRound = [&](const char* what, int first, int count) {
        for (int i = 0; i < count; ++i, ++step) {
            // Stepping by 5 visits all sixteen channels before repeating, as 5 and 16 share no
            // factor: 0, 5, 10, 15, 4 and so on. Channels of hidden pages are among them and must
            // not change the screen.
            const int channel = (first + i * 5) % 16;  // neighbours in a varying order
            // The running step, not the round's index, picks the picture and the time, so the
            // combinations go on changing from one round to the next. The seconds run 0, 37, 14,
            // 51, and on every seventh step the date is 31 February, which does not exist.
            const int k = step % 4;
            // Seconds with wide and narrow digits, and days that come and go, so that a
            // label grows and shrinks over what the one before it drew.
            const FrameTime time = step % 7 == 6
                                       ? Time(2010, 2, 31, 0, 0, 0)
                                       : Time(2010, 3, 10 + step % 19, 16, 23, (step * 37) % 60);
            // A failing ASSERT leaves this lambda only, and the rounds after it still run. The
            // trace in expectWholeCopy names the round and step that went wrong.
            ASSERT_EQ(wnd.Present(channel, time, pictures[k].data(), sizes[k][0], sizes[k][1]), 1);
            expectWholeCopy(what);
        }
    };
    for (int cells : {16, 9, 4, 1}) {
        ASSERT_EQ(wnd.SetLayout(cells, 0), 1);
        expectWholeCopy("layout");
        presentRound("first page", 0, 12);
    }
    ASSERT_EQ(wnd.SetLayout(9, 0), 1);
    // Starting at 3 in steps of 5, this reaches channels on both pages of the nine-cell grid.
    // Those stored unseen come into view with the page change that follows.
    presentRound("pictures for channels on both pages", 3, 10);
    ASSERT_EQ(wnd.SetLayout(9, -1), 1);
    expectWholeCopy("second page");
    presentRound("second page", 9, 8);
    // Labels become shorter here than the ones already drawn, so the end of an old label has to be
    // covered by the picture and copied along with it.
    wnd.SetShowTime(false);
    presentRound("labels without the time", 0, 6);
    wnd.ShowLabels(false);
    presentRound("no labels", 0, 6);
    wnd.ShowLabels(true);
    wnd.SetShowTime(true);
    wnd.SetLabelFont(24, 0, 700, true, "Verdana");
    presentRound("a larger italic font", 0, 9);
    ASSERT_EQ(wnd.Clear(), 1);
    presentRound("after a clear", 1, 6);
    // Another size that does not divide evenly. The surfaces are rebuilt for it, so nothing copied
    // before the change may be relied on.
    wnd.OnSize(517, 333);
    presentRound("after a resize", 2, 9);
    ASSERT_EQ(wnd.SetLayout(16, 0), 1);
    presentRound("sixteen cells again", 0, 16);
}

const PathCase kAcceleratedPaths[] = {
    {"AccelRgb555", true, Rgb555}, {"AccelRgb565", true, Rgb565}, {"AccelBgr565", true, Bgr565},
    {"AccelRgb24", true, Rgb24},   {"AccelRgb32", true, Rgb32},
};
INSTANTIATE_TEST_SUITE_P(AcceleratedPaths, VideoWndAreaCopy, testing::ValuesIn(kAcceleratedPaths),
                         CaseName);

// ---------------------------------------------------------------------------------------
// What the widget repaints: the window gives it the region its drawing changed. A picture
// for one cell changes that cell (and its label) alone, and a screen that repaints only the
// regions it is given shows, after every step, exactly what the window picture holds.

class VideoWndChangedRegion : public testing::TestWithParam<PathCase> {};

TEST_P(VideoWndChangedRegion, APictureRepaintsItsCellAloneAndTheScreenStaysExact) {
    CVideoWnd wnd;
    wnd.SetSurfaceFormatOverride(GetParam().format);
    wnd.UseDirectDraw(GetParam().accelerated);
    wnd.SetChannelCount(4);
    ASSERT_EQ(wnd.Create(640, 480), 1);
    ASSERT_EQ(wnd.SetLayout(4, 0), 1);
    wnd.ShowLabels(true);
    std::atomic<int> requests{0};
    wnd.SetRepaintRequest([&] { ++requests; });

    QImage screen(640, 480, QImage::Format_RGB32);
    screen.fill(Qt::magenta);  // whatever is not repainted stays visibly wrong
    QPainter painter(&screen);
    auto repaint = [&] {
        // The region is taken once and handed to Paint unchanged. Taking it empties the window's
        // record, so a second call for the same repaint would lose the changes.
        const QRegion changed = wnd.TakeChangedRegion();
        wnd.Paint(painter, changed);
        return changed;
    };
    const QRegion whole(0, 0, 640, 480);
    EXPECT_EQ(repaint(), whole);  // a new window shows all of itself
    // The screen picture received only the regions reported so far, while Grab gives the full
    // window picture. A change missing from a region stays visible as an old pixel or as magenta.
    auto expectScreenExact = [&](const std::string& what) {
        SCOPED_TRACE(what);
        const QImage shown = wnd.Grab().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), screen.size());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(screen.pixel(x, y), shown.pixel(x, y)) << x << "," << y;
    };
    expectScreenExact("the first repaint");

    const Yuv other[4] = {kQuad[3], kQuad[2], kQuad[1], kQuad[0]};
    const std::vector<uint8_t> pictures[] = {QuadrantPicture(640, 224, kQuad),
                                             QuadrantPicture(320, 112, other),
                                             QuadrantPicture(640, 272, other)};
    const int sizes[][2] = {{640, 224}, {320, 112}, {640, 272}};
    for (int step = 0; step < 12; ++step) {
        // The channels run 0, 3, 2, 1 while the pictures repeat every three steps. Twelve steps
        // therefore show each of the four channels with each of the three sizes once.
        const int channel = (step * 3) % 4;
        const int k = step % 3;
        // Seconds with wide and narrow digits: a label grows and shrinks over the last one.
        const FrameTime time = Time(2010, 3, 10 + step, 16, 23, (step * 37) % 60);
        const int before = requests;
        ASSERT_EQ(wnd.Present(channel, time, pictures[k].data(), sizes[k][0], sizes[k][1]), 1);
        // Exactly one request is due because the previous repaint settled the one before. Without
        // that painting the count would stay where it was.
        EXPECT_EQ(requests, before + 1);
        const QRegion changed = repaint();
        // The label's area is given with room for its outline and smoothing, which may reach
        // a few pixels past the cell's edge.
        constexpr int kLabelMargin = 4;
        const CellRect c = wnd.CellRectOf(channel);
        const QRect cell(c.left, c.top, c.Width(), c.Height());
        const QRect reach = cell.adjusted(-kLabelMargin, -kLabelMargin, kLabelMargin, kLabelMargin);
        EXPECT_TRUE(changed.contains(cell)) << step;
        // The intersection equals the region only if the region lies wholly within the widened
        // cell.
        EXPECT_EQ(changed.intersected(reach), changed) << "step " << step << ": outside the cell";
        for (int i = 0; i < 4; ++i) {
            if (i == channel) continue;
            const CellRect o = wnd.CellRectOf(i);
            // The other cells are shrunk by the same margin, since a label at a shared edge may
            // reach a few pixels across it. Their interior must not be touched.
            const QRect inside =
                QRect(o.left, o.top, o.Width(), o.Height())
                    .adjusted(kLabelMargin, kLabelMargin, -kLabelMargin, -kLabelMargin);
            EXPECT_FALSE(changed.intersects(inside)) << "step " << step << " repaints cell " << i;
        }
        expectScreenExact("picture " + std::to_string(step));
    }
    // What changes every cell repaints the window.
    ASSERT_EQ(wnd.RedrawAll(), 1);
    // The region must be the plain window rectangle and not merely cover it, as the comparison is
    // for equality.
    EXPECT_EQ(repaint(), whole);
    ASSERT_EQ(wnd.Clear(), 1);
    EXPECT_EQ(repaint(), whole);
    expectScreenExact("after a clear");
    EXPECT_TRUE(wnd.TakeChangedRegion().isEmpty());  // taken: nothing is left to repaint
}

INSTANTIATE_TEST_SUITE_P(AllPaths, VideoWndChangedRegion, testing::ValuesIn(kPaths), CaseName);

// A label's text is made again only when what it shows changes: each window below must show
// what a new window given the same settings and picture shows.
TEST(VideoWndLabelText, FollowsTheTimeTheFormatAndTheTimeSwitch) {
    const auto picture = QuadrantPicture(640, 224, kQuad);
    // Builds a window that has drawn a single label, so no text from an earlier one can be reused.
    // It serves as the reference for the long-lived window below.
    auto fresh = [&](const std::string& format, bool showTime, const FrameTime& time) {
        CVideoWnd wnd;
        wnd.SetChannelCount(4);
        wnd.Create(640, 480);
        wnd.SetLayout(4, 0);
        wnd.ShowLabels(true);
        wnd.SetTimeFormat(format);
        wnd.SetShowTime(showTime);
        wnd.Present(1, time, picture.data(), 640, 224);
        return wnd.Grab();
    };
    // The default format is read from a new window instead of being written out, so this test
    // holds if the default changes.
    const std::string kDefault = CVideoWnd().TimeFormat();
    CVideoWnd wnd;
    wnd.SetChannelCount(4);
    ASSERT_EQ(wnd.Create(640, 480), 1);
    ASSERT_EQ(wnd.SetLayout(4, 0), 1);
    wnd.ShowLabels(true);
    FrameTime t = Time(2010, 3, 10, 16, 23, 7);
    ASSERT_EQ(wnd.Present(1, t, picture.data(), 640, 224), 1);
    const QImage first = wnd.Grab();
    EXPECT_TRUE(first == fresh(kDefault, true, t));
    t.milliseconds = 500;  // the same second: the same text
    ASSERT_EQ(wnd.Present(1, t, picture.data(), 640, 224), 1);
    EXPECT_TRUE(wnd.Grab() == first);
    t.second = 8;
    ASSERT_EQ(wnd.Present(1, t, picture.data(), 640, 224), 1);
    // Shows that one second makes a visible difference. Otherwise the comparison with the
    // reference window could not reveal stale text.
    EXPECT_FALSE(wnd.Grab() == first);
    EXPECT_TRUE(wnd.Grab() == fresh(kDefault, true, t));
    wnd.SetTimeFormat("%H:%M");
    // The picture and time are the same as before, so the format is the only thing that can make
    // the text change. Remembered text therefore has to be tied to the format as well as to the
    // time.
    ASSERT_EQ(wnd.Present(1, t, picture.data(), 640, 224), 1);
    EXPECT_TRUE(wnd.Grab() == fresh("%H:%M", true, t));
    wnd.SetShowTime(false);
    ASSERT_EQ(wnd.Present(1, t, picture.data(), 640, 224), 1);
    EXPECT_TRUE(wnd.Grab() == fresh("%H:%M", false, t));
}

// ---------------------------------------------------------------------------------------
// The accelerated path's states

TEST(VideoWndState, SwitchingBuildingFailingAndRecovering) {
    CVideoWnd wnd;
    wnd.SetSurfaceFormatOverride(Rgb565);
    EXPECT_EQ(wnd.PathState(), DrawPathState::Requested);  // as constructed
    wnd.UseDirectDraw(false);
    EXPECT_EQ(wnd.PathState(), DrawPathState::Off);
    wnd.UseDirectDraw(true);  // no window yet: the request stands
    EXPECT_EQ(wnd.PathState(), DrawPathState::Requested);
    wnd.SetChannelCount(4);
    wnd.Create(320, 240);
    // Create turns the standing request into surfaces; switching on earlier could not, as there
    // was no size to build them for.
    EXPECT_EQ(wnd.PathState(), DrawPathState::Ready);
    EXPECT_EQ(wnd.SurfaceFormat(), Rgb565);

    // A resize rebuilds; a display without a surface format (a palette mode) fails it.
    wnd.SetSurfaceFormatOverride(kPixelNone);
    wnd.OnSize(400, 300);
    EXPECT_EQ(wnd.PathState(), DrawPathState::Failed);
    EXPECT_EQ(wnd.SurfaceFormat(), kPixelNone);
    // Failed stays failed, even once the display could do it again ...
    wnd.SetSurfaceFormatOverride(Rgb32);
    wnd.OnSize(420, 300);
    // An explicit rebuild does not leave the failed state either and reports 0. Only
    // UseDirectDraw(true) tries again.
    EXPECT_EQ(wnd.RecreateSurfaces(), 0);
    EXPECT_EQ(wnd.PathState(), DrawPathState::Failed);
    // ... and pictures go the plain way meanwhile.
    ASSERT_EQ(wnd.SetLayout(1, 0), 1);
    const auto picture = QuadrantPicture(640, 224, kQuad);
    ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), 640, 224), 1);
    // Tolerance 2 applies even though 565 was the first format, as the picture no longer passes
    // through a 16-bit surface.
    ExpectQuadrants(wnd.Grab(), CellRect{0, 0, 420, 300}, kQuad, 2);
    // Until the next switch-on.
    wnd.UseDirectDraw(true);
    EXPECT_EQ(wnd.PathState(), DrawPathState::Ready);
    EXPECT_EQ(wnd.SurfaceFormat(), Rgb32);
    // The switch-on redrew: the stored picture is in the back buffer too.
    ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), 640, 224), 1);
    ExpectQuadrants(wnd.Grab(), CellRect{0, 0, 420, 300}, kQuad, 2);
    wnd.UseDirectDraw(false);
    EXPECT_EQ(wnd.PathState(), DrawPathState::Off);
    EXPECT_FALSE(wnd.UseDirectDrawFlag());
}

TEST(VideoWndState, EmptyWindowKeepsTheRequestUntilItHasASize) {
    CVideoWnd wnd;
    wnd.SetSurfaceFormatOverride(Rgb32);
    wnd.Create(0, 0);
    EXPECT_EQ(wnd.PathState(), DrawPathState::Requested);
    // A created window without area redraws successfully because there is nothing to draw. This
    // differs from having no window, where RedrawAll gives 0.
    EXPECT_EQ(wnd.RedrawAll(), 1);
    EXPECT_TRUE(wnd.Grab().isNull());
    wnd.OnSize(64, 48);
    // The first real size completes the request made at construction, without another call to
    // UseDirectDraw.
    EXPECT_EQ(wnd.PathState(), DrawPathState::Ready);
    EXPECT_EQ(wnd.Grab().size(), QSize(64, 48));
}

TEST(VideoWndState, WithoutAWindowPicturesAreKeptButNothingIsDrawn) {
    CVideoWnd wnd;
    wnd.UseDirectDraw(false);
    const auto picture = QuadrantPicture(640, 224, kQuad);
    // The result tells that the picture was accepted, not that it was drawn, so it is 1 even
    // without a window.
    EXPECT_EQ(wnd.Present(0, FrameTime{}, picture.data(), 640, 224), 1);
    EXPECT_TRUE(wnd.HasPicture(0));
    EXPECT_EQ(wnd.RedrawAll(), 0);
    EXPECT_FALSE(wnd.IsWindow());
    wnd.Create(100, 80);
    // Create draws from the stored picture: no further Present comes between creating the window
    // and looking at it.
    ExpectQuadrants(wnd.Grab(), CellRect{0, 0, 100, 80}, kQuad, 2);
    wnd.Destroy();
    EXPECT_FALSE(wnd.IsWindow());
    EXPECT_TRUE(wnd.Grab().isNull());
}

// ---------------------------------------------------------------------------------------
// Layout commands and the double-click

class VideoWndLayout : public testing::Test {
  protected:
    void SetUp() override {
        wnd.UseDirectDraw(false);
        wnd.SetNotifier(&notifier);
        wnd.SetChannelCount(16);
        wnd.Create(640, 480);
    }
    void DoubleClickOn(int channel) {
        // Aims at the middle of the cell, clear of its borders. The channel has to be on the
        // current page, or the rectangle does not stand for a place on screen.
        const CellRect r = wnd.CellRectOf(channel);
        wnd.OnLeftDoubleClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Declared ahead of the window, which holds its address, so it is still there while the window
    // is destroyed.
    RecordingNotifier notifier;
    CVideoWnd wnd;
};

TEST_F(VideoWndLayout, GridsLargerThanTheChannelCountAreRefused) {
    wnd.SetChannelCount(4);
    ASSERT_EQ(wnd.SetLayout(4, 0), 1);
    // Nine and sixteen exceed the four channels, and 5, 0 and -1 are not grids at all. The refusal
    // must leave the page alone too, although -1 asks for a step.
    for (int cells : {9, 16, 5, 0, -1}) {
        EXPECT_EQ(wnd.SetLayout(cells, -1), 0) << cells;
        EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{4, 0}));
    }
    wnd.SetChannelCount(0);
    EXPECT_EQ(wnd.SetLayout(1, 0), 0);
}

TEST_F(VideoWndLayout, RepeatedCommandsStepThroughThePages) {
    // The window starts with one cell, so the first command changes the grid and lands on page 0.
    // The repeats step through the four pages of 16 channels and wrap from page 3 to 0.
    const LayoutChoice fourSteps[] = {{4, 0}, {4, 1}, {4, 2}, {4, 3}, {4, 0}};
    for (const auto& want : fourSteps) {
        ASSERT_EQ(wnd.SetLayout(4, -1), 1);
        EXPECT_EQ(wnd.GetLayout(), want);
    }
    ASSERT_EQ(wnd.SetLayout(1, 15), 1);  // channel 16 alone
    ASSERT_EQ(wnd.SetLayout(1, -1), 1);
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{1, 0}));
    ASSERT_EQ(wnd.SetLayout(9, -1), 1);  // a different grid starts at its first page
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{9, 0}));
    // The starting values are ones the call cannot return here, so an output left unwritten is
    // noticed.
    int cells = 0, page = -5;
    wnd.GetLayout(&cells, &page);
    EXPECT_EQ(cells, 9);
    EXPECT_EQ(page, 0);
}

TEST_F(VideoWndLayout, DoubleClickTogglesBetweenOneChannelAndTheGrid) {
    ASSERT_EQ(wnd.SetLayout(9, 0), 1);
    DoubleClickOn(5);  // channel 6
    // In the single view the page is the channel index, so a double-click on channel index 5 gives
    // page 5.
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{1, 5}));
    EXPECT_TRUE(wnd.IsVisible(5));
    EXPECT_EQ(wnd.CellRectOf(5), (CellRect{0, 0, 640, 480}));
    wnd.OnLeftDoubleClick(10, 10);
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{9, 0}));

    ASSERT_EQ(wnd.SetLayout(9, 1), 1);
    DoubleClickOn(12);  // channel 13 on the second page
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{1, 12}));
    wnd.OnLeftDoubleClick(600, 400);
    // The second page returns, so the grid is remembered together with its page and not by its
    // number of cells alone.
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{9, 1}));
    EXPECT_EQ(wnd.RememberedGrid(), (LayoutChoice{9, 1}));

    EXPECT_EQ(notifier.Count(WM_VIDEO_DBLCLK), 4u);
    for (const auto& m : notifier.Messages()) {
        EXPECT_EQ(m, (Notification{WM_VIDEO_DBLCLK, 0, 0}));
    }
    const MouseState mouse = wnd.GetMouseState();
    // Holds the event code 3 for a left double-click, the position, the client size and the
    // pending flag, all from the last click at (600, 400).
    EXPECT_EQ(mouse, (MouseState{3, 600, 400, 640, 480, 1}));
}

TEST_F(VideoWndLayout, DoubleClickInTheSingleViewBeforeAnyGridShowsChannelOne) {
    ASSERT_EQ(wnd.SetLayout(1, 2), 1);
    wnd.OnLeftDoubleClick(100, 100);
    // No grid has been shown yet, so there is none to go back to. The click leaves the view of
    // page 2 for the single view of page 0.
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{1, 0}));
    EXPECT_EQ(notifier.Count(WM_VIDEO_DBLCLK), 1u);
}

TEST_F(VideoWndLayout, DoubleClickOnACellWithoutAChannelChangesNothing) {
    ASSERT_EQ(wnd.SetLayout(9, 1), 1);  // channels 10-16 in the first seven cells
    // The point lies in the third column and third row, which is cell index 8 of page 1. That
    // would be channel index 17, beyond the last one, 15.
    wnd.OnLeftDoubleClick(600, 400);    // the ninth cell
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{9, 1}));
    EXPECT_EQ(notifier.Count(WM_VIDEO_DBLCLK), 1u);  // the main window still hears of it
}

// ---------------------------------------------------------------------------------------
// Mouse record

TEST(VideoWndMouse, EventsSetTheStateInsideTheClientAreaOnly) {
    CVideoWnd wnd;
    wnd.UseDirectDraw(false);
    wnd.Create(200, 100);
    struct Step {
        const char* event;
        int x, y, buttons;
        MouseState want;  // after the event, pending cleared before each step
    };
    // The steps build on each other, since position and code carry over from one to the next. A
    // row whose last number is 0 was ignored and repeats the previous values; a 1 means the event
    // was recorded. Moves give code 1 for the left button alone, 2 once the right button or Shift
    // is held, and 0 with nothing pressed.
    const Step steps[] = {
        {"down", 10, 20, 0, {1, 10, 20, 200, 100, 1}},
        {"move", 11, 21, kMouseLeftButton, {1, 11, 21, 200, 100, 1}},
        {"move", 12, 22, kMouseRightButton, {2, 12, 22, 200, 100, 1}},
        {"move", 13, 23, kMouseLeftButton | kMouseShift, {2, 13, 23, 200, 100, 1}},
        {"move", 14, 24, kMouseLeftButton | kMouseRightButton, {2, 14, 24, 200, 100, 1}},
        {"up", 15, 25, 0, {0, 15, 25, 200, 100, 1}},
        {"up", 16, 26, 0, {0, 15, 25, 200, 100, 0}},  // no press to end: ignored
        {"move", 17, 27, 0, {0, 17, 27, 200, 100, 1}},
        {"rdbl", 18, 28, 0, {4, 18, 28, 200, 100, 1}},
        {"up", 19, 29, 0, {4, 18, 28, 200, 100, 0}},
        {"rdown", 30, 30, 0, {4, 18, 28, 200, 100, 0}},  // not recorded
        {"down", 200, 50, 0, {4, 18, 28, 200, 100, 0}},  // x = width is outside
        {"down", 50, 100, 0, {4, 18, 28, 200, 100, 0}},
        {"down", -1, 50, 0, {4, 18, 28, 200, 100, 0}},
        {"down", 199, 99, 0, {1, 199, 99, 200, 100, 1}},
        {"move", 250, 10, kMouseRightButton, {1, 199, 99, 200, 100, 0}},
    };
    for (const Step& s : steps) {
        // Cleared before each event, so that a 1 afterwards must come from this event and not from
        // an earlier one.
        wnd.SetMousePending(0);
        const std::string e = s.event;
        if (e == "down") wnd.OnLeftButtonDown(s.x, s.y);
        if (e == "up") wnd.OnLeftButtonUp(s.x, s.y);
        if (e == "move") wnd.OnMouseMove(s.x, s.y, s.buttons);
        if (e == "rdbl") wnd.OnRightDoubleClick(s.x, s.y);
        if (e == "rdown") wnd.OnRightButtonDown(s.x, s.y);
        EXPECT_EQ(wnd.GetMouseState(), s.want) << e << " " << s.x << "," << s.y;
    }
}

// ---------------------------------------------------------------------------------------
// Composite capture

class RecordingFrameSink final : public VideoFrameSink {
  public:
    RecordingFrameSink(int w, int h) : width(w), height(h) {}
    int FrameWidth() const override { return width; }
    int FrameHeight() const override { return height; }
    int WriteVideo(const uint8_t* pixels, int keyFlag) override {
        // The pixels are copied, so the frames can be examined after the call, whatever is done
        // with the buffer. The size relies on rows of width * 3 bytes without padding, which holds
        // for the widths used.
        frames.emplace_back(pixels, pixels + size_t(width) * height * 3);
        keys.push_back(keyFlag);
        return 0;
    }
    // Colour at (x, y) counted from the top of a bottom-up frame.
    QColor At(size_t frame, int x, int y) const {
        // Turns a row counted from the top into one counted from the bottom: in a frame of 448
        // rows, y = 0 is row 447 in memory. The bytes are blue, green, red.
        const uint8_t* p = frames[frame].data() + (size_t(height - 1 - y) * width + x) * 3;
        return QColor(p[2], p[1], p[0]);
    }
    int width, height;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> keys;
};

class VideoWndComposite : public testing::TestWithParam<PathCase> {
  protected:
    void SetUp() override {
        // The plain composite is what a display without surface format gets.
        wnd.SetSurfaceFormatOverride(GetParam().accelerated ? GetParam().format : kPixelNone);
        wnd.SetChannelCount(4);
        wnd.Create(640, 480);
        wnd.SetLayout(4, 0);
        wnd.SetMode(1);
        wnd.SetAviWriter(&sink);
        wnd.SetCompositeCapture(true);
    }
    int Tolerance() const {
        return GetParam().accelerated ? FormatTolerance(GetParam().format) : 2;
    }
    void ExpectFrameCell(size_t frame, int channel, Yuv colour) {
        const CellRect c = wnd.CompositeCellRect(channel);
        // Sampled at the middle of the cell, well below the label at its top, so a uniform picture
        // gives one clear colour.
        const QColor got = sink.At(frame, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
        EXPECT_LE(ColourDistance(got, ExpectedColour(colour)), Tolerance())
            << "frame " << frame << " channel " << channel;
    }

    RecordingFrameSink sink{640, 448};
    CVideoWnd wnd;
};

TEST_P(VideoWndComposite, OneFramePerRoundHoldingTheLatestPictureOfEveryChannel) {
    // Four colours fill the first round and the fifth stands for a newer picture of channel 0,
    // which makes it visible which round a frame was taken from.
    const Yuv colours[5] = {
        {80, 128, 200}, {150, 60, 128}, {200, 128, 128}, {40, 200, 60}, {230, 128, 100}};
    std::vector<std::vector<uint8_t>> pictures;
    for (const Yuv& c : colours) pictures.push_back(UniformPicture(640, 224, c));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(wnd.Present(i, FrameTime{}, pictures[i].data(), 640, 224), 1);
        EXPECT_TRUE(sink.frames.empty());
    }
    // One bit for each channel drawn since the last frame: channels 0 to 3 give 0x000F.
    EXPECT_EQ(wnd.CompositeDrawnSet(), 0x000F);
    // Channel 0 is already in the set, so its second picture ends the round. The frame is written
    // before this picture is drawn, and the set starts again with bit 0 alone.
    ASSERT_EQ(wnd.Present(0, FrameTime{}, pictures[4].data(), 640, 224), 1);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.keys[0], 1);
    EXPECT_EQ(wnd.CompositeDrawnSet(), 0x0001);
    EXPECT_EQ(wnd.CompositeCellRect(3), (CellRect{320, 224, 640, 448}));
    // Channel 0 must still have its first colour here. The fifth colour would mean that the new
    // picture was drawn before the frame went out.
    for (int i = 0; i < 4; ++i) ExpectFrameCell(0, i, colours[i]);

    for (int i = 1; i < 4; ++i)
        ASSERT_EQ(wnd.Present(i, FrameTime{}, pictures[i].data(), 640, 224), 1);
    ASSERT_EQ(sink.frames.size(), 1u);
    ASSERT_EQ(wnd.Present(0, FrameTime{}, pictures[0].data(), 640, 224), 1);
    ASSERT_EQ(sink.frames.size(), 2u);
    // The picture that closed the first round belongs to the second, while the one presented just
    // now waits for the third.
    ExpectFrameCell(1, 0, colours[4]);
    for (int i = 1; i < 4; ++i) ExpectFrameCell(1, i, colours[i]);
}

TEST_P(VideoWndComposite, CompositeLabelsCarryTheTimeAloneWhateverTheWindowShows) {
    wnd.ShowLabels(false);
    wnd.SetLabelFont(16, 0, 500, false, "Arial");
    const auto grey = UniformPicture(640, 224, kGrey);
    const FrameTime time = Time(2010, 3, 15, 16, 23, 28);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(wnd.Present(i, time, grey.data(), 640, 224), 1);
    // A fifth picture is needed to get a frame at all, because a round ends only when a channel
    // comes up again.
    ASSERT_EQ(wnd.Present(0, time, grey.data(), 640, 224), 1);
    ASSERT_EQ(sink.frames.size(), 1u);
    // The bottom-up frame is turned into an ordinary image so that CountColour can be used on it.
    QImage frame(640, 448, QImage::Format_RGB32);
    for (int y = 0; y < 448; ++y)
        for (int x = 0; x < 640; ++x) frame.setPixel(x, y, sink.At(0, x, y).rgb());
    int right = -1;
    const QColor text(255, 255, 128);
    for (int i = 0; i < 4; ++i) {
        const CellRect c = wnd.CompositeCellRect(i);
        EXPECT_GT(CountColour(frame, CellRect{c.left, c.top, c.right, c.top + 24}, text,
                              kLabelTolerance, &right),
                  60)
            << i;
        // The time alone: "2010/03/15 16:23:28" from 4 pixels in.
        EXPECT_GT(right, c.left + 100);
    }
    // The window itself must stay without labels, which shows that the composite's labels do not
    // depend on the window's switch or get drawn into its picture.
    EXPECT_EQ(CountColour(wnd.Grab(), CellRect{0, 0, 640, 480}, text, kLabelTolerance), 0);
}

// The composite's labels follow the composite's own cells: as stated in its 4-cell grid,
// twice as tall in its single view.
TEST_P(VideoWndComposite, CompositeLabelsGrowWithTheCompositeCells) {
    wnd.SetLabelFont(16, 0, 500, false, "Arial");
    const auto grey = UniformPicture(640, 224, kGrey);
    const FrameTime time = Time(2010, 3, 15, 16, 23, 28);
    const QColor text(255, 255, 128);
    int rows[2] = {0, 0};
    for (const int cells : {4, 1}) {
        ASSERT_EQ(wnd.SetLayout(cells, 0), 1);
        const size_t before = sink.frames.size();
        // Two rounds make sure that a full set in the new layout is complete and written. Its last
        // frame is the one measured, so a frame still begun under the old layout does not matter.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < cells; ++i)
                ASSERT_EQ(wnd.Present(i, time, grey.data(), 640, 224), 1);
        ASSERT_GT(sink.frames.size(), before);
        const size_t frame = sink.frames.size() - 1;
        int top = 448, bottom = -1;
        // The search covers the top left part only, so labels of the other cells in the 4-cell
        // grid do not stretch the measured height.
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 320; ++x)
                if (ColourDistance(sink.At(frame, x, y), text) <= kLabelTolerance) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        rows[cells == 1] = bottom - top + 1;
    }
    ASSERT_GT(rows[0], 6);
    EXPECT_NEAR(rows[1], 2.0 * rows[0], 0.3 * rows[0] + 1);
}

TEST_P(VideoWndComposite, NothingIsComposedInClientModeOrForFramesThatDoNotFit) {
    // The writer and the capture switch stay set, so the mode alone must prevent composing, and no
    // channel may be marked as drawn.
    wnd.SetMode(2);
    const auto grey = UniformPicture(640, 224, kGrey);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(wnd.Present(i, FrameTime{}, grey.data(), 640, 224), 1);
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(wnd.CompositeDrawnSet(), 0);

    wnd.SetMode(1);
    // The composite is 640 x 448, and a writer expecting 800 x 600 would read past a smaller
    // picture, so it must not be called.
    RecordingFrameSink tooLarge(800, 600);
    wnd.SetAviWriter(&tooLarge);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(wnd.Present(i, FrameTime{}, grey.data(), 640, 224), 1);
    EXPECT_TRUE(tooLarge.frames.empty());

    // The fixture's sink is put back, since tooLarge is gone at the end of this test while the
    // window still exists. With a fitting writer again, only the capture switch can hold frames
    // back.
    wnd.SetAviWriter(&sink);
    wnd.SetCompositeCapture(false);
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(wnd.Present(i, FrameTime{}, grey.data(), 640, 224), 1);
    EXPECT_TRUE(sink.frames.empty());
}

const PathCase kCompositePaths[] = {
    {"Plain", false, kPixelNone},  {"AccelRgb555", true, Rgb555}, {"AccelRgb565", true, Rgb565},
    {"AccelBgr565", true, Bgr565}, {"AccelRgb24", true, Rgb24},   {"AccelRgb32", true, Rgb32},
};
INSTANTIATE_TEST_SUITE_P(AllPaths, VideoWndComposite, testing::ValuesIn(kCompositePaths), CaseName);

TEST(VideoWndCompositeSwitch, CaptureInPlayerModeSwitchesTheAcceleratedPathOn) {
    CVideoWnd wnd;
    wnd.SetSurfaceFormatOverride(Rgb32);
    wnd.UseDirectDraw(false);
    wnd.SetChannelCount(1);
    wnd.Create(320, 240);
    RecordingFrameSink sink(640, 448);
    wnd.SetAviWriter(&sink);
    wnd.SetCompositeCapture(true);
    const auto grey = UniformPicture(640, 224, kGrey);
    wnd.SetMode(2);
    // Capture is requested, but in mode 2 a picture leaves the chosen path as it is.
    ASSERT_EQ(wnd.Present(0, FrameTime{}, grey.data(), 640, 224), 1);
    EXPECT_EQ(wnd.PathState(), DrawPathState::Off);
    wnd.SetMode(1);
    // This picture finds capture on, a writer set and mode 1, and that switches the path on
    // although it was turned off explicitly. It also opens the first round, which is why the next
    // one yields exactly one frame.
    ASSERT_EQ(wnd.Present(0, FrameTime{}, grey.data(), 640, 224), 1);
    EXPECT_TRUE(wnd.UseDirectDrawFlag());
    EXPECT_EQ(wnd.PathState(), DrawPathState::Ready);
    ASSERT_EQ(wnd.Present(0, FrameTime{}, grey.data(), 640, 224), 1);
    EXPECT_EQ(sink.frames.size(), 1u);  // one channel: every picture after the first ends a round
}

// ---------------------------------------------------------------------------------------
// Repaint requests, painting and setters

TEST(VideoWndRepaint, OneRequestUntilTheWidgetHasPainted) {
    CVideoWnd wnd;
    wnd.UseDirectDraw(false);
    std::atomic<int> requests{0};
    wnd.SetRepaintRequest([&] { ++requests; });
    wnd.Create(160, 120);
    EXPECT_EQ(requests, 1);
    const auto picture = QuadrantPicture(640, 224, kQuad);
    // The second picture does not ask again while a request is open, which keeps a fast stream
    // from piling up repaints. The pending repaint will show the newest content anyway.
    ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), 640, 224), 1);
    EXPECT_EQ(requests, 1);  // the first is still outstanding

    QImage widget(160, 120, QImage::Format_RGB32);
    widget.fill(Qt::white);
    {
        QPainter painter(&widget);
        // Painting settles the open request, so the next picture asks again.
        wnd.Paint(painter, QRect(0, 0, 160, 120));
    }
    EXPECT_TRUE(widget == wnd.Grab());
    ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), 640, 224), 1);
    EXPECT_EQ(requests, 2);
    // A refused size changes nothing on screen, so it must not cause a repaint.
    EXPECT_EQ(wnd.Present(0, FrameTime{}, picture.data(), 704, 480), 0);
    EXPECT_EQ(requests, 2);
}

TEST(VideoWndSetters, ColoursNeverPureBlackAndDefaults) {
    CVideoWnd wnd;
    EXPECT_EQ(wnd.TextColour(), ColourRef(255, 255, 128));
    EXPECT_EQ(wnd.OutlineColour(), ColourRef(20, 20, 20));
    EXPECT_EQ(wnd.TimeFormat(), "%Y/%m/%d %H:%M:%S");
    EXPECT_TRUE(wnd.ShowTime());
    EXPECT_FALSE(wnd.LabelsShown());
    EXPECT_EQ(wnd.GetLayout(), (LayoutChoice{1, 0}));
    EXPECT_EQ(wnd.ChannelCount(), 1);
    EXPECT_EQ(wnd.LabelFont().weight(), 500);
    // Only the value 0 is replaced, by (5,5,5). A colour as dark as (1,0,0) is kept as given.
    wnd.SetTextColour(0);
    EXPECT_EQ(wnd.TextColour(), ColourRef(5, 5, 5));
    wnd.SetOutlineColour(0);
    EXPECT_EQ(wnd.OutlineColour(), ColourRef(5, 5, 5));
    wnd.SetTextColour(ColourRef(1, 0, 0));
    EXPECT_EQ(wnd.TextColour(), ColourRef(1, 0, 0));
    // The count is limited at both ends: 40 becomes 16 and -3 becomes 0.
    wnd.SetChannelCount(40);
    EXPECT_EQ(wnd.ChannelCount(), 16);
    wnd.SetChannelCount(-3);
    EXPECT_EQ(wnd.ChannelCount(), 0);
}

TEST(VideoWndSetters, UnknownNoVideoBitmapLeavesEmptyCellsBlack) {
    CVideoWnd wnd;
    wnd.UseDirectDraw(false);
    wnd.Create(320, 240);
    // An unknown number is accepted and leaves no picture, so the caller cannot tell from the
    // result that the cells will stay black.
    EXPECT_EQ(wnd.SetNoVideoBitmap(12), 1);
    EXPECT_TRUE(wnd.NoVideoPicture().isNull());
    ASSERT_EQ(wnd.Clear(), 1);
    EXPECT_EQ(CountColour(wnd.Grab(), CellRect{0, 0, 320, 240}, QColor(0, 0, 0), 0), 320 * 240);
    EXPECT_EQ(wnd.SetNoVideoBitmap(kNoVideoBitmapId), 1);
    ASSERT_EQ(wnd.Clear(), 1);
    // Fewer black pixels than the window has means that the picture is back. Its exact look is
    // checked in the test of Clear above.
    EXPECT_LT(CountColour(wnd.Grab(), CellRect{0, 0, 320, 240}, QColor(0, 0, 0), 0), 320 * 240);
}

// ---------------------------------------------------------------------------------------
// Threads: pictures on a worker while the user-interface thread changes the layout.

TEST(VideoWndThreads, PresentingWhileTheLayoutChangesStaysConsistent) {
    for (bool accelerated : {false, true}) {
        CVideoWnd wnd;
        wnd.SetSurfaceFormatOverride(Rgb32);
        wnd.UseDirectDraw(accelerated);
        wnd.SetChannelCount(4);
        wnd.Create(320, 240);
        wnd.ShowLabels(true);
        wnd.SetRepaintRequest([] {});
        const auto picture = QuadrantPicture(640, 224, kQuad);
        // Both variables are shared between the threads, so they are atomic: the flag ends the
        // loop and the counter is read here after the join.
        std::atomic<bool> stop{false};
        std::atomic<int> presented{0};
        std::thread worker([&] {
            FrameTime t = Time(2010, 3, 15, 16, 23, 0);
            while (!stop) {
                for (int i = 0; i < 4; ++i) {
                    t.second = uint16_t(presented % 60);
                    // Adds the result, 1 for an accepted picture, so the counter holds pictures
                    // taken and not attempts.
                    presented += wnd.Present(i, t, picture.data(), 640, 224);
                    // A playback loop decodes between pictures; the lock is free meanwhile.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        });
        for (int round = 0; round < 40; ++round) {
            // One and four cells alternate, so each call changes the grid and redraws from storage
            // while the worker may be writing there.
            wnd.SetLayout(round % 2 ? 4 : 1, -1);
            QImage shown(320, 240, QImage::Format_RGB32);
            QPainter painter(&shown);
            wnd.Paint(painter, QRect(0, 0, 320, 240));
            // The width goes through 320, 321 and 322, so that the surfaces are resized under the
            // running worker, while Paint keeps asking for the original rectangle.
            wnd.OnSize(320 + round % 3, 240);
            if (round % 10 == 0) wnd.Clear();
        }
        stop = true;
        // The join comes before any check and before the window is destroyed, as the worker holds
        // a reference to it.
        worker.join();
        EXPECT_GT(presented, 0);
        // The last clear may have come after the worker's last picture.
        ASSERT_EQ(wnd.Present(0, FrameTime{}, picture.data(), 640, 224), 1);
        ASSERT_EQ(wnd.SetLayout(1, 0), 1);
        // The size is asked for instead of assumed, because the loop kept changing the width.
        const CellRect all{0, 0, wnd.ClientWidth(), wnd.ClientHeight()};
        ExpectQuadrants(wnd.Grab(), all, kQuad, 2);
    }
}

}  // namespace
}  // namespace quorvan
