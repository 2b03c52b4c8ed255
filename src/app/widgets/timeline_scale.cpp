// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeline_scale.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "app/widgets/frame_time_qt.h"

namespace quorvan {
namespace {

// Converts between blocks and wall-clock seconds by drawing straight lines between neighbouring
// recorded samples, one stretch at a time. SecondsAtBlock and ScaleTicks both get their samples
// from PointsOf and interpolate in opposite directions, block to time and time to block, while
// RecordedExtentOf needs only the stretches' own first and last times. Seconds are made and turned
// back into dates and labels in UTC throughout, so changing the zone in one place would shift the
// others. The binary searches rely on samples and stretches being in block order.
constexpr int64_t kDay = 86400;
// A scale never marks more than this many times, whatever step it is asked for.
constexpr size_t kMaxTicks = 4096;

struct Point {
    uint64_t block;
    int64_t seconds;
};

// The recorded samples of one stretch, in block order.
std::vector<Point> PointsOf(const Timeline& timeline, const TimelineStretch& stretch) {
    std::vector<Point> points;
    auto it =
        std::lower_bound(timeline.samples.begin(), timeline.samples.end(), stretch.firstBlock,
                         [](const TimelineSample& s, uint64_t block) { return s.block < block; });
    for (; it != timeline.samples.end() && it->block < stretch.endBlock; ++it)
        if (it->recorded) points.push_back({it->block, WallSeconds(it->time)});
    return points;
}

// Rounds down where plain division truncates towards zero, which matters for times before 1970:
// FloorDiv(-1, 86400) is -1, the day before, not 0. b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

int64_t WallSeconds(const FrameTime& t) {
    return DateTimeOf(t, Qt::UTC).toSecsSinceEpoch();
}

FrameTime WallTime(int64_t seconds) {
    return FrameTimeOf(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
}

std::optional<int64_t> SecondsAtBlock(const Timeline& timeline, uint64_t block) {
    const auto& stretches = timeline.stretches;
    // Finds the first stretch ending after the block; endBlock is exclusive, so a block equal to
    // it belongs to the next stretch. The firstBlock test below then rejects blocks lying between
    // two stretches.
    const auto it =
        std::upper_bound(stretches.begin(), stretches.end(), block,
                         [](uint64_t b, const TimelineStretch& s) { return b < s.endBlock; });
    if (it == stretches.end() || block < it->firstBlock || !it->recorded) return std::nullopt;
    const std::vector<Point> points = PointsOf(timeline, *it);
    if (points.empty()) return std::nullopt;
    // The first sample after the block, and the one before it.
    const auto next = std::upper_bound(points.begin(), points.end(), block,
                                       [](uint64_t b, const Point& p) { return b < p.block; });
    if (next == points.begin()) return next->seconds;  // before a sample that stepped over
    const Point& a = *(next - 1);
    if (next != points.end()) {
        // Here a.block <= block < next->block, so the divisor is never zero. With samples at block
        // 100 (10 s) and block 200 (20 s), block 150 gives a share of 0.5 and 15 s.
        const double share = double(block - a.block) / double(next->block - a.block);
        return a.seconds + int64_t(std::floor(share * double(next->seconds - a.seconds)));
    }
    const Point& first = points.front();
    if (a.block == first.block) return a.seconds;
    // From first sample 100 (10 s) to last 300 (110 s) the rate is 0.5 s a block, so block 310
    // gives 115 s.
    const double rate = double(a.seconds - first.seconds) / double(a.block - first.block);
    return a.seconds + int64_t(std::floor(double(block - a.block) * rate));
}

std::vector<ScaleTick> ScaleTicks(const Timeline& timeline, int64_t step) {
    std::vector<ScaleTick> ticks;
    if (step <= 0) return ticks;
    for (const TimelineStretch& stretch : timeline.stretches) {
        if (!stretch.recorded) continue;
        const std::vector<Point> points = PointsOf(timeline, stretch);
        for (size_t i = 0; i < points.size() && ticks.size() < kMaxTicks; ++i) {
            const Point& a = points[i];
            const bool last = i + 1 == points.size();
            // Each pair marks [a, b); the last sample marks itself.
            if (last) {
                if (a.seconds % step == 0) ticks.push_back({a.block, a.seconds});
                break;
            }
            const Point& b = points[i + 1];
            // A clock that stands still or steps back between two samples gives no ticks, and the
            // divisor below stays positive.
            if (b.seconds <= a.seconds) continue;
            // Rounds up to the first multiple at or after a: with step 30, 61 s gives 90 and 60 s
            // stays 60. b itself is left to the next pair, so it is not marked twice.
            for (int64_t m = FloorDiv(a.seconds + step - 1, step) * step;
                 m < b.seconds && ticks.size() < kMaxTicks; m += step) {
                const double share = double(m - a.seconds) / double(b.seconds - a.seconds);
                ticks.push_back(
                    {a.block + uint64_t(std::floor(share * double(b.block - a.block))), m});
            }
        }
    }
    return ticks;
}

RecordedExtent RecordedExtentOf(const Timeline& timeline) {
    RecordedExtent extent;
    int64_t lowest = 0, highest = 0;
    bool any = false;
    for (const TimelineStretch& s : timeline.stretches) {
        if (!s.recorded) continue;
        const int64_t first = WallSeconds(s.firstTime), last = WallSeconds(s.lastTime);
        extent.seconds += std::max<int64_t>(0, last - first);
        extent.blocks += s.endBlock - s.firstBlock;
        lowest = any ? std::min(lowest, first) : first;
        highest = any ? std::max(highest, last) : last;
        any = true;
    }
    // Compares calendar days, not duration: 23:59 to 00:01 counts as several days.
    extent.severalDays = any && FloorDiv(lowest, kDay) != FloorDiv(highest, kDay);
    return extent;
}

const std::vector<int64_t>& ScaleSteps() {
    static const std::vector<int64_t> steps = {
        1,    2,    5,    10,    15,    30,    60,   120,      300,      600,       900,
        1800, 3600, 7200, 10800, 21600, 43200, kDay, 2 * kDay, 7 * kDay, 14 * kDay, 30 * kDay};
    return steps;
}

QString ScaleLabel(int64_t seconds, int64_t step, bool severalDays) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (step >= kDay) return at.toString(QStringLiteral("dd.MM"));
    if (step < 60)
        return at.toString(severalDays ? QStringLiteral("dd.MM HH:mm:ss")
                                       : QStringLiteral("HH:mm:ss"));
    return at.toString(severalDays ? QStringLiteral("dd.MM HH:mm") : QStringLiteral("HH:mm"));
}

}  // namespace quorvan
