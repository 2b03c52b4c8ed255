// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the position bar shows of the recording's time: laid over the bar (and a few rows
// above and below it) without taking its mouse, it greys out the stretches that hold no
// recording, marks round times along the bar, and draws the clip marks with the span between
// them and the events an activity search found, a lane of the groove for each camera. Over the bar
// the tooltip tells the time under the pointer; without a timeline the bar's own tooltip (the
// current time) is left to show.

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/clip_marks.h"
#include "media/timeline.h"

namespace quorvan {

class CSkinSlider;

class CTimelineBar : public QWidget {
    Q_OBJECT
  public:
    // Rows drawn above and below the bar: the scale above it, the marks' pennants below.
    static constexpr int kRowsAbove = 5;
    static constexpr int kRowsBelow = 4;

    // Follows bar (place, size, shown or hidden) and draws marks, which it only reads.
    CTimelineBar(CSkinSlider* bar, const ClipMarks* marks, QWidget* parent);

    void SetTimeline(Timeline timeline);
    void ClearTimeline();
    bool HasTimeline() const { return m_timeline.has_value(); }
    const std::optional<Timeline>& CurrentTimeline() const { return m_timeline; }
    // The events of the last activity search, drawn from their start to their end (block
    // times from the timeline; the peak's own block without one).
    struct ActivitySpan {
        int channel = 0;
        int64_t start = 0, end = 0;  // field seconds
        uint64_t peakBlock = 0;
    };
    void SetActivity(std::vector<ActivitySpan> spans);
    const std::vector<ActivitySpan>& Activity() const { return m_activity; }
    // The strip as drawn: a camera's lane of the groove and the columns of each event.
    struct DrawnActivity {
        int channel = 0;
        int x0 = 0, x1 = 0;     // columns [x0, x1)
        int top = 0, rows = 0;  // in this widget's y
    };
    const std::vector<DrawnActivity>& DrawnActivityStrip() const;
    static QColor ActivityColour(int channel);

    // How a time is written in the tooltip (the window's label format).
    void SetTimeText(std::function<QString(const FrameTime&)> format) {
        m_timeText = std::move(format);
    }

    // The tooltip for a pointer at x of the bar: the time there, or that nothing is recorded.
    QString HoverText(int barX) const;
    // The pixel column, in the bar's and this widget's x, of the start of a block.
    int PixelOfBlock(uint64_t block) const;
    // The ticks of the scale as drawn: their columns and labels. Laid out once per map and
    // bar geometry, not on every repaint (the thumb moves the bar 25 times a second).
    struct DrawnTick {
        int x;
        QString label;
    };
    const std::vector<DrawnTick>& DrawnTicks() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FollowBar();
    void PaintGaps(QPainter& p) const;
    void PaintScale(QPainter& p) const;
    void PaintMarks(QPainter& p) const;
    void PaintActivity(QPainter& p) const;
    QFont ScaleFont() const;
    std::vector<DrawnTick> LayOutTicks() const;

    CSkinSlider* m_bar;
    const ClipMarks* m_marks;
    std::optional<Timeline> m_timeline;
    std::function<QString(const FrameTime&)> m_timeText;
    // The ticks laid out, and the bar's width and range (-1: none yet) they are for.
    mutable std::vector<DrawnTick> m_ticks;
    mutable int m_ticksWidth = -1;
    mutable int m_ticksMaximum = -1;
    std::vector<ActivitySpan> m_activity;
    // The strip laid out, for the width and range (-1: none yet) it is for.
    mutable std::vector<DrawnActivity> m_strip;
    mutable int m_stripWidth = -1;
    mutable int m_stripMaximum = -1;
};

}  // namespace quorvan
