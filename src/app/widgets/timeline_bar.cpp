// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline_bar.h"

#include <QDateTime>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "app/skin/skin_slider.h"
#include "app/widgets/frame_time_qt.h"
#include "app/widgets/timeline_scale.h"
#include "media/block_format.h"

namespace quorvan {
namespace {

// The groove of the skin's position track: its dark rows, between an outline row above and
// a light row below.
constexpr int kGrooveTop = 3;
constexpr int kGrooveRows = 4;
constexpr int kLabelGap = 28;  // free pixels between one label and the next tick
constexpr int kLabelPixels = 9;

const QColor kGapColour(86, 92, 102);
const QColor kTickColour(92, 102, 116);
const QColor kLabelColour(172, 182, 196);
const QColor kMarkColour(255, 179, 71);
// Mostly transparent, so gaps and activity lanes still show through the marked span.
const QColor kSpanColour(255, 179, 71, 72);
// The cameras' lanes: hues apart from the gaps' grey and the marks' amber.
const QColor kActivityColours[] = {{96, 214, 112}, {86, 178, 255},  {236, 104, 196},
                                   {232, 226, 92}, {164, 124, 255}, {64, 214, 200},
                                   {255, 110, 96}, {186, 236, 96}};

// The block a field second falls on inside the recorded stretch that holds `near` (the
// event's peak), interpolated between its samples; the stretch's ends outside them.
uint64_t BlockAtSeconds(const Timeline& timeline, int64_t seconds, uint64_t near) {
    // Stretches are searched as sorted and half-open, from firstBlock up to but not including
    // endBlock. The first one that ends after near is the only one that can hold it; if it does
    // not, or is a gap, near itself is returned.
    const auto& stretches = timeline.stretches;
    const auto it =
        std::upper_bound(stretches.begin(), stretches.end(), near,
                         [](uint64_t b, const TimelineStretch& s) { return b < s.endBlock; });
    if (it == stretches.end() || near < it->firstBlock || !it->recorded) return near;
    struct Point {
        uint64_t block;
        int64_t seconds;
    };
    // Only recorded samples of this one stretch are gathered, so the interpolation does not run
    // across a gap.
    std::vector<Point> points;
    auto sample =
        std::lower_bound(timeline.samples.begin(), timeline.samples.end(), it->firstBlock,
                         [](const TimelineSample& s, uint64_t block) { return s.block < block; });
    for (; sample != timeline.samples.end() && sample->block < it->endBlock; ++sample)
        if (sample->recorded) points.push_back({sample->block, WallSeconds(sample->time)});
    if (points.empty()) return near;
    // These two returns also make sure that the search below lands between two points, so next - 1
    // and *next both exist.
    if (seconds <= points.front().seconds) return it->firstBlock;
    if (seconds >= points.back().seconds) return it->endBlock;
    const auto next = std::upper_bound(points.begin(), points.end(), seconds,
                                       [](int64_t s, const Point& p) { return s < p.seconds; });
    const Point& a = *(next - 1);
    const Point& b = *next;
    if (b.seconds == a.seconds) return a.block;
    // Linear between the two samples: block 100 at second 1000 and block 200 at second 1010 put
    // second 1004 at 100 + 0.4 * 100 = 140.
    return a.block + uint64_t(double(seconds - a.seconds) / double(b.seconds - a.seconds) *
                              double(b.block - a.block));
}

}  // namespace

// Lies over the slider as a layer that takes no mouse: the slider keeps its own input, and the
// event filter picks up what the layer needs. Both pointers are kept and read again at each paint,
// so they must stay valid that long.
CTimelineBar::CTimelineBar(CSkinSlider* bar, const ClipMarks* marks, QWidget* parent)
    : QWidget(parent), m_bar(bar), m_marks(marks) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Moves over the bar keep a shown time up to date.
    m_bar->setMouseTracking(true);
    m_bar->installEventFilter(this);
    FollowBar();
}

void CTimelineBar::SetTimeline(Timeline timeline) {
    m_timeline = std::move(timeline);
    // No widget has width -1, so both layouts are worked out afresh at their next use. The strip
    // depends on the timeline too, through BlockAtSeconds.
    m_ticksWidth = -1;
    m_stripWidth = -1;
    update();
}

void CTimelineBar::ClearTimeline() {
    m_timeline.reset();
    m_ticksWidth = -1;
    m_stripWidth = -1;
    update();
}

void CTimelineBar::SetActivity(std::vector<ActivitySpan> spans) {
    m_activity = std::move(spans);
    // Ticks do not depend on the events, so their layout stays.
    m_stripWidth = -1;
    update();
}

QColor CTimelineBar::ActivityColour(int channel) {
    // Going through unsigned keeps the index in range for a negative channel too. The eight
    // colours repeat: channel 9 gets the colour of channel 1.
    return kActivityColours[unsigned(channel) % std::size(kActivityColours)];
}

const std::vector<CTimelineBar::DrawnActivity>& CTimelineBar::DrawnActivityStrip() const {
    // Width and maximum decide where a block lands in pixels, so a change of either makes the kept
    // strip stale.
    if (m_stripWidth == width() && m_stripMaximum == m_bar->Maximum()) return m_strip;
    // Noted before the early return below, so an empty result is kept as well.
    m_stripWidth = width();
    m_stripMaximum = m_bar->Maximum();
    m_strip.clear();
    if (m_activity.empty() || m_bar->Maximum() <= 0) return m_strip;
    // A lane per camera with events, the groove's rows shared out; more cameras than rows
    // share the rows, told apart by their colours.
    std::vector<int> cameras;
    for (const ActivitySpan& span : m_activity) cameras.push_back(span.channel);
    std::sort(cameras.begin(), cameras.end());
    cameras.erase(std::unique(cameras.begin(), cameras.end()), cameras.end());
    // Two cameras get 2 rows each, three get 1 row each. Five get four lanes, and the modulo below
    // puts the fifth back on the first lane. There is at least one event here, so lanes is not 0.
    const int lanes = std::min<int>(int(cameras.size()), kGrooveRows);
    const int rows = kGrooveRows / lanes;
    const int top = kRowsAbove + kGrooveTop + (kGrooveRows - rows * lanes) / 2;
    for (const ActivitySpan& span : m_activity) {
        const int lane =
            int(std::lower_bound(cameras.begin(), cameras.end(), span.channel) - cameras.begin()) %
            lanes;
        // Without a timeline an event is just its peak block. With one, min and max keep the peak
        // inside the span whatever the interpolation gives.
        uint64_t first = span.peakBlock, end = span.peakBlock + 1;
        if (m_timeline) {
            first = std::min(first, BlockAtSeconds(*m_timeline, span.start, span.peakBlock));
            // To the end of the event's last second.
            end = std::max(end, BlockAtSeconds(*m_timeline, span.end + 1, span.peakBlock));
        }
        const int x0 = PixelOfBlock(first);
        // An event is at least 2 pixels wide, however many blocks share a pixel.
        const int x1 = std::max(x0 + 2, PixelOfBlock(end));
        m_strip.push_back({span.channel, x0, x1, top + lane * rows, rows});
    }
    return m_strip;
}

void CTimelineBar::FollowBar() {
    const QRect r = m_bar->geometry();
    // The layer is as wide as the bar but starts kRowsAbove higher. So x is the same in both,
    // while a row of the bar is kRowsAbove further down here; the painting methods add that
    // offset.
    setGeometry(r.x(), r.y() - kRowsAbove, r.width(), r.height() + kRowsAbove + kRowsBelow);
    // isHidden tells whether the bar itself was hidden, so a bar whose window is not shown yet
    // does not hide the layer.
    setVisible(!m_bar->isHidden());
    raise();
}

int CTimelineBar::PixelOfBlock(uint64_t block) const {
    // A stretch's end lies one past its last block and may exceed the bar's maximum; it is pinned
    // to the last position. The limit also keeps the cast to int from overflowing.
    const uint64_t last = uint64_t(std::max(0, m_bar->Maximum()));
    return m_bar->Geometry().PixelOfPos(int(std::min(block, last)));
}

QString CTimelineBar::HoverText(int barX) const {
    if (!m_timeline) return m_bar->toolTip();
    // std::clamp needs its upper bound not below the lower one, which the inner max ensures for an
    // empty range.
    const int pos = std::clamp(m_bar->Geometry().PosOfPixel(barX), m_bar->Minimum(),
                               std::max(m_bar->Minimum(), m_bar->Maximum()));
    uint64_t block = uint64_t(std::max(0, pos));
    // With no blocks, blocks - 1 would wrap around to a huge number.
    if (m_timeline->blocks > 0) block = std::min(block, m_timeline->blocks - 1);
    const std::optional<int64_t> seconds = SecondsAtBlock(*m_timeline, block);
    // No time is known for the block, so the text says that there is no recording.
    if (!seconds) return tr("Нет записи");
    const FrameTime time = WallTime(*seconds);
    if (m_timeText) return m_timeText(time);
    // Read as UTC, so the computer's time zone does not shift the recorded time.
    return FullTimeText(QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC));
}

QFont CTimelineBar::ScaleFont() const {
    QFont f = font();
    // Set in pixels because the rows for the labels are fixed in pixels, whatever the screen's
    // resolution in points.
    f.setPixelSize(kLabelPixels);
    return f;
}

const std::vector<CTimelineBar::DrawnTick>& CTimelineBar::DrawnTicks() const {
    if (m_ticksWidth != width() || m_ticksMaximum != m_bar->Maximum()) {
        m_ticks = LayOutTicks();
        m_ticksWidth = width();
        m_ticksMaximum = m_bar->Maximum();
    }
    return m_ticks;
}

// Chooses one step for the whole bar from the average density of the recording, then drops the
// labels that collide where the real density differs.
std::vector<CTimelineBar::DrawnTick> CTimelineBar::LayOutTicks() const {
    std::vector<DrawnTick> drawn;
    if (!m_timeline || m_bar->Maximum() <= 0) return drawn;
    const RecordedExtent extent = RecordedExtentOf(*m_timeline);
    if (extent.seconds <= 0) return drawn;
    const QFontMetrics metrics(ScaleFont());
    const double pixelsPerBlock =
        double(PixelOfBlock(uint64_t(m_bar->Maximum())) - PixelOfBlock(0)) / m_bar->Maximum();
    // For example, 36000 blocks at 0.02 pixels each make 720 pixels; over 7200 seconds that is 0.1
    // pixel a second. A step of 600 seconds then has 60 pixels, enough for a label of 30 plus the
    // gap of 28.
    const double pixelsPerSecond = double(extent.blocks) * pixelsPerBlock / double(extent.seconds);
    // The finest step whose labels keep clear of each other.
    int64_t step = ScaleSteps().back();
    for (int64_t s : ScaleSteps()) {
        // The label for second 0 stands in for the width of the others.
        const int width =
            metrics.horizontalAdvance(ScaleLabel(0, s, extent.severalDays)) + kLabelGap;
        if (double(s) * pixelsPerSecond >= width) {
            step = s;
            break;
        }
    }
    int freeFrom = 0;
    for (const ScaleTick& tick : ScaleTicks(*m_timeline, step)) {
        const int x = PixelOfBlock(tick.block);
        const QString label = ScaleLabel(tick.seconds, step, extent.severalDays);
        // The 3 is the space between tick and text and must match the one in PaintScale, or the
        // collision test measures the wrong place.
        const int end = x + 3 + metrics.horizontalAdvance(label);
        // Where time jumps (a gap, the write point) ticks may crowd: the first one keeps.
        if (x < freeFrom || end > width()) continue;
        drawn.push_back({x, label});
        freeFrom = end + kLabelGap;
    }
    return drawn;
}

void CTimelineBar::paintEvent(QPaintEvent*) {
    if (!m_timeline && !m_marks->Any() && m_activity.empty()) return;
    QPainter p(this);
    // The thumb stays on top of everything drawn over the bar.
    const SliderGeometry g = m_bar->Geometry();
    const QRect thumb(m_bar->ThumbPixel() - g.thumbWidth / 2, kRowsAbove, g.thumbWidth,
                      m_bar->height());
    // The bar draws its thumb below this layer, so leaving that area out of the clip lets it show
    // through.
    p.setClipRegion(QRegion(rect()).subtracted(thumb));
    // Later layers cover earlier ones: activity goes over the gaps, and the marks tint both.
    PaintGaps(p);
    PaintActivity(p);
    PaintScale(p);
    PaintMarks(p);
}

void CTimelineBar::PaintGaps(QPainter& p) const {
    if (!m_timeline) return;
    for (const TimelineStretch& s : m_timeline->stretches) {
        if (s.recorded) continue;
        const int x0 = PixelOfBlock(s.firstBlock), x1 = PixelOfBlock(s.endBlock);
        // A gap narrower than a pixel still gets one, so it does not vanish on a long recording.
        p.fillRect(QRect(x0, kRowsAbove + kGrooveTop, std::max(1, x1 - x0), kGrooveRows),
                   kGapColour);
    }
}

void CTimelineBar::PaintActivity(QPainter& p) const {
    for (const DrawnActivity& d : DrawnActivityStrip())
        p.fillRect(QRect(d.x0, d.top, d.x1 - d.x0, d.rows), ActivityColour(d.channel));
}

void CTimelineBar::PaintScale(QPainter& p) const {
    const std::vector<DrawnTick>& ticks = DrawnTicks();
    if (ticks.empty()) return;
    p.setFont(ScaleFont());
    // Above the groove, on the row of its dark outline; digits need no descent.
    const int baseline = kRowsAbove + kGrooveTop - 1;
    for (const DrawnTick& tick : ticks) {
        p.fillRect(QRect(tick.x, 1, 1, baseline - 1), kTickColour);
        p.setPen(kLabelColour);
        p.drawText(QPoint(tick.x + 3, baseline), tick.label);
    }
}

void CTimelineBar::PaintMarks(QPainter& p) const {
    if (!m_marks->Any() || m_bar->Maximum() <= 0) return;
    // In blocks; a lone in mark runs to the end, a lone out mark from the start.
    const uint64_t size = (uint64_t(m_bar->Maximum()) + 1) * kBlockSize;
    const ByteSpan span = m_marks->SpanWithin(size);
    const int x0 = PixelOfBlock(span.from / kBlockSize);
    const int x1 = PixelOfBlock(span.to / kBlockSize);
    // The groove warmed, between two lines on its edge rows.
    const int w = std::max(1, x1 - x0);
    p.fillRect(QRect(x0, kRowsAbove + kGrooveTop, w, kGrooveRows), kSpanColour);
    p.fillRect(QRect(x0, kRowsAbove + kGrooveTop - 1, w, 1), kMarkColour);
    p.fillRect(QRect(x0, kRowsAbove + kGrooveTop + kGrooveRows, w, 1), kMarkColour);
    p.setRenderHint(QPainter::Antialiasing, false);
    auto flag = [&](int x, bool in) {
        // A pole through the bar and a pennant below it, pointing into the span.
        p.fillRect(QRect(in ? x : x - 1, kRowsAbove, 2, height() - kRowsAbove), kMarkColour);
        for (int i = 0; i < kRowsBelow; ++i) {
            // Each row is one pixel longer than the row above it. With i at 2 and x at 50 the
            // length is 4: the in flag covers 50 to 53, the out flag 47 to 50.
            const int len = 2 + i;
            p.fillRect(QRect(in ? x : x - len + 1, height() - kRowsBelow + i, len, 1), kMarkColour);
        }
    };
    // The span has two ends even when one mark is missing, but only a mark that is set gets a
    // flag.
    if (m_marks->In()) flag(x0, true);
    if (m_marks->Out()) flag(x1, false);
}

bool CTimelineBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_bar) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        // These arrive for the bar's own show and hide even while its parent is hidden, which fits
        // the isHidden test in FollowBar.
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            FollowBar();
            break;
        case QEvent::ToolTip:
            // Without a timeline the event goes on, and the bar's usual tooltip handling applies.
            // With one, returning true keeps that handling from replacing the time.
            if (m_timeline) {
                const auto* help = static_cast<QHelpEvent*>(event);
                QToolTip::showText(help->globalPos(), HoverText(help->pos().x()), m_bar);
                return true;
            }
            break;
        case QEvent::MouseMove:
            // A move only updates a tip that is already open. It is passed on afterwards, so the
            // bar can still use it for dragging.
            if (m_timeline && QToolTip::isVisible()) {
                const auto* move = static_cast<QMouseEvent*>(event);
                QToolTip::showText(move->globalPosition().toPoint(),
                                   HoverText(move->position().toPoint().x()), m_bar);
            }
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvan
