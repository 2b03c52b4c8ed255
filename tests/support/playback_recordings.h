// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recordings made with the project's own encoder and writer for checking what playback
// shows against a sequential decode: many cameras with pictures of changes between
// staggered full pictures and sound between them, and one camera whose full pictures lie
// farther apart than playback reads back for them.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvan::fixtures {

struct CameraRecordingPlan {
    int channels = 16;
    int picturesPerChannel = 24;
    int fullEvery = 8;  // per camera; the cameras' full pictures fall at different moments
    int height = 224;
    int64_t startSeconds = 1767261600;  // 2026-01-01 10:00:00 UTC
    int64_t pictureMicros = 37500;      // recorded time of one picture of any camera
    bool sound = true;                  // a sound unit after every fourth picture
    int frameSkip = 2;
    // Irregular order: the cameras' pictures in runs of one to four, the cameras in a
    // shuffled order (seeded), instead of one picture of each in turn.
    bool bursts = false;
    uint32_t seed = 1;
    bool mixedHeights = false;  // odd cameras 640 x 272, the others `height`
    int damagedEvery = 0;       // > 0: every n-th picture has bytes of its body overwritten
};

// Writes the recording (VideoFormat 6) to path; false with the reason when it cannot.
bool WriteCameraRecording(const std::string& path, const CameraRecordingPlan& plan,
                          std::string* reason);

// Camera 1 (channel 1): a full picture, pictures of changes only over more than gapBytes
// of recording, a second full picture, and more pictures of changes. Camera 0 fills the gap
// with large full pictures. fullPositions are camera 1's full pictures, as the reader's
// position after each (the position zrf units and zrf decode --framecrc print).
struct SparseFullRecording {
    std::vector<uint64_t> fullPositions;
    uint64_t size = 0;
};
bool WriteSparseFullRecording(const std::string& path, uint64_t gapBytes, SparseFullRecording* out,
                              std::string* reason);

}  // namespace quorvan::fixtures
