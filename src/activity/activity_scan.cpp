// SPDX-License-Identifier: GPL-3.0-or-later
#include "activity/activity_scan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codec/dual_picture.h"

namespace quorvan {

namespace {

// Sets the lowest columns bits: 3 gives binary 111. Shifting a 64-bit value by 64 is undefined,
// hence the separate case.
uint64_t ColumnMask(unsigned columns) {
    return columns >= 64 ? ~uint64_t(0) : (uint64_t(1) << columns) - 1;
}

// One half of a dual picture's map: its own columns from 0.
CodedMap HalfMap(const CodedMap& map, bool right) {
    // The copy carries over the row count and the other fields. With 44 columns each half has 22,
    // and the right half's bits move down by 22 so that its first column is bit 0.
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

// Counts the changed macroblocks inside the region that have a changed neighbour. The neighbour
// itself may lie outside the region. Columns stop at 64 because a row is one 64-bit word.
int RegionActivity(const CodedMap& changed, const ActivityRegion& region) {
    const unsigned rows = std::min<unsigned>(changed.rows, kMaxMacroblockRows);
    const unsigned columns = std::min<unsigned>(changed.columns, 64);
    if (rows == 0 || columns == 0) return 0;
    // The whole picture is the default, and a region without a positive width and height leaves it
    // so.
    unsigned r0 = 0, r1 = rows - 1, c0 = 0, c1 = columns - 1;
    if (region.width > 0 && region.height > 0) {
        // Macroblocks the rectangle overlaps; none when it lies outside the picture.
        if (region.x < 0 || region.y < 0) return 0;
        // Both ends are inclusive: x 20 with width 30 covers pixels 20 to 49, hence columns 1 to
        // 3.
        const unsigned x0 = unsigned(region.x) / 16, y0 = unsigned(region.y) / 16;
        const unsigned x1 = unsigned(region.x + region.width - 1) / 16;
        const unsigned y1 = unsigned(region.y + region.height - 1) / 16;
        if (x0 >= columns || y0 >= rows) return 0;
        c0 = x0, r0 = y0, c1 = std::min(x1, c1), r1 = std::min(y1, r1);
    }
    const uint64_t all = ColumnMask(columns);
    // For columns 1 to 3 this is binary 1111 without its lowest bit, 1110.
    const uint64_t inside = ColumnMask(c1 + 1) & ~ColumnMask(c0);
    // Spreads a row's bits one column to either side and keeps the column itself, for the three
    // neighbours in an adjacent row. The mask drops a bit shifted past the last column.
    const auto spread = [&](uint64_t x) { return (x | x << 1 | x >> 1) & all; };
    int count = 0;
    for (unsigned r = r0; r <= r1; ++r) {
        // Within its own row a macroblock looks left and right but not at itself. Two changed
        // macroblocks side by side therefore count 2, a lone one 0.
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
    : m_settings(settings), m_picture(kPictureBufferSize, 0), m_latePicture(kPictureBufferSize, 0) {
    // Only the region's macroblock rows count, with the rows beside them for the neighbours
    // that keep a changed macroblock from being isolated: the other slices are not walked.
    const ActivityRegion& region = m_settings.region;
    if (region.width > 0 && region.height > 0 && region.x >= 0 && region.y >= 0) {
        // One row is added above and below: y 32 with height 16 is row 2, so rows 1 to 3 are
        // walked and m_rows is binary 1110. Row 31 is the last that fits the 32-bit mask.
        const int first = std::max(region.y / 16 - 1, 0);
        const int last = std::min((region.y + region.height - 1) / 16 + 1, 31);
        m_rows = 0;
        for (int r = first; r <= last; ++r) m_rows |= uint32_t(1) << r;
    }
    Reset(6);
}

// Forgets what was read, including the decoders' state, while the settings and the row mask stay.
void ActivityScanner::Reset(int videoFormat) {
    m_decoder.Reset(videoFormat);
    m_lateDecoder.Reset(videoFormat);
    for (Channel& c : m_channels) c = Channel{};
    for (Run& r : m_runs) r = Run{};
    m_events.clear();
    m_map.clear();
    m_piece = ActivityPiece{};
    m_pictures = m_failed = 0;
}

// The rows of before are packed at width bytes, those of now are stride bytes apart, which lets
// now point into one half of a dual picture. A null before gives an empty map of the right size.
// Edge pixels that do not fill a macroblock are left out.
CodedMap ActivityScanner::LumaChanges(const uint8_t* before, const uint8_t* now, unsigned stride,
                                      unsigned width, unsigned height) const {
    CodedMap changed;
    changed.columns = width / 16;
    changed.rows = std::min<unsigned>(height / 16, kMaxMacroblockRows);
    changed.full = true;
    // The noise setting is a mean difference per pixel, scaled to the 256 pixels of a macroblock:
    // with 4, the sum has to exceed 1024.
    const int limit = m_settings.pixelNoise * 256;
    for (unsigned r = 0; before && r < changed.rows; ++r) {
        for (unsigned c = 0; c < changed.columns; ++c) {
            int sad = 0;
            for (unsigned y = 0; y < 16; ++y) {
                const uint8_t* a = now + size_t(r * 16 + y) * stride + c * 16;
                const uint8_t* b = before + size_t(r * 16 + y) * width + c * 16;
                for (unsigned x = 0; x < 16; ++x) sad += std::abs(int(a[x]) - int(b[x]));
            }
            if (sad > limit) changed.bits[r] |= uint64_t(1) << c;
        }
    }
    return changed;
}

// The luma of the channel's last full picture, decoded now if it was not yet; null when it
// fails to decode (counted the first time).
const uint8_t* ActivityScanner::LastLuma(int c) {
    // Uses the second decoder and buffer, because TakeVideoUnit calls this after m_decoder has
    // parsed the current unit's header and before it decodes that unit.
    Channel& channel = m_channels[c];
    ActivityPiece::FullPicture& full = channel.full;
    if (full.failed) return nullptr;
    if (!channel.lumaValid) {
        const uint32_t length = uint32_t(full.unit.size());
        if (m_lateDecoder.ParseHeader(full.unit.data(), length) == 0 ||
            !m_lateDecoder.Decode(full.unit.data(), length, m_latePicture.data())) {
            // The flag makes later calls return at once, so the failure is counted once. The
            // picture was counted as read when it was taken, and moves from one count to the other
            // here.
            full.failed = true;
            ++m_failed;
            --m_pictures;
            // The piece's first picture: its joining must not count it again.
            ActivityPiece::FullPicture& first = m_piece.first[c];
            if (m_record && first.present && first.position == full.position) first.failed = true;
            return nullptr;
        }
        const unsigned stride = m_lateDecoder.Width();
        // Keeps just this channel's part, packed without the stride. The right half of a dual
        // picture starts full.width pixels into the row.
        channel.luma.resize(size_t(full.width) * full.height);
        const uint8_t* from = m_latePicture.data() + (full.right ? full.width : 0);
        for (unsigned y = 0; y < full.height; ++y)
            std::memcpy(channel.luma.data() + size_t(y) * full.width, from + size_t(y) * stride,
                        full.width);
        channel.lumaValid = true;
    }
    return channel.luma.data();
}

// Units have to arrive in stream order, since each channel's state describes its previous picture.
// A unit whose header does not parse is dropped without being counted.
void ActivityScanner::TakeVideoUnit(const uint8_t* unit, uint32_t length, int64_t seconds,
                                    uint64_t position) {
    if (m_decoder.ParseHeader(unit, length) == 0) return;
    const PictureChannels channels = ParsedPictureChannels(m_decoder);
    struct Part {
        int channel;
        bool right;
    };
    // A dual picture yields a part for each half that is not hidden. Masking with 15 keeps the
    // number within the 16 channel slots.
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
    // Leaves before the counters, so pictures of other channels and those with both halves hidden
    // appear in neither count.
    if (!std::any_of(parts, parts + count, [&](const Part& p) { return wanted(p.channel); }))
        return;

    const unsigned width = m_decoder.Width(), height = m_decoder.Height();
    const unsigned partWidth = channels.dual ? width / 2 : width;
    ActivityPicture picture;
    picture.seconds = seconds;
    picture.position = position;
    picture.full = m_decoder.FullPicture();
    // A picture of changes is walked for its map, which fails it exactly where decoding
    // would. A full picture is kept as coded and decoded only when the channel's next
    // picture is full too; it fails then, if at all.
    if (!picture.full && !m_decoder.MapCodedRows(unit, length, &picture.coded, m_rows)) {
        ++m_failed;
        return;
    }
    // Counted once per unit, even when a dual picture serves two channels.
    ++m_pictures;
    int decoded = 0;  // the full picture: 1 decoded, -1 failed
    for (int k = 0; k < count; ++k) {
        const Part& part = parts[k];
        if (!wanted(part.channel)) continue;
        Channel& channel = m_channels[part.channel];
        picture.channel = part.channel;
        if (!picture.full) {
            // The channel's next full picture will then not be measured, whatever full picture
            // came earlier.
            channel.lastFull = false;
            channel.seen = true;
            const CodedMap changed =
                channels.dual ? HalfMap(picture.coded, part.right) : picture.coded;
            Measure(picture, changed, ActivityMeasure::Coded);
            continue;
        }
        // Measured only where the channel's previous picture was full too: a full picture
        // among changes-only ones refreshes the scene and tells nothing.
        bool measured = channel.seen && channel.lastFull;
        // A change of size leaves nothing to compare but keeps measured set, so the empty map
        // below is measured as activity 0.
        const bool comparable =
            measured && channel.full.width == partWidth && channel.full.height == height;
        const uint8_t* before = comparable ? LastLuma(part.channel) : nullptr;
        if (comparable && !before) measured = false;  // nothing to compare with
        CodedMap changed = LumaChanges(nullptr, nullptr, 0, partWidth, height);
        if (before) {
            // The unit is decoded at most once: the second half of a dual picture reuses the
            // result, good or bad.
            if (decoded == 0) {
                decoded = m_decoder.Decode(unit, length, m_picture.data()) ? 1 : -1;
                if (decoded < 0) ++m_failed, --m_pictures;
            }
            if (decoded < 0) {
                // Nothing for the next full picture to be compared with either.
                channel.lastFull = false;
                channel.lumaValid = false;
                continue;
            }
            const uint8_t* now = m_picture.data() + (part.right ? partWidth : 0);
            changed = LumaChanges(before, now, width, partWidth, height);
            // Has to follow the comparison, because before points into this same buffer.
            channel.luma.resize(size_t(partWidth) * height);
            for (unsigned y = 0; y < height; ++y)
                std::memcpy(channel.luma.data() + size_t(y) * partWidth, now + size_t(y) * width,
                            partWidth);
            channel.lumaValid = true;
        } else {
            // The old luma no longer belongs to the picture kept below. LastLuma decodes that one
            // from its unit if the next picture turns out to be full.
            channel.lumaValid = false;
        }
        channel.full.present = true;
        channel.full.failed = false;
        channel.full.seconds = seconds;
        channel.full.position = position;
        channel.full.unit.assign(unit, unit + length);
        channel.full.right = part.right;
        channel.full.width = partWidth;
        channel.full.height = height;
        // Has to come before seen is set. Join needs this picture, as it could not be measured
        // here without the one preceding the piece.
        if (m_record && !channel.seen) m_piece.first[part.channel] = channel.full;
        channel.lastFull = true;
        channel.seen = true;
        if (measured) Measure(picture, changed, ActivityMeasure::Pixels);
    }
}

void ActivityScanner::Measure(const ActivityPicture& picture, const CodedMap& changed,
                              ActivityMeasure measure) {
    // A negative time gives no place on the time line, so nothing is measured, though the picture
    // still serves for comparison.
    if (picture.seconds < 0) return;
    Take({picture.channel, picture.seconds, picture.position,
          RegionActivity(changed, m_settings.region), measure});
}

void ActivityScanner::AddToMap(int channel, int64_t seconds, int activity) {
    if (m_settings.mapSeconds <= 0) return;
    // Rounds down to the start of the interval: with 60 seconds, 125 goes to 120. The interval
    // keeps its highest activity.
    const int64_t start = seconds - seconds % m_settings.mapSeconds;
    const auto [at, added] = m_map.try_emplace({channel, start}, activity);
    if (!added) at->second = std::max(at->second, activity);
}

// The map takes quiet measurements as well. For runs, a recording scanner stores the measurement
// for a later Join and the other kind applies it at once.
void ActivityScanner::Take(const ActivityMeasurement& m) {
    AddToMap(m.channel, m.seconds, m.activity);
    if (!m_record) return Apply(m);
    // Quiet measurements after the first that follows an active one change no run.
    const bool active = m.activity >= m_settings.threshold && m.activity > 0;
    Channel& channel = m_channels[m.channel];
    // With threshold 5, activities 9, 0, 0, 7 are stored as 9, 0, 7: the first 0 fixes when the
    // quiet began and the second adds nothing.
    if (active || channel.recordQuiet) m_piece.measurements.push_back(m);
    channel.recordQuiet = active;
}

void ActivityScanner::Apply(const ActivityMeasurement& m) {
    Run& run = m_runs[m.channel];
    // The test against 0 keeps an unchanged picture quiet even when the threshold is 0 or less.
    // Quiet alone does not close a run; the next active measurement or Finish does.
    if (m.activity < m_settings.threshold || m.activity <= 0) {
        if (run.open && run.quietSince < 0) run.quietSince = m.seconds;
        return;
    }
    // Block times are coarse (a block holds many pictures), so the gap is the time from the
    // first quiet picture on; a clock that went back ends the run.
    const bool joins =
        run.open && m.seconds >= run.lastActive &&
        (run.quietSince < 0 || double(m.seconds - run.quietSince) < m_settings.minGapSeconds);
    run.quietSince = -1;
    if (joins) {
        run.lastActive = m.seconds;
        // The end moves with active measurements, so trailing quiet does not lengthen the event.
        run.event.end = m.seconds;
        // On a tie the earlier peak stays.
        if (m.activity > run.event.activity) {
            run.event.activity = m.activity;
            run.event.peak = m.seconds;
            run.event.position = m.position;
            run.event.measure = m.measure;
        }
        return;
    }
    if (run.open) m_events.push_back(run.event);
    run.open = true;
    run.lastActive = m.seconds;
    // Start, end and peak are the same second until more activity joins.
    run.event = ActivityEvent{m.channel,  m.seconds,  m.seconds, m.seconds,
                              m.position, m.activity, m.measure};
}

// Hands over what Join needs to continue as if the pictures had been read in one go. The counts,
// the map and the channel states are copied and remain here, so without a Reset a later piece
// would include them again.
ActivityPiece ActivityScanner::TakePiece() {
    ActivityPiece piece = std::move(m_piece);
    m_piece = ActivityPiece{};
    piece.pictures = m_pictures;
    piece.failed = m_failed;
    for (const auto& [key, activity] : m_map)
        piece.map.push_back({key.first, key.second, activity});
    for (int c = 0; c < 16; ++c) {
        const Channel& channel = m_channels[c];
        piece.end[c].seen = channel.seen;
        piece.end[c].lastFull = channel.lastFull;
        // The coded unit is needed just when the next piece may have to compare with it.
        if (channel.seen && channel.lastFull) piece.end[c].full = channel.full;
    }
    return piece;
}

// Pieces have to be joined in stream order, because each starts from the channel states and runs
// the one before it left. First pictures go ahead of the stored measurements, which come later in
// their channels.
void ActivityScanner::Join(ActivityPiece&& piece) {
    for (int c = 0; c < 16; ++c) {
        // The piece's first picture of the channel was full: measured now against the
        // channel's last picture before it, when that was full too, as one reading would.
        const ActivityPiece::FullPicture& first = piece.first[c];
        Channel& channel = m_channels[c];
        if (!first.present || !channel.seen || !channel.lastFull) continue;
        const bool comparable =
            channel.full.width == first.width && channel.full.height == first.height;
        const uint8_t* before = comparable ? LastLuma(c) : nullptr;
        if (comparable && !before) continue;   // nothing to compare with
        if (before && first.failed) continue;  // the piece found it failing, and counted it
        CodedMap changed = LumaChanges(nullptr, nullptr, 0, first.width, first.height);
        if (before) {
            const uint32_t length = uint32_t(first.unit.size());
            if (!m_decoder.ParseHeader(first.unit.data(), length) ||
                !m_decoder.Decode(first.unit.data(), length, m_picture.data())) {
                ++m_failed;
                --m_pictures;
                // Still the piece's last full picture: the next has nothing to compare with.
                ActivityPiece::FullPicture& last = piece.end[c].full;
                if (last.present && last.position == first.position) last.failed = true;
                continue;
            }
            changed = LumaChanges(before, m_picture.data() + (first.right ? first.width : 0),
                                  m_decoder.Width(), first.width, first.height);
        }
        ActivityPicture picture;
        picture.channel = c;
        picture.seconds = first.seconds;
        picture.position = first.position;
        picture.full = true;
        // The piece has no measurement or map entry for this picture, so it goes through Measure,
        // which adds it to both the map and the runs.
        Measure(picture, changed, ActivityMeasure::Pixels);
    }
    // Applied directly and not through Take: the piece's map, merged next, already covers these
    // and the quiet ones that were not stored.
    for (const ActivityMeasurement& m : piece.measurements) Apply(m);
    for (const ActivityMapEntry& e : piece.map) {
        // An interval cut by the border between pieces is in both maps, and the higher activity
        // wins.
        const auto [at, added] = m_map.try_emplace({e.channel, e.start}, e.activity);
        if (!added) at->second = std::max(at->second, e.activity);
    }
    for (int c = 0; c < 16; ++c) {
        const ActivityPiece::End& end = piece.end[c];
        // A channel absent from the piece keeps its earlier state, so a later piece is still
        // compared with its last picture.
        if (!end.seen) continue;
        Channel& channel = m_channels[c];
        channel.seen = true;
        channel.lastFull = end.lastFull;
        // The luma held here is from before the piece. LastLuma decodes the unit taken over below
        // when it is needed.
        channel.lumaValid = false;
        if (end.lastFull) channel.full = std::move(piece.end[c].full);
    }
    // The piece counted its first pictures as read, so the decrement for one that failed above is
    // balanced by this sum.
    m_pictures += piece.pictures;
    m_failed += piece.failed;
}

// Closes the runs still open, whose events are not yet in the list, then orders the events by
// start time and channel. The list is moved out, so a second call does not return the same events.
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

std::vector<ActivityMapEntry> ActivityScanner::Map() const {
    std::vector<ActivityMapEntry> map;
    map.reserve(m_map.size());
    for (const auto& [key, activity] : m_map) map.push_back({key.first, key.second, activity});
    return map;
}

}  // namespace quorvan
