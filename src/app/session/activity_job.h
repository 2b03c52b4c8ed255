// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Поиск движения..." as a background job: the activity search over the open recording, then
// each event's peak picture decoded exactly (from its camera's previous full picture on),
// made into a thumbnail, with the block a jump goes to so that the peak is what the camera
// shows there. Nothing of the window is touched; the results are read once it is over.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "activity/activity_search.h"
#include "app/session/background_job.h"

namespace quorvan {

class CRecordReader;

// Thumbnails: the size of the video area's cell at a fifth (640 x 448).
constexpr int kThumbnailWidth = 128;
constexpr int kThumbnailHeight = 90;
// Peaks decoded for thumbnails; the events after these still get their jump.
constexpr size_t kMaxThumbnails = 500;

struct ActivityJobRequest {
    ActivityRequest search;
    // The cameras whose events are kept, one bit each (the visible ones, or one).
    uint16_t channels = 0xFFFF;
};

// The peak picture of an event as the camera shows it: its own picture (a dual picture's
// half), planar 4:2:0.
struct PeakPicture {
    bool exact = false;  // decoded from the camera's full picture on, without a gap
    int width = 0, height = 0;
    std::vector<uint8_t> yuv;
    // The byte a jump goes to so that the camera shows this picture (a block start); the
    // peak's own block when no such block was found.
    uint64_t jumpTo = 0;
    bool jumpShowsPeak = false;
};

// Decodes the event's peak picture with the reader (opened on the recording, any position):
// back to the camera's previous full picture (as a clip's start is found) and forward to the
// unit that ends at the event's position. False when the peak unit was not found; *out then
// has only jumpTo. `stop`, when set, ends it early.
bool DecodePeakPicture(CRecordReader& reader, const ActivityEvent& event, PeakPicture* out,
                       const std::atomic<bool>* stop = nullptr);

// The picture scaled to the thumbnail size, nearest-neighbour, as 24-bit RGB rows.
std::vector<uint8_t> ThumbnailOf(const PeakPicture& picture);

struct ActivityHit {
    ActivityEvent event;
    uint64_t jumpTo = 0;
    std::vector<uint8_t> thumbnail;  // kThumbnailWidth x kThumbnailHeight RGB; empty: none
};

class ActivityJob final : public BackgroundJob, private ActivityObserver {
  public:
    explicit ActivityJob(ActivityJobRequest request);
    ~ActivityJob() override;

    const ActivityJobRequest& Request() const { return m_request; }
    // Pictures measured so far.
    uint64_t Pictures() const { return m_pictures.load(); }
    // Once Finished: the events in time order, and why a search failed.
    const std::vector<ActivityHit>& Hits() const { return m_hits; }
    const std::string& Reason() const { return m_reason; }

  private:
    bool Work() override;
    void Progress(uint64_t done, uint64_t total, uint64_t pictures) override;
    bool Stop() override { return CancelRequested(); }

    const ActivityJobRequest m_request;
    std::atomic<uint64_t> m_pictures{0};
    // Written by the thread before it finishes, read after.
    std::vector<ActivityHit> m_hits;
    std::string m_reason;
};

}  // namespace quorvan
