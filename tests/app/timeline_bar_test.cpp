// SPDX-License-Identifier: GPL-3.0-or-later
// The timeline over the position bar: sampled in the background when a recording opens, its
// gap greyed out, the time under the pointer as the bar's tooltip, the clip marks drawn
// where they are, and a map of a recording closed or replaced meanwhile dropped. Ends with a
// picture of the window for people to look at.

#include "app/widgets/timeline_bar.h"

#include <QHelpEvent>
#include <QToolTip>
#include <filesystem>
#include <fstream>

#include "app/skin/skin_slider.h"
#include "app/widgets/commands.h"
#include "app_test_support.h"
#include "media/block_format.h"
#include "media/block_probe.h"
#include "media/record_reader.h"
#include "present/labels.h"

namespace quorvan {
namespace {

using namespace apptest;
namespace fs = std::filesystem;

// The demo's blocks [kGapFirst, kGapEnd) zeroed: they fail their check, as unused blocks do.
constexpr uint64_t kGapFirst = 700;
constexpr uint64_t kGapEnd = 1000;

void WriteDemoWithGap(const fs::path& path) {
    fs::copy_file(DemoPath(), path);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<char> zeros((kGapEnd - kGapFirst) * kBlockSize, 0);
    file.seekp(std::streamoff(kGapFirst * kBlockSize));
    file.write(zeros.data(), std::streamsize(zeros.size()));
}

// The row of the marks' pennants, below the bar.
constexpr int kPennantRow = 10 + CTimelineBar::kRowsBelow - 1;

bool IsGrey(QRgb c) {
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return std::abs(r - g) < 12 && std::abs(g - b) < 20 && r > 60 && r < 130;
}

bool IsAmber(QRgb c) {
    return qRed(c) > 180 && qGreen(c) > 110 && qGreen(c) < 210 && qBlue(c) < 120;
}

class TimelineBar : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(DemoPath())) << "the demo recording is built with the tests";
        WriteDemoWithGap(gapPath);
    }
    CTimelineBar& Bar() { return *window.TimelineBar(); }
    // Opens the recording with the gap, paused, once its timeline has come.
    void OpenPaused(const fs::path& path) {
        window.OpenRecording(QString::fromStdString(path.string()), 0);
        ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 2; }));
        window.OnCommand(control::kPause);
        ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 6; }));
        ASSERT_TRUE(WaitFor([&] { return Bar().HasTimeline(); }));
    }
    // Seeks while paused and waits until the bar shows the block.
    void SeekToBlock(uint64_t block) {
        window.Engine().Seek(block * kBlockSize);
        ASSERT_TRUE(WaitFor([&] {
            return window.Engine().Position() / kBlockSize >= block &&
                   window.PositionBar()->GetPos() == int(window.Engine().Position() / kBlockSize);
        }));
    }
    // The window's pixel over a block of the bar, at a row of the bar (negative: above it).
    QRgb BarPixel(const QImage& shot, uint64_t block, int row) {
        const QPoint bar = window.PositionBar()->pos();
        return shot.pixel(bar.x() + Bar().PixelOfBlock(block), bar.y() + row);
    }
    // The header time of a block of the recording, as the window writes times.
    QString HeaderTime(const fs::path& path, uint64_t block) {
        std::string reason;
        auto file = OpenRecordingFile(path.string(), false, &reason);
        BlockProbe probe(*file, BlockLayout{window.Engine().ConfiguredVideoFormat(), false});
        ProbedBlock probed;
        EXPECT_TRUE(probe.Read(block, &probed));
        return QString::fromStdString(FormatLabelTime(probed.time, window.Engine().TimeFormat()));
    }
    QString TooltipAt(uint64_t block) {
        CSkinSlider* bar = window.PositionBar();
        const QPoint at(Bar().PixelOfBlock(block), bar->height() / 2);
        QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
        QApplication::sendEvent(bar, &help);
        return QToolTip::text();
    }

    fixtures::TempFolder folder;
    fs::path gapPath = folder / "gap.zrf";
    TestWindow window{NoArguments(), folder / "viewer.INI"};
};

TEST_F(TimelineBar, TheSampledGapReachesTheBarAndIsGreyedOut) {
    OpenPaused(gapPath);
    const Timeline& timeline = *Bar().CurrentTimeline();
    // Fewer blocks than samples: every block is sampled, and the gap is exact.
    ASSERT_EQ(timeline.stretches.size(), 3u);
    EXPECT_TRUE(timeline.stretches[0].recorded);
    EXPECT_FALSE(timeline.stretches[1].recorded);
    EXPECT_EQ(timeline.stretches[1].firstBlock, kGapFirst);
    EXPECT_EQ(timeline.stretches[1].endBlock, kGapEnd);
    EXPECT_TRUE(timeline.stretches[2].recorded);

    SeekToBlock(100);  // the thumb away from the places looked at
    const QImage shot = window.grab().toImage();
    const int groove = 4;  // a row of the track's dark groove
    for (uint64_t block : {kGapFirst + 5, (kGapFirst + kGapEnd) / 2, kGapEnd - 5})
        EXPECT_TRUE(IsGrey(BarPixel(shot, block, groove)))
            << block << ": " << std::hex << BarPixel(shot, block, groove);
    for (uint64_t block : {uint64_t(400), uint64_t(1400)})
        EXPECT_FALSE(IsGrey(BarPixel(shot, block, groove)))
            << block << ": " << std::hex << BarPixel(shot, block, groove);
    // The scale marks the demo's minute every few seconds, and nothing inside the gap.
    const auto ticks = Bar().DrawnTicks();
    ASSERT_GE(ticks.size(), 3u);
    for (const auto& tick : ticks) {
        EXPECT_TRUE(tick.label.startsWith("10:00:") || tick.label == "10:01:00")
            << tick.label.toStdString();
        EXPECT_FALSE(tick.x > Bar().PixelOfBlock(kGapFirst) && tick.x < Bar().PixelOfBlock(kGapEnd))
            << tick.x;
    }
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i].x - ticks[i - 1].x, 40);
    EXPECT_TRUE(window.messages.isEmpty()) << window.messages.join("; ").toStdString();
}

TEST_F(TimelineBar, HoverShowsTheTimeUnderThePointerOrThatNothingIsRecorded) {
    OpenPaused(gapPath);
    struct Case {
        uint64_t block;
        bool recorded;
    };
    const Case cases[] = {{30, true},   {650, true},  {kGapFirst + 20, false},
                          {900, false}, {1200, true}, {1800, true}};
    for (const Case& c : cases) {
        // A pixel's column spans a few blocks: the time is that of the block under it.
        const int x = Bar().PixelOfBlock(c.block);
        const uint64_t under = uint64_t(window.PositionBar()->Geometry().PosOfPixel(x));
        EXPECT_NEAR(double(under), double(c.block), 4.0);
        const QString want = c.recorded ? HeaderTime(gapPath, under) : QString("Нет записи");
        EXPECT_EQ(Bar().HoverText(x).toStdString(), want.toStdString()) << c.block;
        EXPECT_EQ(TooltipAt(c.block).toStdString(), want.toStdString()) << c.block;
    }
    // Without a timeline the bar's own tooltip, the current time, shows again.
    Bar().ClearTimeline();
    window.OnTimer(kTimerStatus);
    const QString now = window.PositionBar()->toolTip();
    EXPECT_TRUE(now.startsWith("2026/")) << now.toStdString();
    EXPECT_EQ(TooltipAt(1200).toStdString(), now.toStdString());
    QToolTip::hideText();
}

TEST_F(TimelineBar, TheMarksAndTheSpanBetweenThemAreDrawnWhereTheyAre) {
    OpenPaused(gapPath);
    SeekToBlock(300);
    window.OnCommand(control::kMarkIn);
    SeekToBlock(550);
    window.OnCommand(control::kMarkOut);
    ASSERT_TRUE(window.Marks().In() && window.Marks().Out());
    const uint64_t in = *window.Marks().In() / kBlockSize;
    const uint64_t out = *window.Marks().Out() / kBlockSize + 1;  // the span ends after its block
    SeekToBlock(1500);                                            // the thumb off the marks
    const QImage shot = window.grab().toImage();
    for (uint64_t block : {in, out}) {
        EXPECT_TRUE(IsAmber(BarPixel(shot, block, 0))) << block;  // the pole
        EXPECT_TRUE(IsAmber(BarPixel(shot, block, 8))) << block;
        EXPECT_TRUE(IsAmber(BarPixel(shot, block, kPennantRow))) << block;
    }
    EXPECT_FALSE(IsAmber(BarPixel(shot, 150, 0)));
    // Clearing the marks takes them off the bar.
    window.OnCommand(control::kClearMarks);
    const QImage cleared = window.grab().toImage();
    // Between them the groove was tinted warmer; outside it was left alone.
    auto warmth = [](QRgb c) { return qRed(c) - qBlue(c); };
    const uint64_t middle = (in + out) / 2;
    EXPECT_GT(warmth(BarPixel(shot, middle, 4)), warmth(BarPixel(cleared, middle, 4)) + 30);
    EXPECT_EQ(BarPixel(shot, 150, 4), BarPixel(cleared, 150, 4));
    EXPECT_EQ(BarPixel(shot, out + 60, 4), BarPixel(cleared, out + 60, 4));
    EXPECT_FALSE(IsAmber(BarPixel(cleared, in, 0)));
    EXPECT_FALSE(IsAmber(BarPixel(cleared, in, kPennantRow)));
}

TEST_F(TimelineBar, AMapOfARecordingClosedOrReplacedMeanwhileIsDropped) {
    // Closed at once: nothing comes, however long the sampling would have taken.
    window.OpenRecording(QString::fromStdString(gapPath.string()), 0);
    window.CloseRecording();
    Pump(300);
    EXPECT_FALSE(Bar().HasTimeline());
    // Replaced at once: only the second recording's map (one stretch, no gap) arrives.
    window.OpenRecording(QString::fromStdString(gapPath.string()), 0);
    window.OpenRecording(QString::fromStdString(DemoPath()), 0);
    ASSERT_TRUE(WaitFor([&] { return Bar().HasTimeline(); }));
    Pump(300);
    EXPECT_EQ(Bar().CurrentTimeline()->stretches.size(), 1u);
    // Client mode hides the bar, and what is drawn over it with it.
    window.ToClientMode();
    EXPECT_FALSE(Bar().isVisibleTo(&window));
    window.ToPlayerMode();
    EXPECT_TRUE(Bar().isVisibleTo(&window));
    EXPECT_EQ(Bar().geometry().top(), window.PositionBar()->y() - CTimelineBar::kRowsAbove);
}

TEST_F(TimelineBar, ScreenshotWithAGapAndMarks) {
    window.show();
    window.OpenRecording(QString::fromStdString(gapPath.string()), 0);
    ASSERT_TRUE(WaitFor([&] {
        for (int c = 0; c < 4; ++c)
            if (!window.VideoWindow().HasPicture(c)) return false;
        return Bar().HasTimeline();
    }));
    window.OnCommand(control::kPause);
    ASSERT_TRUE(WaitFor([&] { return window.Engine().PlayState() == 6; }));
    SeekToBlock(250);
    window.OnCommand(control::kMarkIn);
    SeekToBlock(640);
    window.OnCommand(control::kMarkOut);
    SeekToBlock(1500);
    Pump(300);
    const QImage shot = window.Screenshot();
    const std::string file = (ArtifactsDir() / "main-window-timeline.png").string();
    ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG")) << file;
    EXPECT_TRUE(IsGrey(BarPixel(shot, (kGapFirst + kGapEnd) / 2, 4)));
}

}  // namespace
}  // namespace quorvan
