// SPDX-License-Identifier: GPL-3.0-or-later
#include "activity/activity_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec/dual_picture.h"

namespace quorvan {

namespace {

uint64_t ColumnMask(unsigned columns) {
    return columns >= 64 ? ~uint64_t(0) : (uint64_t(1) << columns) - 1;
}

// One half of a dual picture's map: its own columns from 0.
CodedMap HalfMap(const CodedMap& map, bool right) {
    CodedMap half = map;
    half.columns = map.columns / 2;
    const uint64_t mask = ColumnMask(half.columns);
    for (unsigned r = 0; r < kMaxMacroblockRows; ++r)
        half.bits[r] = (right ? map.bits[r] >> half.columns : map.bits[r]) & mask;
    return half;
}

}  // namespace

const char* ActivityMeasureName(ActivityMeasure measure) {
    return measure == ActivityMeasure::Coded ? "coded" : "pixels";
}

int RegionActivity(const CodedMap& changed, const ActivityRegion& region) {
    const unsigned rows = std::min<unsigned>(changed.rows, kMaxMacroblockRows);
    const unsigned columns = std::min<unsigned>(changed.columns, 64);
    if (rows == 0 || columns == 0) return 0;
    unsigned r0 = 0, r1 = rows - 1, c0 = 0, c1 = columns - 1;
    if (region.width > 0 && region.height > 0) {
        // Macroblocks the rectangle overlaps; none when it lies outside the picture.
        if (region.x < 0 || region.y < 0) return 0;
        const unsigned x0 = unsigned(region.x) / 16, y0 = unsigned(region.y) / 16;
        const unsigned x1 = unsigned(region.x + region.width - 1) / 16;
        const unsigned y1 = unsigned(region.y + region.height - 1) / 16;
        if (x0 >= columns || y0 >= rows) return 0;
        c0 = x0, r0 = y0, c1 = std::min(x1, c1), r1 = std::min(y1, r1);
    }
    const uint64_t all = ColumnMask(columns);
    const uint64_t inside = ColumnMask(c1 + 1) & ~ColumnMask(c0);
    const auto spread = [&](uint64_t x) { return (x | x << 1 | x >> 1) & all; };
    int count = 0;
    for (unsigned r = r0; r <= r1; ++r) {
        const uint64_t here = changed.bits[r] & all;
        // A macroblock counts when one of its eight neighbours changed too.
        uint64_t near = (here << 1 | here >> 1) & all;
        if (r > 0) near |= spread(changed.bits[r - 1]);
        if (r + 1 < rows) near |= spread(changed.bits[r + 1]);
        count += __builtin_popcountll(here & near & inside);
    }
    return count;
}

ActivityScanner::ActivityScanner(const ActivitySettings& settings)
    : m_settings(settings), m_picture(kPictureBufferSize, 0) {
    Reset(6);
}

void ActivityScanner::Reset(int videoFormat) {
    m_decoder.Reset(videoFormat);
    for (Channel& c : m_channels) c = Channel{};
    for (Run& r : m_runs) r = Run{};
    m_events.clear();
    m_pictures = m_failed = 0;
}

CodedMap ActivityScanner::PixelChanges(Channel& channel, const uint8_t* luma, unsigned stride,
                                       unsigned width, unsigned height) {
    CodedMap changed;
    changed.columns = width / 16;
    changed.rows = std::min<unsigned>(height / 16, kMaxMacroblockRows);
    changed.full = true;
    const bool comparable = channel.lastFull && channel.width == width && channel.height == height;
    const int limit = m_settings.pixelNoise * 256;
    for (unsigned r = 0; comparable && r < changed.rows; ++r) {
        for (unsigned c = 0; c < changed.columns; ++c) {
            int sad = 0;
            for (unsigned y = 0; y < 16; ++y) {
                const uint8_t* now = luma + size_t(r * 16 + y) * stride + c * 16;
                const uint8_t* before = channel.luma.data() + size_t(r * 16 + y) * width + c * 16;
                for (unsigned x = 0; x < 16; ++x) sad += std::abs(int(now[x]) - int(before[x]));
            }
            if (sad > limit) changed.bits[r] |= uint64_t(1) << c;
        }
    }
    channel.luma.resize(size_t(width) * height);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(channel.luma.data() + size_t(y) * width, luma + size_t(y) * stride, width);
    channel.width = width;
    channel.height = height;
    return changed;
}

void ActivityScanner::TakeVideoUnit(const uint8_t* unit, uint32_t length, int64_t seconds,
                                    uint64_t position) {
    if (m_decoder.ParseHeader(unit, length) == 0) return;
    const PictureChannels channels = ParsedPictureChannels(m_decoder);
    struct Part {
        int channel;
        bool right;
    };
    Part parts[2];
    int count = 0;
    if (!channels.dual) {
        parts[count++] = {channels.channel & 15, false};
    } else {
        if (!channels.firstHidden) parts[count++] = {channels.firstChannel & 15, false};
        if (!channels.secondHidden) parts[count++] = {channels.secondChannel & 15, true};
    }
    const auto wanted = [&](int channel) {
        return m_settings.channel < 0 || m_settings.channel == channel;
    };
    if (!std::any_of(parts, parts + count, [&](const Part& p) { return wanted(p.channel); }))
        return;

    const unsigned width = m_decoder.Width(), height = m_decoder.Height();
    const unsigned partWidth = channels.dual ? width / 2 : width;
    ActivityPicture picture;
    picture.seconds = seconds;
    picture.position = position;
    picture.full = m_decoder.FullPicture();
    if (picture.full) {
        // Decoded only for the pixel measure; a full picture replaces all of the buffer.
        if (!m_decoder.Decode(unit, length, m_picture.data())) {
            ++m_failed;
            return;
        }
    } else if (!m_decoder.MapCoded(unit, length, &picture.coded)) {
        ++m_failed;
        return;
    }
    ++m_pictures;
    for (int k = 0; k < count; ++k) {
        const Part& part = parts[k];
        if (!wanted(part.channel)) continue;
        Channel& channel = m_channels[part.channel];
        picture.channel = part.channel;
        if (picture.full) {
            // Measured only where the channel's previous picture was full too: a full
            // picture among changes-only ones refreshes the scene and tells nothing.
            const bool measured = channel.seen && channel.lastFull;
            const CodedMap changed = PixelChanges(
                channel, m_picture.data() + (part.right ? partWidth : 0), width, partWidth, height);
            channel.lastFull = true;
            if (measured) Measure(picture, changed, ActivityMeasure::Pixels);
        } else {
            channel.lastFull = false;
            const CodedMap changed =
                channels.dual ? HalfMap(picture.coded, part.right) : picture.coded;
            Measure(picture, changed, ActivityMeasure::Coded);
        }
        channel.seen = true;
    }
}

void ActivityScanner::Measure(const ActivityPicture& picture, const CodedMap& changed,
                              ActivityMeasure measure) {
    if (picture.seconds < 0) return;
    const int activity = RegionActivity(changed, m_settings.region);
    Run& run = m_runs[picture.channel];
    if (activity < m_settings.threshold || activity <= 0) {
        if (run.open && run.quietSince < 0) run.quietSince = picture.seconds;
        return;
    }
    // Block times are coarse (a block holds many pictures), so the gap is the time from the
    // first quiet picture on; a clock that went back ends the run.
    const bool joins =
        run.open && picture.seconds >= run.lastActive &&
        (run.quietSince < 0 || double(picture.seconds - run.quietSince) < m_settings.minGapSeconds);
    run.quietSince = -1;
    if (joins) {
        run.lastActive = picture.seconds;
        run.event.end = picture.seconds;
        if (activity > run.event.activity) {
            run.event.activity = activity;
            run.event.peak = picture.seconds;
            run.event.position = picture.position;
            run.event.measure = measure;
        }
        return;
    }
    if (run.open) m_events.push_back(run.event);
    run.open = true;
    run.lastActive = picture.seconds;
    run.event = ActivityEvent{picture.channel,  picture.seconds, picture.seconds, picture.seconds,
                              picture.position, activity,        measure};
}

std::vector<ActivityEvent> ActivityScanner::Finish() {
    for (Run& run : m_runs) {
        if (run.open) m_events.push_back(run.event);
        run.open = false;
    }
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const ActivityEvent& a, const ActivityEvent& b) {
                         return a.start != b.start ? a.start < b.start : a.channel < b.channel;
                     });
    return std::move(m_events);
}

}  // namespace quorvan
