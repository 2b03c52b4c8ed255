// SPDX-License-Identifier: GPL-3.0-or-later
// The channel labels redrawn by the window after the playing has stopped: the worker laid
// them out while it played, and the window draws the same texts again once it has ended
// (closing the recording, or leaving player mode and coming back).

#include <QAction>
#include <QImage>
#include <QMenu>
#include <cstdlib>
#include <filesystem>

#include "app/widgets/commands.h"
#include "app/widgets/main_menus.h"
#include "app_test_support.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

constexpr int kDemoChannels = 4;

struct Ending {
    const char* name;
    std::function<void(TestWindow&)> run;
};

std::string EndingName(const testing::TestParamInfo<Ending>& info) {
    return info.param.name;
}

class LabelRedraw : public ::testing::TestWithParam<Ending> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        ASSERT_TRUE(SaveSettingsFile(DefaultSettings(), folder / "viewer.INI", nullptr));
        window = std::make_unique<TestWindow>(NoArguments(), folder / "viewer.INI");
    }
    CVideoWnd& Video() { return window->VideoWindow(); }
    bool EveryChannelPresented() {
        for (int i = 0; i < kDemoChannels; ++i)
            if (!Video().HasPicture(i)) return false;
        return true;
    }
    // Pixels near the label's text colour in the strip at the top of every cell.
    bool EveryCellLabelled() {
        const QImage shown = Video().Grab();
        const QColor text = ColourFromRef(Video().TextColour());
        for (int i = 0; i < kDemoChannels; ++i) {
            const CellRect cell = Video().CellRectOf(i);
            int n = 0;
            for (int y = cell.top; y < cell.top + 20; ++y)
                for (int x = cell.left; x < cell.left + 60; ++x) {
                    const QColor c = shown.pixelColor(x, y);
                    n += std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) +
                             std::abs(c.blue() - text.blue()) <
                         60;
                }
            if (n < 20) return false;
        }
        return true;
    }
    void Run(int id) {
        for (QAction* action : CommandActions(window->PopupMenu(kModePlayer)))
            if (CommandOf(action) == id) return action->trigger();
        ADD_FAILURE() << "no command " << id;
    }

    fixtures::TempFolder folder;
    std::unique_ptr<TestWindow> window;
};

// The labels without their time are laid out by the worker (the time switched off while it
// plays), then drawn by the window once the worker has ended.
TEST_P(LabelRedraw, LabelsOfTheEndedWorkerAreDrawnAgain) {
    window->OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(WaitFor([&] { return EveryChannelPresented(); }));
    Run(control::kShowTime);
    ASSERT_EQ(window->Engine().ShowTime(), 0);
    Run(control::kFastForward);  // the next second sooner
    // A picture of a later second in every channel: each was presented, its label laid out,
    // after the time went off.
    FrameTime atSwitch[kDemoChannels];
    for (int i = 0; i < kDemoChannels; ++i) atSwitch[i] = Video().PictureTime(i);
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < kDemoChannels; ++i)
            if (Video().PictureTime(i) == atSwitch[i]) return false;
        return true;
    }));
    GetParam().run(*window);
    EXPECT_FALSE(window->Engine().HasThread());
    EXPECT_FALSE(Video().HasPicture(0));
    EXPECT_EQ(Video().GetLayout().cells, kDemoChannels);
    EXPECT_TRUE(EveryCellLabelled());
}

const Ending kEndings[] = {
    {"CloseRecording", [](TestWindow& w) { w.CloseRecording(); }},
    {"ClientModeAndBack",
     [](TestWindow& w) {
         w.ToClientMode();
         w.ToPlayerMode();
     }},
};
INSTANTIATE_TEST_SUITE_P(Endings, LabelRedraw, testing::ValuesIn(kEndings), EndingName);

}  // namespace
}  // namespace quorvan
