// The engine driving the real video window through its display seam.

#include "engine/video_wnd_display.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <vector>

#include "engine/player_engine.h"

namespace quorvan {
namespace {

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "quorvan_engine_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

TEST(VideoWndDisplay, ForwardsLayoutAndPicturesToTheWindow) {
    App();
    CVideoWnd window;
    VideoWndDisplay display(window);
    ASSERT_TRUE(display.Create(nullptr, {0, 0, 640, 480}));
    EXPECT_EQ(window.ClientWidth(), 640);
    EXPECT_EQ(window.ClientHeight(), 480);
    display.SetChannelCount(4);
    ASSERT_TRUE(display.SetLayout(4, 0));
    EXPECT_EQ(display.GetLayout(), (DisplayLayout{4, 0}));
    EXPECT_FALSE(display.SetLayout(16, 0)) << "more cells than channels is refused";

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

}  // namespace
}  // namespace quorvan
