// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Times along a sampled timeline: the time of any block, interpolated between the samples of
// its recorded stretch, and the round times a scale marks, with their blocks. Times are the
// recorder's wall clock counted as seconds (the fields taken as UTC), so that no daylight
// saving change bends the scale.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/timeline.h"

namespace quorvan {

int64_t WallSeconds(const FrameTime& time);
FrameTime WallTime(int64_t seconds);

// The time of a block, or nothing for one in a gap (unused or failing its check) or beyond
// the timeline. Past a stretch's last sample the stretch's mean rate carries on.
std::optional<int64_t> SecondsAtBlock(const Timeline& timeline, uint64_t block);

struct ScaleTick {
    uint64_t block = 0;
    int64_t seconds = 0;  // a multiple of the step
};

// The multiples of step that fall inside the recorded stretches, in block order.
std::vector<ScaleTick> ScaleTicks(const Timeline& timeline, int64_t step);

// The span of recorded time and the blocks it covers, summed over the recorded stretches.
struct RecordedExtent {
    int64_t seconds = 0;
    uint64_t blocks = 0;
    bool severalDays = false;  // its samples fall on more than one date
};
RecordedExtent RecordedExtentOf(const Timeline& timeline);

// The steps a scale may take, from a second to a month.
const std::vector<int64_t>& ScaleSteps();

// A tick's label: seconds shown for steps under a minute, the date where the recording spans
// several days, the date alone for steps of a day or more.
QString ScaleLabel(int64_t seconds, int64_t step, bool severalDays);

}  // namespace quorvan
