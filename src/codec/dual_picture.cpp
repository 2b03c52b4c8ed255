// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/dual_picture.h"

#include <cstring>

#include "codec/video_decoder.h"

namespace quorvan {

namespace {

// rows rows of 2 x half bytes each (stride 2 x half) into two planes of stride half.
void SplitPlane(const uint8_t* src, size_t half, unsigned rows, uint8_t* left, uint8_t* right) {
    for (unsigned y = 0; y < rows; ++y) {
        std::memcpy(left, src, half);
        std::memcpy(right, src + half, half);
        src += 2 * half;
        left += half;
        right += half;
    }
}

}  // namespace

bool SplitDualPicture(const uint8_t* picture, unsigned w, unsigned h, uint8_t* left,
                      uint8_t* right) {
    // Chroma rows are w / 2 bytes and are halved again, hence the multiple of 4: w = 6 would leave
    // 3-byte chroma rows with no middle. The test comes before the first write, so a refusal
    // leaves both outputs untouched.
    if (!picture || !left || !right || w == 0 || h == 0 || w % 4 != 0 || h % 2 != 0) return false;
    // For 8 x 4, the luma half row is 4 bytes and the chroma half row 2; cb starts at 32 and cr at
    // 40. Each output holds luma at 0, cb at 16 and cr at 20, 24 bytes in all.
    const size_t lumaHalf = w / 2;
    const size_t chromaHalf = w / 4;
    const size_t halfLumaPlane = lumaHalf * h;
    const size_t halfChromaPlane = chromaHalf * (h / 2);
    const uint8_t* cb = picture + static_cast<size_t>(w) * h;
    const uint8_t* cr = cb + static_cast<size_t>(w / 2) * (h / 2);
    SplitPlane(picture, lumaHalf, h, left, right);
    SplitPlane(cb, chromaHalf, h / 2, left + halfLumaPlane, right + halfLumaPlane);
    SplitPlane(cr, chromaHalf, h / 2, left + halfLumaPlane + halfChromaPlane,
               right + halfLumaPlane + halfChromaPlane);
    return true;
}

PictureChannels ParsedPictureChannels(const VideoDecoder& video) {
    PictureChannels channels;
    channels.channel = video.Channel();
    channels.dual = video.dualPicture != 0;
    channels.firstChannel = video.firstChannel;
    channels.secondChannel = video.secondChannel;
    channels.firstHidden = video.firstHidden != 0;
    channels.secondHidden = video.secondHidden != 0;
    return channels;
}

uint16_t ChannelBits(const PictureChannels& channels) {
    auto bit = [](int channel) {
        // A channel outside 0 to 15 adds no bit, which also keeps the shift count valid. Channels
        // 3 and 5 both shown give 0x0028.
        return channel >= 0 && channel < 16 ? uint16_t(1u << channel) : uint16_t(0);
    };
    if (!channels.dual) return bit(channels.channel);
    return uint16_t((channels.firstHidden ? 0 : bit(channels.firstChannel)) |
                    (channels.secondHidden ? 0 : bit(channels.secondChannel)));
}

ChannelPictures SplitChannelPictures(const PictureChannels& channels, const uint8_t* picture,
                                     unsigned w, unsigned h, uint8_t* left, uint8_t* right) {
    ChannelPictures out;
    if (!channels.dual) {
        // Points at the caller's picture without copying, so that buffer must outlive the result;
        // left and right stay unused.
        out.pictures[out.count++] = {channels.channel, picture, w, h};
        return out;
    }
    if (!SplitDualPicture(picture, w, h, left, right)) {
        out.unsplit = true;
        return out;
    }
    // Entries are packed: with the left half hidden, the right one lands in pictures[0], so
    // identify a picture by its channel, not its index.
    if (!channels.firstHidden) out.pictures[out.count++] = {channels.firstChannel, left, w / 2, h};
    if (!channels.secondHidden)
        out.pictures[out.count++] = {channels.secondChannel, right, w / 2, h};
    return out;
}

}  // namespace quorvan
