// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Offline export: a time range of one channel, or of a grid of channels, from a recording
// into an MP4, Matroska or AVI file, decoded as fast as the machine allows rather than at
// the recorded pace. Pictures take their place on the output timeline by their recorded
// order and (frameSkip + 1) x frameInterval, as the player paces them, bounded by the block
// times so that a wild frameSkip cannot stretch the file; each output frame shows every
// cell's latest picture.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "export/export_formats.h"
#include "frame/frame_model.h"

namespace quorvan {

constexpr uint64_t kExportWarmUpBytes = uint64_t{4} << 20;

struct ExportRequest {
    std::string input;
    int videoFormat = kConfiguredVideoFormat;
    bool isDrive = false;
    int audioFormat = kConfiguredAudioFormat;
    int sampleRate = kConfiguredSampleRate;

    std::string output;  // a temporary file beside it is renamed over it at the end
    ExportContainer container = ExportContainer::kMp4;

    int channel = 0;
    int gridCells = 0;  // 1, 4, 9 or 16: channels 0 .. cells-1 in the viewer's grid; 0: `channel`
    int gridPage = 0;   // the grid's page: channels page x cells on, as the viewer pages them
    // Block times, read as wall-clock fields; pictures and sound from `from` up to, not
    // including, `to`. Seconds since the epoch of those fields; -1: open end. On a drive with
    // no byte range, reading starts at the jump to `from` (the oldest block without it) and
    // goes on in ring order, round a full disk's end, up to `to` or the newest block.
    int64_t fromSeconds = -1;
    int64_t toSeconds = -1;
    // Byte positions of the recording, as the player's marks give them: the units whose last
    // byte lies from `fromByte` up to, not including, `toByte` (0: the end). Both ranges
    // apply when both are given. Reading starts up to kExportWarmUpBytes before fromByte, so
    // that pictures which code only their changes find what they change.
    uint64_t fromByte = 0;
    uint64_t toByte = 0;

    ExportVideoCodec codec = ExportVideoCodec::kH264;
    int quality = -1;  // H.264 CRF (default 23); MPEG-4 Part 2 and Motion JPEG quantiser (3)
    // Encoder threads (0: the encoder's choice), and the threads that decode and scale the
    // channels' pictures beside the one that encodes (0: one per processor; 1: everything on
    // the calling thread). The pictures are the same with any.
    int threads = 0;
    int width = 0, height = 0;  // 0: the picture width by twice its height, as a capture
    bool labels = false;        // burn in "KAH# n " and the picture's time
    bool audio = true;
    // Tags of the file (title, comment, creation_time, ...); an MP4 keeps every one.
    std::vector<std::pair<std::string, std::string>> metadata;
};

struct ExportResult {
    uint64_t pictures = 0;  // decoded pictures that went onto the timeline
    uint64_t frames = 0;    // output frames
    uint64_t audioSamples = 0;
    int width = 0, height = 0;
    int rateNum = 0, rateDen = 0;  // output frames per second
    double seconds = 0;            // wall-clock time of the export
};

// Called between units, on the thread that runs the export; Stop() is how an interrupt ends
// it.
class ExportObserver {
  public:
    virtual ~ExportObserver() = default;
    // position of size: how far through the bytes the export reads (the whole recording, a
    // byte range with its warm-up, or a drive's time range in ring order).
    virtual void Progress(uint64_t position, uint64_t size, uint64_t pictures) = 0;
    virtual bool Stop() = 0;
};

// Runs the export. False with the reason on failure or when stopped; nothing is left at
// the output path then (an existing file there stays as it was).
bool ExportRecording(const ExportRequest& request, ExportObserver* observer, ExportResult* result,
                     std::string* reason);

}  // namespace quorvan
