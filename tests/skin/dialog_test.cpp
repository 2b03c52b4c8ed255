// SPDX-License-Identifier: GPL-3.0-or-later
// The skin's nine-patch, the rounded window region and the text drawn onto the skin.

#include <gtest/gtest.h>

#include "app/skin/skin_dialog.h"
#include "app/skin/skin_resources.h"
#include "app/skin/transparent_static.h"
#include "skin_test_support.h"

namespace quorvan {
namespace {

using skintest::Rgb;

using DialogTest = testing::Test;

// The patches come in a fixed order: the corners top left, top right, bottom left and bottom
// right, then the top, bottom, left and right edges. Half of 58 x 176 gives the 29 x 88 quarters.
// The right corners start at 400 - 29 - 1 = 370 and the bottom ones at 300 - 88 - 1 = 211.
TEST_F(DialogTest, ASkinOf58By176On400By300) {
    const std::vector<SkinPatch> patches = SkinPatches({58, 176}, {400, 300});
    // Has to stop the test on failure, because the checks below index up to patches[7].
    ASSERT_EQ(patches.size(), 8u);
    // Corners: the quarters, 29 x 88, at the corners (the right and bottom ones one pixel in).
    const QRect corners[4][2] = {
        {{0, 0, 29, 88}, {0, 0, 29, 88}},
        {{29, 0, 29, 88}, {370, 0, 29, 88}},
        {{0, 88, 29, 88}, {0, 211, 29, 88}},
        {{29, 88, 29, 88}, {370, 211, 29, 88}},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(patches[i].source, corners[i][0]) << i;
        EXPECT_EQ(patches[i].target, corners[i][1]) << i;
    }
    // Edges: strips 5 wide (top, bottom) and 17 high (left, right), stretched between them.
    EXPECT_EQ(patches[4].source, QRect(29, 0, 5, 88));
    // The edge runs from 29 up to and including 370, which makes 342 columns, so it shares one
    // column with the right corner.
    EXPECT_EQ(patches[4].target, QRect(29, 0, 342, 88));
    EXPECT_EQ(patches[5].source, QRect(29, 88, 5, 88));
    EXPECT_EQ(patches[5].target, QRect(29, 211, 342, 88));
    EXPECT_EQ(patches[6].source, QRect(0, 88, 29, 17));
    // The rows run from 88 up to and including 211, 124 in all, and so share one row with the
    // bottom corner.
    EXPECT_EQ(patches[6].target, QRect(0, 88, 29, 124));
    EXPECT_EQ(patches[7].source, QRect(29, 88, 29, 17));
    EXPECT_EQ(patches[7].target, QRect(370, 88, 29, 124));
}

TEST_F(DialogTest, TheBackgroundIsDrawnFromThePatches) {
    // Each quarter of the skin in its own colour, and the strips the edges take in others.
    QImage skin(58, 176, QImage::Format_ARGB32);
    const QColor tl(200, 0, 0), tr(0, 200, 0), bl(0, 0, 200), br(200, 200, 0);
    const QColor top(0, 200, 200), bottom(200, 0, 200), left(90, 90, 90), right(250, 250, 250);
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 58; ++x)
            skin.setPixelColor(x, y, y < 88 ? (x < 29 ? tl : tr) : (x < 29 ? bl : br));
    // The strips are painted over the quarters, so they must come after the fill above. This one
    // is the source of the top edge, columns 29 to 33.
    for (int y = 0; y < 88; ++y)
        for (int x = 29; x < 34; ++x) skin.setPixelColor(x, y, top);
    for (int y = 88; y < 176; ++y)
        for (int x = 29; x < 34; ++x) skin.setPixelColor(x, y, bottom);
    for (int y = 88; y < 105; ++y) {
        for (int x = 0; x < 29; ++x) skin.setPixelColor(x, y, left);
        // Starts at 34 rather than 29, because columns 29 to 33 of these rows also belong to the
        // source of the bottom edge and must keep its colour.
        for (int x = 34; x < 58; ++x) skin.setPixelColor(x, y, right);
    }
    CSkinDialog dialog;
    dialog.resize(400, 300);
    dialog.SetBackgroundImage(skin);
    const QImage shot = skintest::Shot(dialog);
    // Each point but the last lies well inside one patch. For example, (385, 290) is 15 columns
    // and 79 rows into the bottom right corner, which is (44, 167) in the skin. No patch covers
    // the middle, (200, 150), so it stays black.
    struct Probe {
        QPoint at;
        QColor colour;
    } probes[] = {{{10, 10}, tl},    {{385, 10}, tr},     {{10, 290}, bl},
                  {{385, 290}, br},  {{200, 10}, top},    {{200, 290}, bottom},
                  {{10, 150}, left}, {{390, 150}, right}, {{200, 150}, Qt::black}};
    for (const Probe& p : probes)
        EXPECT_EQ(shot.pixel(p.at), Rgb(p.colour)) << p.at.x() << "," << p.at.y();
}

TEST_F(DialogTest, TheRegionIsRoundedByTheCornerEllipse) {
    const QRegion plain = RoundedRegion({400, 300}, {0, 0});
    EXPECT_EQ(plain, QRegion(0, 0, 400, 300));
    const QRegion round = RoundedRegion({400, 300}, {12, 12});
    for (QPoint out :
         {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299), QPoint(1, 1)})
        EXPECT_FALSE(round.contains(out)) << out.x() << "," << out.y();
    for (QPoint in : {QPoint(6, 6), QPoint(200, 0), QPoint(0, 150), QPoint(399, 150),
                      QPoint(200, 299), QPoint(393, 293)})
        EXPECT_TRUE(round.contains(in)) << in.x() << "," << in.y();

    CSkinDialog dialog;
    dialog.resize(400, 300);
    dialog.show();
    ASSERT_TRUE(dialog.SetBackground(skin::kBackground));
    EXPECT_EQ(dialog.Background().size(), QSize(58, 200));
    EXPECT_EQ(dialog.mask(), plain) << "0 x 0 until the owner sets the ellipse";
    dialog.SetCornerEllipse(12, 12);
    EXPECT_EQ(dialog.mask(), round);
    dialog.resize(645, 550);
    EXPECT_EQ(dialog.mask(), RoundedRegion({645, 550}, {12, 12})) << "follows the size";
    EXPECT_FALSE(dialog.SetBackground(9999));
    EXPECT_EQ(dialog.Background().size(), QSize(58, 200));
}

// The main window's own skin: its left and right edges run unbroken from the title bar down
// to the control panel beside the video, at the standard size, the smallest, and maximised.
TEST_F(DialogTest, TheWindowsEdgesRunUnbrokenBesideTheVideo) {
    for (const QSize size : {QSize(645, 550), QSize(578, 486), QSize(1280, 1000)}) {
        SCOPED_TRACE(size.width());
        CSkinDialog dialog;
        dialog.resize(size);
        ASSERT_TRUE(dialog.SetBackground(skin::kBackground));
        const QImage shot = skintest::Shot(dialog);
        // The columns of the frame that the video (from x = 2, y = 27 to H - 75) leaves.
        for (const int x : {0, 1, size.width() - 3, size.width() - 2}) {
            const QRgb top = shot.pixel(x, 27);
            int breaks = 0;
            for (int y = 27; y < size.height() - 75; ++y) breaks += shot.pixel(x, y) != top;
            EXPECT_EQ(breaks, 0) << "column " << x;
        }
    }
}

TEST_F(DialogTest, TransparentTextShowsTheParentAroundItsLetters) {
    QWidget parent;
    parent.resize(200, 30);
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0, 0, 128));
    parent.setPalette(palette);
    CTransparentStatic title(&parent);
    title.setGeometry(0, 0, 200, 30);
    // White is the default colour, and the pixel count below relies on it, as the test never sets
    // one.
    EXPECT_EQ(title.TextColour(), QColor(255, 255, 255));
    title.SetText(QStringLiteral("QuorvanPro Viewer 2.8.1"));
    const QImage shot = skintest::Shot(parent);
    // Only pure white counts as a letter; blended edge pixels go into the other count. The limit
    // of 20 is loose because the exact number depends on the font.
    int white = 0, other = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (p == Rgb(Qt::white))
                ++white;
            else if (p != Rgb(QColor(0, 0, 128)))
                ++other;
        }
    EXPECT_GT(white, 20) << "the letters";
    // The label covers the whole parent, so this corner pixel is inside the label but away from
    // its text, and must still be the parent's blue.
    EXPECT_EQ(shot.pixel(199, 0), Rgb(QColor(0, 0, 128))) << "no background of its own";
    (void)other;  // the letters' smoothed edges
}

}  // namespace
}  // namespace quorvan
