// SPDX-License-Identifier: GPL-3.0-or-later
// The engine driving the real video window through its display seam.

#include "engine/video_wnd_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/gui_app.h"
#include "engine/player_engine.h"
#include "engine/video_display_tap.h"

namespace quorvan {
namespace {

// Both tests that build a CVideoWnd call this first; the NullVideoDisplay test has no window and
// does without.
void App() {
    test::EnsureGuiApp();
}

TEST(VideoWndDisplay, ForwardsLayoutAndPicturesToTheWindow) {
    App();
    CVideoWnd window;
    VideoWndDisplay display(window);
    ASSERT_TRUE(display.Create(nullptr, {0, 0, 640, 480}));
    EXPECT_EQ(window.ClientWidth(), 640);
    EXPECT_EQ(window.ClientHeight(), 480);
    // The channel count is set before the layout because it bounds the cells: with 4 channels, 4
    // cells are taken and 16 refused.
    display.SetChannelCount(4);
    ASSERT_TRUE(display.SetLayout(4, 0));
    EXPECT_EQ(display.GetLayout(), (DisplayLayout{4, 0}));
    EXPECT_FALSE(display.SetLayout(16, 0)) << "more cells than channels is refused";

    // One and a half bytes a pixel, the size of a 4:2:0 picture: 143360 bytes of luma and 71680 of
    // chroma.
    std::vector<uint8_t> picture(640 * 224 * 3 / 2, 200);
    FrameTime time{2026, 1, 4, 15, 10, 0, 0, 0};
    display.Present(2, time, picture.data(), 640, 224);
    EXPECT_TRUE(window.HasPicture(2));
    EXPECT_EQ(window.PictureTime(2), time);
    EXPECT_FALSE(window.HasPicture(1));

    display.UseDirectDraw(true);
    EXPECT_TRUE(display.UsesDirectDraw());
    display.SetShowTime(false);
    EXPECT_FALSE(display.ShowTime());
}

// The session reads the window's mouse record through the display and clears what it sent.
TEST(VideoWndDisplay, TheMouseRecordIsTheWindowsMouseState) {
    App();
    CVideoWnd window;
    VideoWndDisplay display(window);
    ASSERT_TRUE(display.Create(nullptr, {0, 0, 640, 480}));
    MouseSource& mouse = display.MouseRecord();
    MouseAction action;
    EXPECT_EQ(mouse.ReadMouse(action), 0) << "nothing recorded yet";
    // Each recorded action sets the event the session sleeps on.
    Event* recorded = mouse.RecordedEvent();
    ASSERT_NE(recorded, nullptr);
    EXPECT_FALSE(recorded->IsSet());

    window.OnLeftButtonDown(100, 50);
    EXPECT_TRUE(recorded->IsSet());
    recorded->Reset();
    ASSERT_EQ(mouse.ReadMouse(action), 1);
    EXPECT_EQ(action, (MouseAction{1, 100, 50, 640, 480}));
    mouse.ClearMousePending();
    EXPECT_EQ(window.GetMouseState().pending, 0);
    EXPECT_EQ(mouse.ReadMouse(action), 0);
    EXPECT_EQ(action, (MouseAction{1, 100, 50, 640, 480})) << "the last action stays readable";

    // Waiting actions are read oldest first, each until it is consumed.
    window.OnMouseMove(320, 200, kMouseRightButton);
    EXPECT_TRUE(recorded->IsSet());
    ASSERT_EQ(mouse.ReadMouse(action), 1);
    EXPECT_EQ(action, (MouseAction{2, 320, 200, 640, 480}));
    window.OnRightDoubleClick(639, 479);
    ASSERT_EQ(mouse.ReadMouse(action), 1);
    EXPECT_EQ(action, (MouseAction{2, 320, 200, 640, 480}));
    mouse.ClearMousePending();
    ASSERT_EQ(mouse.ReadMouse(action), 1);
    EXPECT_EQ(action, (MouseAction{4, 639, 479, 640, 480}));

    // A display that taps the window's pictures hands out the same record.
    TappedVideoDisplay tapped(nullptr, std::make_unique<VideoWndDisplay>(window));
    EXPECT_EQ(tapped.MouseRecord().RecordedEvent(), recorded);
    EXPECT_EQ(tapped.MouseRecord().ReadMouse(action), 1);
    tapped.MouseRecord().ClearMousePending();
    EXPECT_EQ(window.GetMouseState().pending, 0);
}

// A click whose press and release come between two mouse commands reaches the DVR as both,
// in order; the moves around them are merged, each into the move before it.
TEST(VideoWndDisplay, AQuickClickKeepsItsPressAndRelease) {
    App();
    CVideoWnd window;
    VideoWndDisplay display(window);
    ASSERT_TRUE(display.Create(nullptr, {0, 0, 640, 480}));
    MouseSource& mouse = display.MouseRecord();
    window.OnMouseMove(10, 10, 0);
    window.OnMouseMove(90, 40, 0);
    window.OnLeftButtonDown(100, 50);
    window.OnMouseMove(101, 51, kMouseLeftButton);
    window.OnMouseMove(102, 52, kMouseLeftButton);
    window.OnLeftButtonUp(102, 52);
    window.OnMouseMove(200, 60, 0);
    const std::vector<MouseAction> want = {
        {0, 90, 40, 640, 480},  {1, 100, 50, 640, 480}, {1, 102, 52, 640, 480},
        {0, 102, 52, 640, 480}, {0, 200, 60, 640, 480},
    };
    std::vector<MouseAction> sent;
    MouseAction action;
    while (mouse.ReadMouse(action) && sent.size() < 20) {
        sent.push_back(action);
        mouse.ClearMousePending();
    }
    EXPECT_EQ(sent, want);
    EXPECT_EQ(window.GetMouseState().pending, 0);
}

TEST(NullVideoDisplay, KeepsAMouseRecordThatTestsSet) {
    NullVideoDisplay display;
    MouseSource& mouse = display.MouseRecord();
    // The nines show that a read returning 0 still overwrites the caller's action.
    MouseAction action{9, 9, 9, 9, 9};
    EXPECT_EQ(mouse.ReadMouse(action), 0);
    EXPECT_EQ(action, MouseAction{});
    display.SetMouseRecord({3, 12, 34, 320, 240}, true);
    ASSERT_EQ(mouse.ReadMouse(action), 1);
    EXPECT_EQ(action, (MouseAction{3, 12, 34, 320, 240}));
    mouse.ClearMousePending();
    EXPECT_EQ(mouse.ReadMouse(action), 0);
    EXPECT_EQ(action, (MouseAction{3, 12, 34, 320, 240}));
    // An action set as not pending can be read, but the result stays 0.
    display.SetMouseRecord({0, 1, 2, 3, 4}, false);
    EXPECT_EQ(mouse.ReadMouse(action), 0);
    EXPECT_EQ(action, (MouseAction{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace quorvan
