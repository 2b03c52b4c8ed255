// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/file_playback_chain.h"

#include <algorithm>
#include <new>

namespace quorvan {

// Decodes parsed units into one buffer per channel and tracks which buffers still hold an exact
// picture. The decoder must have parsed the unit first, since key, size and channels are read from
// its state. A full picture makes its channel exact, pictures of changes then build on it, and a
// refusal, a failed decode or Forget makes it stale until the next full picture.
bool ParsedFullPicture(const VideoDecoder& video, const uint8_t* unit, uint32_t length) {
    return length > 4 && IsFullPicture(video.videoFormat, unit[3], unit[4]);
}

int ParsedKey(const VideoDecoder& video) {
    return std::clamp(video.Channel(), 0, kMaxChannels - 1);
}

uint16_t ParsedChannels(const VideoDecoder& video) {
    return ChannelBits(ParsedPictureChannels(video));
}

bool DecodeChain::Allocate() {
    m_pictures.reset(new (std::nothrow) uint8_t[kMaxChannels * kPictureBufferSize]);
    return m_pictures != nullptr;
}

void DecodeChain::Forget() {
    // Pixels, sizes and infos stay as they were; only the flags drop.
    std::fill(std::begin(m_exact), std::end(m_exact), false);
}

const uint8_t* DecodeChain::Buffer(int key) const {
    return m_pictures.get() + static_cast<size_t>(key) * kPictureBufferSize;
}

bool DecodeChain::Decode(VideoDecoder& video, const uint8_t* unit, uint32_t length,
                         uint64_t position, const FrameTime& time, int frameSkip) {
    const int key = ParsedKey(video);
    const unsigned w = video.Width();
    const unsigned h = video.Height();
    const bool full = ParsedFullPicture(video, unit, length);
    // Changes over another moment, or over a picture of another size, are not the picture
    // that was recorded.
    if (!full && !(m_exact[key] && m_info[key].width == w && m_info[key].height == h)) {
        // The skipped changes would be missing from the buffer, so later changes may not build on
        // it either.
        m_exact[key] = false;
        return false;
    }
    uint8_t* picture = m_pictures.get() + static_cast<size_t>(key) * kPictureBufferSize;
    // Blacks the buffer only on a change of size, so a picture of changes keeps its base.
    m_sizes.Prepare(key, picture, w, h);
    if (!video.Decode(unit, length, picture)) {
        m_exact[key] = false;  // a part of it may have been written
        return false;
    }
    m_exact[key] = true;
    ChainPicture& info = m_info[key];
    info.position = position;
    info.time = time;
    info.frameSkip = frameSkip;
    info.width = w;
    info.height = h;
    info.key = key;
    info.channels = ParsedPictureChannels(video);
    info.channels.channel = key;
    return true;
}

}  // namespace quorvan
