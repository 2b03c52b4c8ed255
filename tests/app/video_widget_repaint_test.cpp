// SPDX-License-Identifier: GPL-3.0-or-later
// The video widget repaints what the window drew and nothing more: a picture presented on the
// engine's thread for one cell of four reaches the widget as a paint of that cell's region.

#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <thread>
#include <vector>

#include "app/widgets/video_widget.h"
#include "app_test_support.h"
#include "present/video_wnd.h"

namespace quorvan {
namespace {

using namespace apptest;

// Every paint event's region, in order.
class PaintLog final : public QObject {
  public:
    std::vector<QRegion> regions;
    QRegion All() const {
        QRegion all;
        for (const QRegion& r : regions) all += r;
        return all;
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// A 640 x 224 picture of one grey level (4:2:0).
std::vector<uint8_t> GreyPicture(uint8_t level) {
    std::vector<uint8_t> picture(640 * 224 * 3 / 2, 128);
    std::fill(picture.begin(), picture.begin() + 640 * 224, level);
    return picture;
}

QRect CellOf(CVideoWnd& wnd, int channel) {
    const CellRect c = wnd.CellRectOf(channel);
    return QRect(c.left, c.top, c.Width(), c.Height());
}

TEST(VideoWidgetRepaint, APictureForOneCellRepaintsThatCellOnly) {
    CVideoWnd wnd;
    CVideoWidget widget(wnd, nullptr);
    widget.resize(640, 448);
    wnd.SetChannelCount(4);
    ASSERT_EQ(wnd.Create(640, 448), 1);
    ASSERT_EQ(wnd.SetLayout(4, 0), 1);
    wnd.ShowLabels(true);
    PaintLog log;
    widget.installEventFilter(&log);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // The first paints show the whole window: the checks start once they have stopped.
    ASSERT_TRUE(WaitFor([&] { return !log.regions.empty(); }, 5000));
    for (size_t seen = 0; seen != log.regions.size();) {
        seen = log.regions.size();
        QTest::qWait(100);
    }

    for (int channel : {1, 3, 0, 2}) {
        SCOPED_TRACE(channel);
        log.regions.clear();
        const auto picture = GreyPicture(uint8_t(40 + 50 * channel));
        // Presented where the engine presents: on a thread of its own.
        int presented = 0;
        std::thread worker(
            [&] { presented = wnd.Present(channel, FrameTime{}, picture.data(), 640, 224); });
        worker.join();
        ASSERT_EQ(presented, 1);
        ASSERT_TRUE(WaitFor([&] { return !log.regions.empty(); }, 5000));
        QTest::qWait(50);  // any further paint it caused
        const QRegion painted = log.All();
        // The label's area has room for its outline, a few pixels past the cell's edge.
        constexpr int kLabelMargin = 4;
        const QRect cell = CellOf(wnd, channel);
        const QRect reach = cell.adjusted(-kLabelMargin, -kLabelMargin, kLabelMargin, kLabelMargin);
        EXPECT_EQ(painted.intersected(reach), painted) << "painted outside the cell";
        EXPECT_TRUE(painted.contains(cell));
        for (int other = 0; other < 4; ++other)
            if (other != channel) {
                const QRect inside =
                    CellOf(wnd, other)
                        .adjusted(kLabelMargin, kLabelMargin, -kLabelMargin, -kLabelMargin);
                EXPECT_FALSE(painted.intersects(inside)) << other;
            }
    }
    widget.removeEventFilter(&log);
}

}  // namespace
}  // namespace quorvan
