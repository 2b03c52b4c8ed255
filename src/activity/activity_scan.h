// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Activity search. A picture between full ones codes only the macroblocks that changed, so
// its coded map (read without transforming anything) is its change map. Full pictures
// carry no such map; where a channel has only full pictures, a change is a macroblock whose
// decoded luma differs from the channel's previous picture by more than sensor noise.
// Activity is the count of changed macroblocks in a region, isolated single ones removed;
// events are runs of pictures whose activity reaches a threshold.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "codec/video_decoder.h"
#include "frame/frame_model.h"

namespace quorvan {

enum class ActivityMeasure { Coded, Pixels };
const char* ActivityMeasureName(ActivityMeasure measure);  // "coded" / "pixels"

// A rectangle in the channel picture's own pixels; width 0: the whole picture.
struct ActivityRegion {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ActivitySettings {
    int channel = -1;  // -1: all channels
    ActivityRegion region;
    int threshold = 4;         // changed macroblocks in the region
    double minGapSeconds = 2;  // runs closer than this are one event
    // Pixel measure: a macroblock changed when its mean absolute luma difference exceeds this.
    int pixelNoise = 6;
    // Above 0: the peak activity of every channel in every interval of this many seconds
    // (intervals from multiples of it), for plotting.
    int64_t mapSeconds = 0;
};

// One channel picture of a unit: a dual picture gives one for each half shown.
struct ActivityPicture {
    int channel = 0;
    int64_t seconds = -1;  // block time as field seconds; -1 when untimed
    uint64_t position = 0;
    bool full = false;
    CodedMap coded;  // the half's own columns for a dual picture
};

struct ActivityEvent {
    int channel = 0;
    int64_t start = 0, end = 0, peak = 0;  // field seconds
    uint64_t position = 0;                 // of the peak picture
    int activity = 0;                      // at the peak
    ActivityMeasure measure = ActivityMeasure::Coded;
};

// The peak activity of a channel's measured pictures in [start, start + mapSeconds).
struct ActivityMapEntry {
    int channel = 0;
    int64_t start = 0;  // field seconds
    int activity = 0;
    bool operator==(const ActivityMapEntry&) const = default;
};

// A measured picture, as the events are made from it.
struct ActivityMeasurement {
    int channel = 0;
    int64_t seconds = 0;
    uint64_t position = 0;
    int activity = 0;
    ActivityMeasure measure = ActivityMeasure::Coded;
};

// What a scanner in record mode found in one stretch of a recording, to be joined in
// recorded order with the stretches before it (see ActivityScanner::Join).
struct ActivityPiece {
    // The measurements the events depend on: the active ones, and of the quiet ones only
    // those after an active one or first of their channel (later quiet ones change nothing).
    std::vector<ActivityMeasurement> measurements;
    std::vector<ActivityMapEntry> map;
    uint64_t pictures = 0, failed = 0;
    // Per channel: a full picture that was its first in the stretch, measurable only against
    // the channel's picture before the stretch; and the channel's state at the stretch's end.
    struct FullPicture {
        bool present = false;
        bool failed = false;  // found failing to decode, and counted
        int64_t seconds = -1;
        uint64_t position = 0;
        std::vector<uint8_t> unit;
        bool right = false;  // the right half of a dual picture
        unsigned width = 0, height = 0;
    };
    struct End {
        bool seen = false;
        bool lastFull = false;
        FullPicture full;  // the last full picture, when the last picture was full
    };
    FullPicture first[16];
    End end[16];
};

// Changed macroblocks of a map in the region after isolated ones are removed; the map's
// pixel size is 16 per macroblock.
int RegionActivity(const CodedMap& changed, const ActivityRegion& region);

class ActivityScanner {
  public:
    explicit ActivityScanner(const ActivitySettings& settings);
    void Reset(int videoFormat);
    // A video unit as read, with its block time (seconds -1: none) and position.
    void TakeVideoUnit(const uint8_t* unit, uint32_t length, int64_t seconds, uint64_t position);
    // Closes the open runs; the events by start (and channel).
    std::vector<ActivityEvent> Finish();
    // The map (settings.mapSeconds above 0) by channel and time.
    std::vector<ActivityMapEntry> Map() const;
    uint64_t Pictures() const { return m_pictures; }
    uint64_t Failed() const { return m_failed; }

    // Record mode: instead of making events, keep what a later Join needs. A scanner that
    // starts in the middle of a recording knows nothing of the pictures before; its pieces,
    // joined in order by one scanner, give that scanner exactly the events and map it would
    // have found reading all of it.
    void SetRecord(bool on) { m_record = on; }
    ActivityPiece TakePiece();
    void Join(ActivityPiece&& piece);

  private:
    struct Run {
        bool open = false;
        ActivityEvent event;
        int64_t lastActive = 0;
        int64_t quietSince = -1;  // the first quiet picture after the last active one
    };
    struct Channel {
        // The last full picture as coded; decoded only when the next picture is full too,
        // so a full picture among changes-only ones costs no transform.
        ActivityPiece::FullPicture full;
        std::vector<uint8_t> luma;  // its luma, when decoded
        bool lumaValid = false;
        bool lastFull = false;
        bool seen = false;
        bool recordQuiet = true;  // record mode: the next quiet measurement is kept
    };
    void Measure(const ActivityPicture& picture, const CodedMap& changed, ActivityMeasure measure);
    void Take(const ActivityMeasurement& m);
    void Apply(const ActivityMeasurement& m);
    void AddToMap(int channel, int64_t seconds, int activity);
    const uint8_t* LastLuma(int channel);
    CodedMap LumaChanges(const uint8_t* before, const uint8_t* now, unsigned stride, unsigned width,
                         unsigned height) const;

    ActivitySettings m_settings;
    VideoDecoder m_decoder;
    VideoDecoder m_lateDecoder;  // for earlier full pictures, leaving m_decoder's parse alone
    std::vector<uint8_t> m_picture, m_latePicture;
    Channel m_channels[16];
    Run m_runs[16];
    std::vector<ActivityEvent> m_events;
    std::map<std::pair<int, int64_t>, int> m_map;
    uint32_t m_rows = ~uint32_t(0);  // macroblock rows walked
    bool m_record = false;
    ActivityPiece m_piece;
    uint64_t m_pictures = 0, m_failed = 0;
};

}  // namespace quorvan
