// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Dual pictures: a decoded picture that carries two channels side by side. What every
// reader of decoded units (playback, the export, zrf decode) does with a unit's picture:
// it is one channel's picture, or it splits into the halves of two channels, either of
// which may be hidden.

#include <cstddef>
#include <cstdint>

namespace quorvan {

class VideoDecoder;

// Bytes of a planar 4:2:0 picture of w x h.
constexpr size_t PictureBytes(unsigned w, unsigned h) {
    return static_cast<size_t>(w) * h + 2 * (static_cast<size_t>(w / 2) * (h / 2));
}

// Splits a planar 4:2:0 picture of w x h into its left and right halves, each a w/2 x h
// picture in the same layout (PictureBytes(w / 2, h) bytes): every luma row gives its first
// w/2 bytes to the left half and the next w/2 to the right, every chroma row its first w/4
// and the next w/4. w must be a multiple of 4 and h even; otherwise nothing is written and
// the result is false.
bool SplitDualPicture(const uint8_t* picture, unsigned w, unsigned h, uint8_t* left,
                      uint8_t* right);

// The channels a decoded picture shows.
struct PictureChannels {
    int channel = 0;  // a single picture's
    bool dual = false;
    int firstChannel = 0;   // a dual picture's left half
    int secondChannel = 0;  // and its right half
    bool firstHidden = false;
    bool secondHidden = false;
};

// Of the unit the decoder has just parsed.
PictureChannels ParsedPictureChannels(const VideoDecoder& video);

// One bit per channel shown (channels 0 to 15): a dual picture's halves that are not hidden.
uint16_t ChannelBits(const PictureChannels& channels);

// The pictures of the channels a decoded picture shows, in the order left, right.
struct ChannelPictures {
    struct Picture {
        int channel = 0;
        const uint8_t* yuv = nullptr;  // planar 4:2:0
        unsigned width = 0;
        unsigned height = 0;
    };
    Picture pictures[2];
    int count = 0;
    bool unsplit = false;  // a dual picture of a size that has no whole halves

    const Picture* begin() const { return pictures; }
    const Picture* end() const { return pictures + count; }
};

// A decoded w x h picture as its channels' pictures: a single picture as it is; a dual
// picture split into `left` and `right` (PictureBytes(w / 2, h) bytes each, both written),
// its halves that are not hidden. None when both are hidden, or when the picture cannot be
// split (see SplitDualPicture), which `unsplit` tells.
ChannelPictures SplitChannelPictures(const PictureChannels& channels, const uint8_t* picture,
                                     unsigned w, unsigned h, uint8_t* left, uint8_t* right);

}  // namespace quorvan
