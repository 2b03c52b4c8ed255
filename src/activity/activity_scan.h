// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Activity search. A picture between full ones codes only the macroblocks that changed, so
// its coded map (read without transforming anything) is its change map. Full pictures
// carry no such map; where a channel has only full pictures, a change is a macroblock whose
// decoded luma differs from the channel's previous picture by more than sensor noise.
// Activity is the count of changed macroblocks in a region, isolated single ones removed;
// events are runs of pictures whose activity reaches a threshold.

#include <cstdint>
#include <string>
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

// Changed macroblocks of a map in the region after isolated ones are removed; the map's
// pixel size is 16 per macroblock.
int RegionActivity(const CodedMap& changed, const ActivityRegion& region);

class ActivityScanner {
  public:
    explicit ActivityScanner(const ActivitySettings& settings);
    void Reset(int videoFormat);
    // A video unit as read, with its block time (seconds -1: none) and position.
    void TakeVideoUnit(const uint8_t* unit, uint32_t length, int64_t seconds, uint64_t position);
    // Closes the open runs; the events in the order they ended.
    std::vector<ActivityEvent> Finish();
    uint64_t Pictures() const { return m_pictures; }
    uint64_t Failed() const { return m_failed; }

  private:
    struct Run {
        bool open = false;
        ActivityEvent event;
        int64_t lastActive = 0;
        int64_t quietSince = -1;  // the first quiet picture after the last active one
    };
    struct Channel {
        std::vector<uint8_t> luma;  // previous decoded luma (full-only stretches)
        unsigned width = 0, height = 0;
        bool lastFull = false;
        bool seen = false;
    };
    void Measure(const ActivityPicture& picture, const CodedMap& changed, ActivityMeasure measure);
    CodedMap PixelChanges(Channel& channel, const uint8_t* luma, unsigned stride, unsigned width,
                          unsigned height);

    ActivitySettings m_settings;
    VideoDecoder m_decoder;
    std::vector<uint8_t> m_picture;
    Channel m_channels[16];
    Run m_runs[16];
    std::vector<ActivityEvent> m_events;
    uint64_t m_pictures = 0, m_failed = 0;
};

}  // namespace quorvan
