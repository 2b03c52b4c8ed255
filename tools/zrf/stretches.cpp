// SPDX-License-Identifier: GPL-3.0-or-later
#include "stretches.h"

#include <cinttypes>
#include <cstdio>

#include "media/record_reader.h"
#include "output.h"

namespace quorvan::zrf {

Timeline SampleStretches(const std::string& path, const ReaderOptions& options) {
    std::string reason;
    auto file = OpenRecordingFile(path, options.isDrive, &reason);
    if (!file) return {};
    file->SetRandomAccess();
    return SampleTimeline(*file, BlockLayout{options.videoFormat, options.isDrive});
}

void PrintStretchesText(const Timeline& timeline) {
    std::printf("stretches     sampled at %zu of %" PRIu64 " blocks\n", timeline.samples.size(),
                timeline.blocks);
    for (const TimelineStretch& s : timeline.stretches) {
        if (s.recorded)
            std::printf("  recorded    blocks %" PRIu64 "-%" PRIu64 "  %s - %s\n", s.firstBlock,
                        s.endBlock - 1, FormatTime(s.firstTime).c_str(),
                        FormatTime(s.lastTime).c_str());
        else
            std::printf("  gap         blocks %" PRIu64 "-%" PRIu64 "\n", s.firstBlock,
                        s.endBlock - 1);
    }
}

std::string StretchesJson(const Timeline& timeline) {
    std::string recorded, gaps;
    for (const TimelineStretch& s : timeline.stretches) {
        // Recorded stretches and gaps are interleaved in the timeline but go to separate arrays,
        // each keeping its own order.
        std::string& list = s.recorded ? recorded : gaps;
        // The comma goes before every entry but the first of its own list, so neither array ends
        // in one.
        list += list.empty() ? "" : ",";
        list += "{\"first_block\":" + std::to_string(s.firstBlock) +
                ",\"last_block\":" + std::to_string(s.endBlock - 1);
        // Gaps hold no recorded blocks, so they carry no times.
        if (s.recorded)
            list += ",\"first_time\":" + JsonTime(s.firstTime, true) +
                    ",\"last_time\":" + JsonTime(s.lastTime, true);
        list += "}";
    }
    return ",\"timeline_samples\":" + std::to_string(timeline.samples.size()) + ",\"recorded\":[" +
           recorded + "],\"gaps\":[" + gaps + "]";
}

}  // namespace quorvan::zrf
