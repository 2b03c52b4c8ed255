// SPDX-License-Identifier: GPL-3.0-or-later
// Labels across threads: the engine's worker draws the labels with every picture, and the
// GUI thread draws them again (a clear, a new layout, a mode change) after the worker has
// ended. A layout holds the font engines of the thread that made it, and those lose their
// font files when that thread ends: each thread must draw layouts of its own.

#include <gtest/gtest.h>

#include <QImage>
#include <thread>

#include "present/video_wnd.h"
#include "present_test_support.h"

namespace quorvan {
namespace {

using test::ColourDistance;
using test::PixelAt;
using test::UniformPicture;

constexpr int kCells = 4;

// Pixels of the label's text colour in the top strip of every cell, where the label goes.
bool EveryCellLabelled(const QImage& shown, const CVideoWnd& wnd) {
    for (int i = 0; i < kCells; ++i) {
        const CellRect cell = wnd.CellRectOf(i);
        int text = 0;
        for (int y = cell.top; y < cell.top + 20; ++y)
            for (int x = cell.left; x < cell.left + 60; ++x)
                if (ColourDistance(PixelAt(shown, x, y), QColor(255, 255, 128)) <= 40) ++text;
        if (text < 20) return false;
    }
    return true;
}

TEST(LabelThreads, LabelsOfAnEndedThreadAreDrawnAgainByAnother) {
    struct Case {
        const char* what;
        bool accelerated;
        bool laterThread;  // redrawn by a thread started after the first ended, not by this one
    };
    const Case cases[] = {
        {"plain, this thread", false, false},
        {"accelerated, this thread", true, false},
        {"plain, a later thread", false, true},
        {"accelerated, a later thread", true, true},
    };
    const auto grey = UniformPicture(640, 224, {128, 128, 128});
    const FrameTime time = test::Time(2010, 3, 15, 16, 23, 28);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMessageSink sink;
        CVideoWnd wnd(&sink);
        wnd.SetSurfaceFormatOverride(Rgb32);
        wnd.UseDirectDraw(c.accelerated);
        wnd.SetChannelCount(kCells);
        ASSERT_EQ(wnd.Create(640, 480), 1);
        ASSERT_EQ(wnd.SetLayout(kCells, 0), 1);
        wnd.ShowLabels(true);
        // Every label laid out by a worker that then ends.
        QImage drawnThere;
        std::thread([&] {
            for (int i = 0; i < kCells; ++i) wnd.Present(i, time, grey.data(), 640, 224);
            drawnThere = wnd.Grab();
        }).join();
        ASSERT_TRUE(EveryCellLabelled(drawnThere, wnd));
        // The same texts drawn again elsewhere, as the pictures and their times are kept.
        int redrawn = 0;
        if (c.laterThread)
            std::thread([&] { redrawn = wnd.RedrawAll(); }).join();
        else
            redrawn = wnd.RedrawAll();
        ASSERT_EQ(redrawn, 1);
        EXPECT_TRUE(wnd.Grab() == drawnThere);
    }
}

}  // namespace
}  // namespace quorvan
