// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar's sprite pieces by network state and play state, as blits and as drawn.

#include "app/skin/status_panel.h"

#include <gtest/gtest.h>

#include "app/skin/skin_resources.h"
#include "skin_test_support.h"

namespace quorvan {
namespace {

using skintest::Rgb;

using StatusPanelTest = testing::Test;

// Checks the status panel on two levels: the list of blits worked out from mode, network state and
// play state, and the pixels a panel really draws. The blit tests need no widget and compare
// source rectangles and target points. The drawing tests give a panel a sprite, set its state,
// take a shot and compare it with the sprite's own pixels at the same offsets, so both levels rest
// on the same rows and columns. The last test swaps in a made-up sprite to follow colours through
// the map.
TEST_F(StatusPanelTest, ClientRowsByNetState) {
    struct Case {
        int state, stripRow, lampRow;
    } cases[] = {
        {0, 0, 0},  {1, 16, 0}, {2, 32, 0}, {3, 48, 16},
        {4, 64, 0}, {5, 80, 0}, {6, 80, 0}};  // the relay's passing state shows the row of 5
    for (const Case& c : cases) {
        const std::vector<SpriteBlit> blits = StatusPanelBlits(CStatusPanel::Client, c.state, 0);
        ASSERT_EQ(blits.size(), 6u) << c.state;
        EXPECT_EQ(blits[0].source, QRect(16, c.stripRow, 102, 16)) << c.state;
        EXPECT_EQ(blits[0].target, QPoint(0, 0));
        // Four lamps, 24 apart in sprite and panel alike: lamp 3 is read at x 200 and lands at
        // 184, ending at 208.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(blits[1 + i].source, QRect(128 + 24 * i, c.lampRow, 24, 16)) << c.state;
            EXPECT_EQ(blits[1 + i].target, QPoint(112 + 24 * i, 0));
        }
        EXPECT_EQ(blits[5].source, QRect(356, c.lampRow, 21, 16)) << c.state;
        EXPECT_EQ(blits[5].target, QPoint(340, 0));
    }
}

TEST_F(StatusPanelTest, PlayerIconByPlayState) {
    // Indexed by play state. Several states share an icon row: 2 and 4 both use row 16, 3 and 5
    // both use row 32.
    const int rows[] = {64, 64, 16, 32, 16, 32, 48, 80, 0, 0};
    for (int state = 0; state < 10; ++state) {
        const std::vector<SpriteBlit> blits = StatusPanelBlits(CStatusPanel::Player, 0, state);
        ASSERT_EQ(blits.size(), 1u);
        EXPECT_EQ(blits[0].source, QRect(0, rows[state], 16, 16)) << state;
        EXPECT_EQ(blits[0].target, QPoint(4, 0));
    }
    // A mode that is neither Client nor Player yields an empty list.
    EXPECT_EQ(StatusPanelBlits(-1, 0, 0).size(), 0u);
}

TEST_F(StatusPanelTest, DrawsTheSpritePiecesOfTheState) {
    CStatusPanel panel;
    // One row taller than the 16-pixel pieces, so row 16 shows only the fill.
    panel.resize(529, 17);
    ASSERT_TRUE(panel.SetSprite(skin::kStatusSprite));
    EXPECT_EQ(panel.GetMode(), CStatusPanel::Client);
    const QImage& sprite = panel.Sprite();
    struct Case {
        int state, stripRow, lampRow;
    } cases[] = {{5, 80, 0}, {3, 48, 16}, {6, 80, 0}};
    for (const Case& c : cases) {
        // The same panel takes the states in turn, so each call must replace what the state before
        // it drew.
        panel.SetState(c.state);
        const QImage shot = skintest::Shot(panel);
        // Mismatches are counted and reported once per state. Columns 208 to 339 are left out, as
        // no blit covers them.
        int differing = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 102; ++x)
                differing +=
                    shot.pixel(x, y) != (sprite.pixel(16 + x, c.stripRow + y) | 0xFF000000u);
            // Lamps 1-4 and the fifth: each 16 pixels left of its place in the sprite.
            for (int x = 112; x < 361; ++x)
                if (x < 208 || x >= 340)
                    differing +=
                        shot.pixel(x, y) != (sprite.pixel(x + 16, c.lampRow + y) | 0xFF000000u);
        }
        EXPECT_EQ(differing, 0) << c.state;
        EXPECT_EQ(shot.pixel(500, 16), Rgb(Qt::black)) << "filled with what black maps to";
    }
}

TEST_F(StatusPanelTest, PlayerModeDrawsTheIconAndBothTexts) {
    CStatusPanel panel;
    panel.resize(529, 17);
    ASSERT_TRUE(panel.SetSprite(skin::kStatusSprite));
    panel.SetMode(CStatusPanel::Player);
    // Play state 6 selects icon row 48, the row the final loop reads from the sprite.
    panel.SetPlayState(6);
    panel.SetTexts(QStringLiteral("Пауза"), QStringLiteral("2026/12/18 10:00:00"));
    EXPECT_EQ(panel.Text1(), QStringLiteral("Пауза"));
    const QImage shot = skintest::Shot(panel);
    // Counts clearly green pixels in columns from up to, but not including, to; the loose limits
    // also accept partly blended glyph edges.
    auto greenIn = [&](int from, int to) {
        int n = 0;
        for (int y = 0; y < 17; ++y)
            for (int x = from; x < to; ++x) {
                const QRgb p = shot.pixel(x, y);
                n += qGreen(p) > 150 && qRed(p) < 80 && qBlue(p) < 80;
            }
        return n;
    };
    EXPECT_GT(greenIn(32, 232), 20) << "text 1";
    EXPECT_GT(greenIn(252, 529), 20) << "text 2";
    EXPECT_EQ(greenIn(0, 32), 0) << "the icon is not text";
    const QImage& sprite = panel.Sprite();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(shot.pixel(4 + x, y), sprite.pixel(x, 48 + y) | 0xFF000000u) << x << "," << y;
}

TEST_F(StatusPanelTest, TheColourMapRecoloursTheSpriteAndTheFill) {
    CStatusPanel panel;
    panel.resize(400, 17);
    const QRgb light = qRgb(0x3F, 0xB5, 0xFF), dark = qRgb(0x17, 0x40, 0x67);
    // Large enough for every client piece: the last lamp ends at x 377 and the lowest strip row at
    // y 96.
    QImage sprite = skintest::Solid({380, 96}, Qt::black);
    // Marks only the top line of the strips for states 3 and 0, so y 0 of the panel shows a mapped
    // line and y 5 mapped black.
    for (int x = 0; x < 380; ++x) {
        sprite.setPixel(x, 48, light);
        sprite.setPixel(x, 0, dark);
    }
    panel.SetColourMap(
        {{{light, qRgb(255, 0, 0)}, {dark, qRgb(0, 0, 255)}, {qRgb(0, 0, 0), qRgb(9, 9, 9)}}});
    panel.SetSpriteImage(sprite);
    panel.SetState(3);
    const QImage shot = skintest::Shot(panel);
    EXPECT_EQ(shot.pixel(50, 0), qRgb(255, 0, 0)) << "strip row 48, light";
    EXPECT_EQ(shot.pixel(50, 5), qRgb(9, 9, 9)) << "black of the sprite";
    EXPECT_EQ(shot.pixel(395, 16), qRgb(9, 9, 9)) << "fill";
    panel.SetState(0);
    EXPECT_EQ(skintest::Shot(panel).pixel(50, 0), qRgb(0, 0, 255)) << "strip row 0, dark";
}

}  // namespace
}  // namespace quorvan
