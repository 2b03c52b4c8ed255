// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The decode buffers of the file playback loop, one per channel, and whether each holds an
// exact picture: what decoding the channel's units one after another from its last full
// picture gives. A picture that codes only its changes builds on its buffer, so after a
// jump the buffer holds another moment and the result would show things never recorded;
// such a picture is not decoded, and its channel waits for its next full picture.

#include <cstdint>
#include <memory>

#include "codec/dual_picture.h"
#include "codec/video_decoder.h"
#include "engine/file_playback_picture.h"
#include "frame/frame_model.h"

namespace quorvan {

// What a decoded picture is and where it came from.
struct ChainPicture {
    uint64_t position = 0;  // the reader's position after the forward read of its unit
    FrameTime time;         // of the block the unit ended in
    int frameSkip = 0;
    unsigned width = 0;
    unsigned height = 0;
    int key = 0;  // the decode buffer: the decoder's channel
    PictureChannels channels;
};

// Whether the unit the decoder has just parsed is a full picture (every macroblock coded).
bool ParsedFullPicture(const VideoDecoder& video, const uint8_t* unit, uint32_t length);
// The decode buffer of the unit the decoder has just parsed.
int ParsedKey(const VideoDecoder& video);
// Channels a parsed unit shows, one bit each: a dual picture its halves that are not hidden.
uint16_t ParsedChannels(const VideoDecoder& video);

class DecodeChain {
  public:
    bool Allocate();
    // Every buffer stale: after a jump, a change of direction or a reading elsewhere.
    void Forget();
    // Decodes the unit the decoder has just parsed into its buffer, when the result is
    // exact: a full picture always, a picture of changes only over an exact picture of its
    // size. True when the buffer then holds this unit's exact picture; a failed decode leaves
    // the buffer stale.
    bool Decode(VideoDecoder& video, const uint8_t* unit, uint32_t length, uint64_t position,
                const FrameTime& time, int frameSkip);
    bool Exact(int key) const { return key >= 0 && key < kMaxChannels && m_exact[key]; }
    const uint8_t* Buffer(int key) const;
    const ChainPicture& Info(int key) const { return m_info[key]; }

  private:
    std::unique_ptr<uint8_t[]> m_pictures;
    DecodeBufferSizes m_sizes;
    bool m_exact[kMaxChannels] = {};
    ChainPicture m_info[kMaxChannels];
};

}  // namespace quorvan
