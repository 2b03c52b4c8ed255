// SPDX-License-Identifier: GPL-3.0-or-later
// The slider's geometry, its dragging and keys, and the notices it sends its owner.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cstdint>
#include <vector>

#include "app/skin/skin_image.h"
#include "app/skin/skin_slider.h"
#include "platform/notify.h"
#include "skin_test_support.h"

namespace quorvan {
namespace {

using skintest::Rgb;
using skintest::Solid;

// One call of the slider's Notify signal. The defaulted equality compares message, id and position
// together, so one EXPECT_EQ checks a whole notice.
struct Notice {
    uint32_t message;
    int id;
    int position;
    friend bool operator==(const Notice&, const Notice&) = default;
};

// GoogleTest builds a new fixture for each test, so the slider starts fresh and notices starts
// empty. Tests that call MakeVolumeSlider get every notice recorded in order, while the fill-mode
// test sets the slider up itself and records none.
class SliderTest : public testing::Test {
  protected:
    // The volume slider's shape: a 62-wide track, a 10-wide thumb, margins 4, 1, 4, 0.
    void MakeVolumeSlider() {
        // The false and the three zeros leave colour keying off; the colour-key test below passes
        // true with a key and a pixel in the same places.
        slider.SetTrackImages(Solid({62, 13}, Qt::darkGray), QImage(), false, 0, 0, 0);
        slider.SetThumbImages(Solid({10, 11}, Qt::white), QImage(), false, 0, 0, 0);
        slider.SetMargins(4, 1, 4, 0);
        slider.SetRange(0, 65535);
        QObject::connect(&slider, &CSkinSlider::Notify, [this](uint32_t m, int id, int pos) {
            notices.push_back({m, id, pos});
        });
        slider.show();
    }

    // This id comes back in every notice, which is how the tests tell that the notice carries its
    // sender.
    CSkinSlider slider{1638};
    std::vector<Notice> notices;
};

// The centre travels 62 - 10 - 4 - 4 = 44 pixels, beginning at 4 + 10 / 2 = 9 and ending at 53.
// Position 32767 lies 21.99 pixels along, which is truncated to 21 and gives pixel 30.
TEST(SliderGeometry, PixelsAndPositionsOfTheVolumeSlider) {
    const SliderGeometry g{0, 65535, 62, 10, 4, 4};
    struct Case {
        int pos, pixel;
    } cases[] = {{0, 9}, {65535, 53}, {32767, 30}};
    for (const Case& c : cases) {
        EXPECT_EQ(g.PixelOfPos(c.pos), c.pixel) << c.pos;
        // One pixel covers about 65535 / 44 = 1489 positions, so the way back can miss by that
        // much. Pixel 30 gives about 31278, which is 1489 below 32767.
        EXPECT_NEAR(g.PosOfPixel(c.pixel), c.pos, 65535 / 44 + 1) << c.pixel;
    }
    // The two ends must come back exactly, or a drag could not reach the minimum or maximum.
    EXPECT_EQ(g.PosOfPixel(9), 0);
    EXPECT_EQ(g.PosOfPixel(53), 65535);
}

TEST(SliderGeometry, AnEmptyRangeUsesTheOffsetWithoutDividing) {
    // span 0: the factor is p - minimum, so the minimum sits at the start of the travel.
    const SliderGeometry g{5, 5, 62, 10, 4, 4};
    EXPECT_EQ(g.PixelOfPos(5), 9);
    // With an empty range even a pixel well along the travel maps to the single position, 5.
    EXPECT_EQ(g.PosOfPixel(30), 5);
    // An inverted range, or a far position, gives a far pixel, not an overflow.
    const SliderGeometry inverted{100, 0, 62, 10, 4, 4};
    EXPECT_EQ(inverted.PixelOfPos(100), 9);
    // The offset from the minimum is used here too, so a larger position goes right although the
    // range is inverted. INT32_MAX - 100 times the 44-pixel travel is far beyond 32 bits, as is
    // INT32_MIN - 100 on the next line, so the sums need a wider type.
    EXPECT_GT(inverted.PixelOfPos(INT32_MAX), 62);
    EXPECT_LT(inverted.PixelOfPos(INT32_MIN), 0);
}

// Positions are clamped when they are set: 70000 becomes 65535 and -3 becomes 0. The range may
// therefore be narrowed below the current position, which then stays outside it until the next
// SetPos.
TEST_F(SliderTest, TakesTheTrackSizeAndClampsPositions) {
    MakeVolumeSlider();
    EXPECT_EQ(slider.size(), QSize(62, 13));
    EXPECT_EQ(slider.ThumbPixel(), 9);
    slider.SetPos(70000);
    EXPECT_EQ(slider.GetPos(), 65535);
    EXPECT_EQ(slider.ThumbPixel(), 53);
    slider.SetPos(-3);
    EXPECT_EQ(slider.GetPos(), 0);
    // A new range does not move the position.
    slider.SetPos(100);
    slider.SetRange(0, 50);
    EXPECT_EQ(slider.GetPos(), 100);
}

// A thumb drawn at 2x (20 x 22 pixels for a HiDPI screen) is the same 10-wide thumb to the
// geometry and to the mouse, and paints at its 1x size.
TEST_F(SliderTest, AThumbOfRatioTwoKeepsTheGeometryOfItsOneTimesSize) {
    MakeVolumeSlider();
    QImage sharp = Solid({20, 22}, Qt::white);
    sharp.setDevicePixelRatio(2.0);
    slider.SetThumbImages(sharp, QImage(), false, 0, 0, 0);
    EXPECT_EQ(slider.Geometry().thumbWidth, 10);
    EXPECT_EQ(slider.ThumbPixel(), 9);
    slider.SetPos(65535);
    EXPECT_EQ(slider.ThumbPixel(), 53);
    const QImage shown = slider.grab().toImage();
    EXPECT_EQ(shown.pixel(48, 5), QColor(Qt::white).rgb());  // 53 - 5: the thumb's left edge
    EXPECT_NE(shown.pixel(47, 5), QColor(Qt::white).rgb());
}

// A press off the thumb sends a track notice at once, and the release adds a done notice with the
// same position. Pixel 29 is 20 of 44 pixels along, about position 29788.
TEST_F(SliderTest, APressOnTheTrackJumpsTheThumbThenTheReleaseIsDone) {
    MakeVolumeSlider();
    // 20 pixels right of the thumb's centre (pixel 9): the centre jumps under the pointer.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(29, 6));
    EXPECT_TRUE(slider.IsDragging());
    EXPECT_EQ(slider.GrabOffset(), 0);
    // Truncation to a whole position can lose a pixel: 29788 maps back to 19.9996 pixels along,
    // which is truncated to 19 and gives 28 instead of 29.
    EXPECT_NEAR(slider.ThumbPixel(), 29, 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, WM_SLIDER_TRACK);
    EXPECT_EQ(notices[0].id, 1638);
    EXPECT_EQ(notices[0].position, slider.GetPos());
    EXPECT_EQ(notices[0].position, slider.Geometry().PosOfPixel(29));

    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(29, 6));
    EXPECT_FALSE(slider.IsDragging());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1], (Notice{WM_SLIDER_DONE, 1638, notices[0].position}));
}

// The grab offset is the pointer minus the thumb's centre, 12 - 9 = 3, and is taken off each later
// pointer place. Moving to 32 therefore aims the centre at 29, and the thumb doesn't jump when it
// is first pressed.
TEST_F(SliderTest, APressOnTheThumbKeepsTheGrabPointAndDragsWithIt) {
    MakeVolumeSlider();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(12, 6));  // 3 right of centre
    EXPECT_EQ(slider.GrabOffset(), 3);
    EXPECT_TRUE(notices.empty()) << "the thumb did not move";
    QTest::mouseMove(&slider, QPoint(32, 6));
    EXPECT_NEAR(slider.ThumbPixel(), 29, 1) << "positions are truncated, pixels follow";
    // Past the end the centre stops at the last pixel of the travel.
    QTest::mouseMove(&slider, QPoint(200, 6));
    EXPECT_EQ(slider.GetPos(), 65535);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(200, 6));
    // The press sent nothing, each of the two moves sent a track notice, and the release sent the
    // done notice.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].message, WM_SLIDER_TRACK);
    EXPECT_EQ(notices[1], (Notice{WM_SLIDER_TRACK, 1638, 65535}));
    EXPECT_EQ(notices[2], (Notice{WM_SLIDER_DONE, 1638, 65535}));
}

// With the range 0 to 100 a page is 20 and an arrow key moves by 1, both stopping at the ends. A
// key sends only a done notice, without a track notice before it, even when Left at 0 changes
// nothing.
TEST_F(SliderTest, KeysMoveByOnePageOrToTheEndsAndEachIsDone) {
    MakeVolumeSlider();
    slider.SetRange(0, 100);
    struct Case {
        int start;
        Qt::Key key;
        int expected;
    } cases[] = {
        {50, Qt::Key_PageUp, 30}, {50, Qt::Key_PageDown, 70}, {90, Qt::Key_PageDown, 100},
        {10, Qt::Key_PageUp, 0},  {50, Qt::Key_End, 100},     {50, Qt::Key_Home, 0},
        {50, Qt::Key_Right, 51},  {50, Qt::Key_Down, 51},     {50, Qt::Key_Left, 49},
        {50, Qt::Key_Up, 49},     {0, Qt::Key_Left, 0},
    };
    for (const Case& c : cases) {
        slider.SetPos(c.start);
        // Cleared after SetPos, so that the count below covers the key press alone.
        notices.clear();
        QTest::keyClick(&slider, c.key);
        EXPECT_EQ(slider.GetPos(), c.expected) << c.key;
        ASSERT_EQ(notices.size(), 1u) << c.key;
        EXPECT_EQ(notices[0], (Notice{WM_SLIDER_DONE, 1638, c.expected})) << c.key;
    }
    // Other keys are not the slider's.
    notices.clear();
    QTest::keyClick(&slider, Qt::Key_A);
    EXPECT_TRUE(notices.empty());
}

// The position is still at its start, 0, so either the press at 40 or the End key would show up as
// a changed position if it got through.
TEST_F(SliderTest, ADisabledSliderIgnoresMouseAndKeys) {
    MakeVolumeSlider();
    slider.setEnabled(false);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(40, 6));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(40, 6));
    QTest::keyClick(&slider, Qt::Key_End);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_TRUE(notices.empty());
}

// The 14-wide thumb travels 300 - 14 = 286 pixels with no margins, so position 500 of 1000 puts
// the centre at 143 + 7 = 150. The samples at 130 and 170 lie clear of the thumb, which covers 143
// to 156.
TEST_F(SliderTest, FillModeStretchesBothTracksAroundTheThumb) {
    const QColor empty(40, 40, 40), filled(0, 120, 255), thumb(250, 250, 250);
    slider.SetFillMode(true);
    // The size is set before the images, so the check below can tell whether SetTrackImages
    // replaces it with the 16-pixel image width.
    slider.resize(300, 10);
    slider.SetTrackImages(Solid({16, 10}, empty), Solid({16, 10}, filled), false, 0, 0, 0);
    slider.SetThumbImages(Solid({14, 10}, thumb), QImage(), false, 0, 0, 0);
    EXPECT_EQ(slider.size(), QSize(300, 10)) << "fill mode keeps the owner's width";
    slider.SetRange(0, 1000);
    slider.SetPos(500);
    const int centre = slider.ThumbPixel();
    EXPECT_EQ(centre, 0 + int(0.5 * (300 - 14)) + 7);
    const QImage shot = skintest::Shot(slider);
    EXPECT_EQ(shot.pixel(centre - 20, 5), Rgb(filled));
    EXPECT_EQ(shot.pixel(centre + 20, 5), Rgb(empty));
    EXPECT_EQ(shot.pixel(centre, 5), Rgb(thumb));
}

// The thumb lies at x 4 to 13 and y 1 to 11, from the margins. Its left five columns are white and
// the rest green, so x 5 samples white and x 11 samples the keyed half.
TEST_F(SliderTest, ColourKeysLeaveTheKeyedPixelsOut) {
    // A keyed track over a red parent shows the parent where the track has its key colour;
    // a keyed thumb shows the track under its key-coloured half.
    QWidget parent;
    parent.resize(80, 20);
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::red);
    parent.setPalette(palette);
    CSkinSlider keyed(1, &parent);
    QImage track = Solid({62, 13}, QColor(255, 0, 255));
    // Only the bottom row of the track is not magenta; it lies below the thumb and proves that the
    // track is drawn at all.
    for (int x = 0; x < 62; ++x) track.setPixelColor(x, 12, Qt::darkGray);
    QImage thumb = Solid({10, 11}, Qt::white);
    for (int y = 0; y < 11; ++y)
        for (int x = 5; x < 10; ++x) thumb.setPixelColor(x, y, Qt::green);
    keyed.SetTrackImages(track, QImage(), true, 0x00FF00FF, 0, 0);     // magenta, 0x00BBGGRR
    keyed.SetThumbImages(thumb, QImage(), true, kKeyFromPixel, 9, 0);  // green, from a pixel
    keyed.SetMargins(4, 1, 4, 0);
    const QImage shot = skintest::Shot(parent);
    EXPECT_EQ(shot.pixel(30, 3), Rgb(Qt::red)) << "key colour of the track";
    EXPECT_EQ(shot.pixel(30, 12), Rgb(Qt::darkGray));
    EXPECT_EQ(shot.pixel(5, 5), Rgb(Qt::white)) << "left half of the thumb";
    // The track is keyed out here as well, so the red comes from the parent through both layers.
    EXPECT_EQ(shot.pixel(11, 5), Rgb(Qt::red)) << "keyed half of the thumb shows through";
}

// A colour reference holds red in its low byte: 0x0A, 0x14 and 0x1E are 10, 20 and 30. The three
// channels differ, so swapped red and blue would be caught, which magenta could not do.
TEST(SkinImage, ColourKeyFromAPixelOrAColourReference) {
    QImage image = Solid({4, 1}, QColor(10, 20, 30));
    image.setPixelColor(2, 0, QColor(1, 2, 3));
    const QImage byRef = WithColourKey(image, 0x001E140A, 0, 0);  // 0x00BBGGRR of (10, 20, 30)
    EXPECT_EQ(qAlpha(byRef.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(byRef.pixel(2, 0)), 255);
    const QImage byPixel = WithColourKey(image, kKeyFromPixel, 2, 0);
    EXPECT_EQ(qAlpha(byPixel.pixel(0, 0)), 255);
    EXPECT_EQ(qAlpha(byPixel.pixel(2, 0)), 0);
    // A key pixel outside the image keys nothing.
    EXPECT_EQ(qAlpha(WithColourKey(image, kKeyFromPixel, 9, 9).pixel(2, 0)), 255);
}

}  // namespace
}  // namespace quorvan
