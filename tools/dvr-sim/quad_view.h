// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The quad view: the latest pictures of channels 0-3, each halved into a quarter of one
// picture of channel 0's size, re-encoded as a network picture.

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/video_decoder.h"
#include "codec/video_encoder.h"

namespace quorvan::dvrsim {

constexpr int kQuadChannels = 4;

class QuadView {
  public:
    QuadView(int sourceFormat, int quantiser);
    ~QuadView();
    QuadView(const QuadView&) = delete;
    QuadView& operator=(const QuadView&) = delete;

    // Decodes a picture of channel 0-3 onto that channel's picture, which keeps what the
    // picture does not code. False for other channels and for pictures that do not decode.
    bool Feed(const uint8_t* unit, uint32_t length, int channel);

    // Composes the quarters (black where a channel has no picture yet) and encodes them;
    // in header mode against the previous composite unless `full`. False before channel 0
    // has a picture.
    bool Encode(uint16_t sequence, bool full, std::vector<uint8_t>* out);

    // The composite last encoded: planar 4:2:0 of Width() x Height().
    const uint8_t* Composite() const { return m_composite.get(); }
    unsigned Width() const { return m_size[0].width; }
    unsigned Height() const { return m_size[0].height; }

  private:
    struct Size {
        unsigned width = 0;
        unsigned height = 0;
    };
    void Compose();

    VideoDecoder m_decoder;
    VideoEncoder m_encoder;
    std::unique_ptr<uint8_t[]> m_pictures[kQuadChannels];
    Size m_size[kQuadChannels];
    std::unique_ptr<uint8_t[]> m_composite;
};

}  // namespace quorvan::dvrsim
