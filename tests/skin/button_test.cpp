// SPDX-License-Identifier: GPL-3.0-or-later
// Button strips, the frame each state draws, check states and radio groups, and the art's
// strips as the controls need them.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>
#include <memory>

#include "app/skin/skin_button.h"
#include "app/skin/skin_image.h"
#include "app/skin/skin_resources.h"
#include "skin_test_support.h"

namespace quorvan {
namespace {

using skintest::Rgb;
using skintest::Solid;
using skintest::SolidStrip;

// Drives skinned buttons with synthetic Qt events and setter calls, then compares the frame they
// report, their check state and the pixels they draw with expected values. Most tests paint from
// strips built in memory, where the colours below stand side by side, so a pixel at the button's
// centre tells which frame was drawn. The colours are indexed by CSkinButton::Frame, so their
// order must match that enum and no two may be equal. One test loads the skin's real art instead
// and checks its sizes, its mask frames and its 2x drawings.
const std::vector<QColor> kFrameColours = {QColor(10, 10, 200), QColor(200, 10, 10),
                                           QColor(10, 200, 10), QColor(120, 120, 120)};

class ButtonTest : public testing::Test {
  protected:
    // Sends the enter event straight to the widget, so the result does not depend on where a real
    // pointer is. The point (5, 5) lies inside the 20 x 20 buttons used here.
    static void Hover(QWidget& w) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&w, &enter);
    }
    // Grabs the widget as it is now and reads the middle pixel, (10, 10) for a 20 x 20 button.
    // With a strip of solid frames that one pixel identifies the frame.
    static QRgb Centre(CSkinButton& b) {
        return skintest::Shot(b).pixel(b.width() / 2, b.height() / 2);
    }
};

TEST_F(ButtonTest, FrameSizeFollowsTheMaskFlag) {
    const QImage strip = Solid({130, 27}, Qt::gray);
    CSkinButton masked(1, CSkinButton::Push), plain(2, CSkinButton::Push);
    masked.move(40, 50);
    // The last argument says whether a mask frame follows the four state frames, so the same 130
    // pixels divide differently: 130 / 5 = 26 with it, 130 / 4 = 32 without it, the 2 left over
    // being dropped.
    masked.SetStrip(strip, false, 0, true);
    plain.SetStrip(strip, false, 0, false);
    EXPECT_EQ(masked.FrameSize(), QSize(26, 27));
    EXPECT_EQ(masked.size(), QSize(26, 27));
    EXPECT_EQ(masked.pos(), QPoint(40, 50)) << "only the size changes";
    EXPECT_EQ(plain.FrameSize(), QSize(32, 27));
    EXPECT_EQ(plain.size(), QSize(32, 27));
}

// Runs a table of cases, each with a step that brings a new button into a state and the frame
// expected then. The combined cases fix the precedence: pressed wins over hovered, and disabled
// wins over hovered. A checked toggle shares the Pressed frame, having none of its own.
TEST_F(ButtonTest, EachStateDrawsItsFrame) {
    struct Case {
        const char* name;
        CSkinButton::Kind kind;
        std::function<void(CSkinButton&)> into;
        CSkinButton::Frame frame;
    } cases[] = {
        {"normal", CSkinButton::Push, [](CSkinButton&) {}, CSkinButton::Normal},
        {"hovered", CSkinButton::Push, [](CSkinButton& b) { Hover(b); }, CSkinButton::Hovered},
        {"pressed", CSkinButton::Push,
         [](CSkinButton& b) { QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5)); },
         CSkinButton::Pressed},
        {"hovered, then pressed", CSkinButton::Push,
         [](CSkinButton& b) {
             Hover(b);
             QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
         },
         CSkinButton::Pressed},
        {"disabled", CSkinButton::Push, [](CSkinButton& b) { b.setEnabled(false); },
         CSkinButton::Disabled},
        {"disabled while hovered", CSkinButton::Push,
         [](CSkinButton& b) {
             Hover(b);
             b.setEnabled(false);
         },
         CSkinButton::Disabled},
        {"checked toggle", CSkinButton::Toggle, [](CSkinButton& b) { b.SetCheck(1); },
         CSkinButton::Pressed},
        {"left again", CSkinButton::Push,
         [](CSkinButton& b) {
             // Entering first matters: a leave event sent to a button that was never hovered would
             // pass even if leaving did nothing.
             Hover(b);
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&b, &leave);
         },
         CSkinButton::Normal},
    };
    for (const Case& c : cases) {
        // A new button for each case keeps the hover or press of one from leaking into the next.
        CSkinButton button(100, c.kind);
        button.SetStrip(SolidStrip(kFrameColours, {20, 20}));
        button.show();
        c.into(button);
        EXPECT_EQ(button.CurrentFrame(), c.frame) << c.name;
        // Checks the pixel as well as CurrentFrame(), so a button that reports the right frame but
        // paints another still fails.
        EXPECT_EQ(Centre(button), Rgb(kFrameColours[c.frame])) << c.name;
    }
}

TEST_F(ButtonTest, TheMaskFrameShowsTheBackgroundWhereItIsWhite) {
    QWidget parent;
    parent.resize(40, 40);
    // Without this the parent would not fill itself from its palette, and there would be no yellow
    // to find behind the button.
    parent.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::yellow);
    parent.setPalette(palette);
    QImage mask = Solid({20, 20}, Qt::black);
    // The left half of the mask (x 0 to 9) stays black and the right half (x 10 to 19) turns
    // white. The probes at x = 5 and x = 15 below fall one in each half: the first must show the
    // Normal frame, the second the parent.
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x) mask.setPixelColor(x, y, Qt::white);
    CSkinButton button(7, CSkinButton::Push, &parent);
    button.SetStrip(SolidStrip(kFrameColours, {20, 20}, mask), false, 0, true);
    EXPECT_TRUE(button.IsMasked());
    const QImage shot = skintest::Shot(parent);
    EXPECT_EQ(shot.pixel(5, 10), Rgb(kFrameColours[0]));
    EXPECT_EQ(shot.pixel(15, 10), Rgb(Qt::yellow));
}

TEST_F(ButtonTest, ClicksAndTheSpaceBarSetTheCheckByKind) {
    CSkinButton toggle(1, CSkinButton::Toggle), push(2, CSkinButton::Push);
    for (CSkinButton* b : {&toggle, &push}) {
        b->SetStrip(SolidStrip(kFrameColours, {20, 20}));
        b->show();
    }
    // The toggle's check is followed through one sequence, 0 to 1 by the click and back to 0 by
    // the space bar, so the order of these steps matters to the values expected.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(toggle.GetCheck(), 1);
    QTest::keyClick(&toggle, Qt::Key_Space);
    EXPECT_EQ(toggle.GetCheck(), 0);
    // A release away from the button is no click.
    QTest::mousePress(&toggle, Qt::LeftButton, {}, QPoint(5, 5));
    // The point (50, 50) is outside the 20 x 20 button, so the press is abandoned and the check
    // stays 0.
    QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(toggle.GetCheck(), 0);

    // A push button holds no check: neither SetCheck(1) nor a click may leave one behind.
    push.SetCheck(1);
    EXPECT_EQ(push.GetCheck(), 0);
    QTest::mouseClick(&push, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(push.GetCheck(), 0);
}

TEST_F(ButtonTest, CheckingARadioButtonClearsTheOthersOfItsGroup) {
    QWidget dialog;
    std::vector<CSkinButton*> group;
    for (int i = 0; i < 3; ++i) {
        // The dialog owns the buttons as their parent and deletes them; the vector only holds
        // pointers to them.
        group.push_back(new CSkinButton(10 + i, CSkinButton::Radio, &dialog));
        group.back()->SetStrip(SolidStrip(kFrameColours, {20, 20}));
        group.back()->move(30 * i, 0);
    }
    auto* other = new CSkinButton(20, CSkinButton::Radio, &dialog);
    // The three buttons above stay in the default group, so this one must keep its check when
    // theirs moves, although it has the same parent.
    other->SetRadioGroup(1);
    auto* push = new CSkinButton(21, CSkinButton::Push, &dialog);
    dialog.show();

    group[0]->SetCheck(1);
    group[2]->SetCheck(1);
    other->SetCheck(1);
    // The last check wins, also when several come before the window handles any events.
    QApplication::processEvents();
    EXPECT_EQ(group[0]->GetCheck(), 0);
    EXPECT_EQ(group[1]->GetCheck(), 0);
    EXPECT_EQ(group[2]->GetCheck(), 1);
    EXPECT_EQ(other->GetCheck(), 1) << "another group";
    EXPECT_EQ(push->GetCheck(), 0);

    // A click on a checked radio button keeps it checked; one on another moves the check.
    QTest::mouseClick(group[2], Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(group[1], Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(group[1]->GetCheck(), 1);
    EXPECT_EQ(group[2]->GetCheck(), 0);
    // A checked radio button draws the Pressed frame, and the one that lost its check must go back
    // to Normal in its pixels too, not just in GetCheck().
    EXPECT_EQ(Centre(*group[1]), Rgb(kFrameColours[CSkinButton::Pressed]));
    EXPECT_EQ(Centre(*group[2]), Rgb(kFrameColours[CSkinButton::Normal]));
}

TEST_F(ButtonTest, TooltipsKeepTheirTextUntilANonEmptyOne) {
    CSkinButton button(32776);
    button.SetTooltipText(QStringLiteral("Открыть"));
    // An empty text is ignored rather than clearing the tooltip, so the first text must still be
    // there.
    button.SetTooltipText(QString());
    EXPECT_EQ(button.toolTip(), QStringLiteral("Открыть"));
    button.SetTooltipText(QStringLiteral("Фото"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Фото"));
}

TEST_F(ButtonTest, TheSkinHasEveryStripAtItsSize) {
    using namespace skin;
    struct Case {
        int number;
        QSize frame;
    } cases[] = {
        {kPlay, {26, 27}},          {kReversePlay, {26, 27}},    {kPause, {26, 27}},
        {kRewind, {26, 27}},        {kFastForward, {26, 27}},    {kNextFrame, {26, 27}},
        {kPreviousFrame, {26, 27}}, {kOneCamera, {26, 27}},      {kFourCameras, {26, 27}},
        {kNineCameras, {26, 27}},   {kSixteenCameras, {26, 27}}, {kSound, {26, 27}},
        {kDvrStop, {26, 27}},       {kDvrRecord, {26, 27}},      {kDvrMenu, {26, 27}},
        {kDvrUp, {26, 27}},         {kDvrDown, {26, 27}},        {kDvrSelect, {26, 27}},
        {kDvrSequence, {26, 27}},   {kOpen, {34, 27}},           {kSnapshot, {34, 27}},
        {kConnect, {34, 27}},       {kDisconnect, {34, 27}},     {kMinimize, {22, 22}},
        {kClose, {22, 22}},         {kPlayerMode, {22, 22}},     {kClientMode, {22, 22}},
        {kAviStart, {48, 22}},      {kAviStop, {48, 22}},        {kWindowIcon, {16, 16}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The channel numbers are consecutive from kDvrChannel1 for four strips and from kDvrChannel5
    // for five; the two runs are added separately, so nothing is assumed about the numbers between
    // them.
    for (int i = 0; i < 4; ++i) all.push_back({kDvrChannel1 + i, {26, 27}});
    for (int i = 0; i < 5; ++i) all.push_back({kDvrChannel5 + i, {26, 27}});
    for (const Case& c : all) {
        CSkinButton button(c.number);
        // An assertion that ends the test, because the probes below read pixels from the same
        // strip and mean nothing if it did not load.
        ASSERT_TRUE(button.SetBitmap(c.number, 0, false, 0, true)) << c.number;
        EXPECT_EQ(button.FrameSize(), c.frame) << c.number;
        // The mask frame is black in the middle (the button) and white in a corner (skin).
        const QImage strip = LoadSkinImage(c.number);
        // The mask is the fifth frame. For a 26 x 27 frame it starts at x = 104, so the middle
        // probe is at (117, 13) and the corner one at (104, 0).
        const int maskX = 4 * c.frame.width();
        EXPECT_EQ(qGray(strip.pixel(maskX + c.frame.width() / 2, c.frame.height() / 2)), 0)
            << c.number;
        EXPECT_EQ(qGray(strip.pixel(maskX, 0)), 255) << c.number;
    }
    CSkinButton missing(1);
    // A number without art must be reported as a failure, which callers can test for.
    EXPECT_FALSE(missing.SetBitmap(9999));

    // Each of them drawn at 2x too, with twice the pixels of the 1x strip: what a screen of
    // device pixel ratio 2 is given.
    for (const Case& c : all) {
        const QImage one = LoadSkinImage(c.number, 1.0);
        const QImage two = LoadSkinImage(c.number, 2.0);
        EXPECT_EQ(two.size(), one.size() * 2) << c.number;
        EXPECT_EQ(two.devicePixelRatio(), 2.0) << c.number;
        EXPECT_EQ(one.devicePixelRatio(), 1.0) << c.number;
        // A ratio between 1 and 2 gets the 2x drawing: at 1.25 a 130 x 27 strip is loaded as 260 x
        // 54.
        EXPECT_EQ(LoadSkinImage(c.number, 1.25).size(), two.size()) << c.number;
    }
    // Art without a 2x drawing is the 1x one at any ratio.
    EXPECT_EQ(LoadSkinImage(kBackground, 2.0).size(), LoadSkinImage(kBackground).size());
    // The status sprite is no button strip and so is not in the table above, but it has a 2x
    // drawing as well.
    EXPECT_EQ(LoadSkinImage(kStatusSprite, 2.0).size(), LoadSkinImage(kStatusSprite).size() * 2);
}

// A 2x strip makes a button of the 1x frame's size that paints every one of its pixels: a
// HiDPI screen shows the fine art, not the 1x art doubled.
TEST_F(ButtonTest, AStripOfRatioTwoPaintsAtTheOneTimesSizeWithAllItsPixels) {
    const QSize pixels(20, 10);
    // Five frames of 20 x 10 pixels make 100 x 10. At ratio 2 each covers 10 x 5 units, which is
    // the size the button must take.
    QImage strip(pixels.width() * 5, pixels.height(), QImage::Format_ARGB32);
    strip.fill(Qt::white);  // the mask: white everywhere but the button's frames below
    for (int f = 0; f < 4; ++f)
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                strip.setPixel(f * pixels.width() + x, y, (x % 2) ? 0xFFFFFFFF : 0xFF000000);
    // An all-black mask makes the whole frame part of the button, so no column is left to the
    // background.
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            strip.setPixel(4 * pixels.width() + x, y, 0xFF000000);
    strip.setDevicePixelRatio(2.0);
    CSkinButton button(1);
    button.SetStrip(strip, false, 0, true);
    EXPECT_EQ(button.FrameSize(), QSize(10, 5));
    EXPECT_EQ(button.size(), QSize(10, 5));

    QImage shown(pixels, QImage::Format_ARGB32);
    shown.setDevicePixelRatio(2.0);
    // Red has a qGray of 87, neither the 0 nor the 255 expected below, so a pixel the button
    // failed to paint cannot pass.
    shown.fill(Qt::red);
    button.render(&shown);
    // Columns alternate as in the art; doubled 1x art would give pairs.
    for (int x = 0; x < pixels.width(); ++x)
        EXPECT_EQ(qGray(shown.pixel(x, 4)), x % 2 ? 255 : 0) << x;
}

}  // namespace
}  // namespace quorvan
