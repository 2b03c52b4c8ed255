// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/activity_job.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "codec/colour_convert.h"
#include "codec/dual_picture.h"
#include "codec/video_decoder.h"
#include "media/block_format.h"
#include "media/record_reader.h"

namespace quorvan {
namespace {

constexpr uint64_t kBlockMask = ~uint64_t{kBlockSize - 1};
// Blocks after the peak's own that a jump may go to: a later block still shows the peak
// when no other picture of its camera comes before it.
constexpr int kJumpCandidates = 3;
// The search's share of the progress bar; the peaks take the rest.
constexpr double kSearchShare = 0.8;
constexpr uint64_t kProgressScale = 1000000;

// A picture read on the way to the peak: where its read began and ended, and the cameras
// it shows (none when its header did not parse).
struct ReadUnit {
    uint64_t readStart = 0;
    uint64_t end = 0;
    uint16_t shows = 0;
};

// What the camera shows after a jump to `target`, as playback's seek does it: every
// picture read before the target decoded, then the first picture at it; the camera shows
// the last of these that is its own. The index in units, or -1.
int ShownAfterJump(const std::vector<ReadUnit>& units, uint64_t target, uint16_t camera) {
    int shown = -1;
    for (size_t i = 0; i < units.size(); ++i) {
        if (units[i].readStart >= target) return (units[i].shows & camera) ? int(i) : shown;
        if (units[i].shows & camera) shown = int(i);
    }
    return shown;
}

}  // namespace

bool DecodePeakPicture(CRecordReader& reader, const ActivityEvent& event, PeakPicture* out,
                       const std::atomic<bool>* stop) {
    *out = PeakPicture{};
    const uint64_t peakEnd = event.position;
    out->jumpTo = (peakEnd ? peakEnd - 1 : 0) & kBlockMask;
    if (!reader.IsOpen() || peakEnd == 0 || peakEnd > reader.Size()) return false;
    const int camera = std::clamp(event.channel, 0, kMaxChannels - 1);
    const uint16_t cameraBit = uint16_t(1u << camera);

    // Far enough back that the peak unit's start is read, then back to the full pictures
    // that the pictures from there build on, as a clip's start is found.
    const uint64_t reach = uint64_t(kMaxVideoUnit) + kBlockSize;
    const uint64_t from = peakEnd > reach ? peakEnd - reach : 0;
    const uint64_t start = reader.CleanClipStart(from, peakEnd);
    if (!reader.SetPosition(start)) return false;

    VideoDecoder decoder;
    decoder.Reset(reader.Format());
    auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    // One picture per decoder channel: a picture of changes builds on its own camera's.
    auto pictures = std::make_unique<uint8_t[]>(size_t(kMaxChannels) * kPictureBufferSize);
    bool exact[kMaxChannels] = {};
    unsigned widths[kMaxChannels] = {}, heights[kMaxChannels] = {};
    std::vector<ReadUnit> units;
    int peak = -1;
    uint64_t stopAt = 0;
    for (unsigned count = 0;; ++count) {
        if (stop && (count & 63) == 63 && stop->load()) return false;
        const uint64_t before = reader.Position();
        const uint32_t n = reader.ReadNext(unit.get());
        if (n == 0) {
            if (reader.SkippedBlock() && reader.Position() > before) continue;
            break;
        }
        const uint64_t after = reader.Position();
        if (peak >= 0 && before >= stopAt) break;
        if (reader.Audio()) continue;
        ReadUnit read{before, after, 0};
        if (decoder.ParseHeader(unit.get(), n)) {
            const PictureChannels channels = ParsedPictureChannels(decoder);
            read.shows = ChannelBits(channels);
            if (peak < 0) {
                const int key = std::clamp(decoder.Channel(), 0, kMaxChannels - 1);
                const unsigned w = decoder.Width(), h = decoder.Height();
                uint8_t* picture = pictures.get() + size_t(key) * kPictureBufferSize;
                const bool full = IsFullPicture(decoder.videoFormat, unit[3], unit[4]);
                // Changes over another moment or another size are no recorded picture.
                if (full || (exact[key] && widths[key] == w && heights[key] == h)) {
                    exact[key] = decoder.Decode(unit.get(), n, picture) != 0;
                    widths[key] = w;
                    heights[key] = h;
                } else {
                    exact[key] = false;
                }
                if (after == peakEnd && (read.shows & cameraBit)) {
                    if (exact[key]) {
                        std::vector<uint8_t> halves(2 * PictureBytes(w / 2, h));
                        const ChannelPictures parts =
                            SplitChannelPictures(channels, picture, w, h, halves.data(),
                                                 halves.data() + PictureBytes(w / 2, h));
                        for (const auto& part : parts) {
                            if (part.channel != camera) continue;
                            out->exact = true;
                            out->width = int(part.width);
                            out->height = int(part.height);
                            out->yuv.assign(part.yuv,
                                            part.yuv + PictureBytes(part.width, part.height));
                        }
                    }
                    peak = int(units.size());
                    stopAt = (before & kBlockMask) + uint64_t(kJumpCandidates) * kBlockSize;
                }
            }
        }
        units.push_back(read);
        if (peak < 0 && after > peakEnd) return false;  // passed it: the position is no unit's
    }
    if (peak < 0) return false;
    const uint64_t first = units[size_t(peak)].readStart & kBlockMask;
    for (int k = 0; k < kJumpCandidates; ++k) {
        const uint64_t target = first + uint64_t(k) * kBlockSize;
        if (target >= reader.Size()) break;
        if (ShownAfterJump(units, target, cameraBit) == peak) {
            out->jumpTo = target;
            out->jumpShowsPeak = true;
            break;
        }
    }
    if (!out->jumpShowsPeak) out->jumpTo = first;
    return true;
}

std::vector<uint8_t> ThumbnailOf(const PeakPicture& picture) {
    std::vector<uint8_t> rgb;
    const int w = picture.width, h = picture.height;
    if (!picture.exact || w <= 0 || h <= 0 || picture.yuv.size() < PictureBytes(w, h)) return rgb;
    std::vector<uint8_t> bgrx(size_t(w) * h * 4);
    YuvToSurface(Rgb32, bgrx.data(), picture.yuv.data(), w, h);
    rgb.resize(size_t(kThumbnailWidth) * kThumbnailHeight * 3);
    uint8_t* to = rgb.data();
    for (int y = 0; y < kThumbnailHeight; ++y) {
        const int sy = int(int64_t(2 * y + 1) * h / (2 * kThumbnailHeight));
        for (int x = 0; x < kThumbnailWidth; ++x) {
            const int sx = int(int64_t(2 * x + 1) * w / (2 * kThumbnailWidth));
            const uint8_t* p = bgrx.data() + (size_t(sy) * w + sx) * 4;
            *to++ = p[2];
            *to++ = p[1];
            *to++ = p[0];
        }
    }
    return rgb;
}

ActivityJob::ActivityJob(ActivityJobRequest request) : m_request(std::move(request)) {}

ActivityJob::~ActivityJob() {
    CancelAndWait();
}

void ActivityJob::Progress(uint64_t done, uint64_t total, uint64_t pictures) {
    const double fraction = total ? double(std::min(done, total)) / double(total) : 0.0;
    SetProgress(uint64_t(fraction * kSearchShare * kProgressScale), kProgressScale);
    m_pictures.store(pictures);
}

bool ActivityJob::Work() {
    ActivityResult result;
    if (!SearchActivity(m_request.search, this, &result, &m_reason)) return false;
    m_pictures.store(result.pictures);
    std::vector<ActivityHit> hits;
    for (const ActivityEvent& event : result.events)
        if (event.channel >= 0 && event.channel < kMaxChannels &&
            (m_request.channels & (1u << event.channel)))
            hits.push_back(
                ActivityHit{event, (event.position ? event.position - 1 : 0) & kBlockMask, {}});

    // In the order of their peaks, as the list shows them and N steps through them.
    std::stable_sort(hits.begin(), hits.end(), [](const ActivityHit& a, const ActivityHit& b) {
        return a.event.peak != b.event.peak ? a.event.peak < b.event.peak
                                            : a.event.channel < b.event.channel;
    });
    // The peaks, read with a reader of the job's own.
    CRecordReader reader;
    reader.SetFormat(m_request.search.videoFormat);
    const bool opened = reader.Open(m_request.search.input, m_request.search.isDrive) != 0;
    for (size_t i = 0; opened && i < hits.size(); ++i) {
        if (CancelRequested()) {
            m_reason = "interrupted";
            return false;
        }
        PeakPicture peak;
        DecodePeakPicture(reader, hits[i].event, &peak, &CancelFlag());
        hits[i].jumpTo = peak.jumpTo;
        if (i < kMaxThumbnails) hits[i].thumbnail = ThumbnailOf(peak);
        const double fraction = kSearchShare + (1 - kSearchShare) * double(i + 1) / hits.size();
        SetProgress(uint64_t(fraction * kProgressScale), kProgressScale);
    }
    if (CancelRequested()) {
        m_reason = "interrupted";
        return false;
    }
    SetProgress(kProgressScale, kProgressScale);
    m_hits = std::move(hits);
    return true;
}

}  // namespace quorvan
