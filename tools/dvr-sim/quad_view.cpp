// SPDX-License-Identifier: GPL-3.0-or-later
#include "quad_view.h"

#include <cstring>

#include "frame/frame_model.h"

namespace quorvan::dvrsim {

namespace {

// Scales a plane of sw x sh into dw x dh at dst (stride dstStride) by averaging the 2 x 2
// samples each destination sample starts at: a box filter when the sizes are exactly 2:1.
void HalvePlane(const uint8_t* src, unsigned sw, unsigned sh, uint8_t* dst, unsigned dstStride,
                unsigned dw, unsigned dh) {
    for (unsigned y = 0; y < dh; ++y) {
        // At 2:1 row 3 reads source rows 6 and 7. The second row, like the second column below, is
        // clamped to the last one so that it never reads past the plane.
        const unsigned sy = y * sh / dh;
        const unsigned sy1 = sy + 1 < sh ? sy + 1 : sy;
        const uint8_t* r0 = src + size_t(sy) * sw;
        const uint8_t* r1 = src + size_t(sy1) * sw;
        uint8_t* d = dst + size_t(y) * dstStride;
        for (unsigned x = 0; x < dw; ++x) {
            const unsigned sx = x * sw / dw;
            const unsigned sx1 = sx + 1 < sw ? sx + 1 : sx;
            // The added 2 rounds to nearest: samples 1, 1, 2, 2 sum to 6 and give 2, not 1.
            d[x] = uint8_t((r0[sx] + r0[sx1] + r1[sx] + r1[sx1] + 2) / 4);
        }
    }
}

void FillPlane(uint8_t* dst, unsigned stride, unsigned w, unsigned h, uint8_t value) {
    for (unsigned y = 0; y < h; ++y) std::memset(dst + size_t(y) * stride, value, w);
}

}  // namespace

QuadView::QuadView(int sourceFormat, int quantiser) : m_composite(new uint8_t[kPictureBufferSize]) {
    m_decoder.Reset(sourceFormat);
    EncoderSettings settings;
    settings.videoFormat = ZK_ZKN;
    settings.quantiser = quantiser;
    m_encoder.SetSettings(settings);
    for (auto& picture : m_pictures) {
        picture.reset(new uint8_t[kPictureBufferSize]);
        // Feed keeps whatever a picture does not code, so the buffers must hold defined bytes
        // before the first decode.
        std::memset(picture.get(), 0, kPictureBufferSize);
    }
}

QuadView::~QuadView() = default;

bool QuadView::Feed(const uint8_t* unit, uint32_t length, int channel) {
    if (channel < 0 || channel >= kQuadChannels) return false;
    if (m_decoder.ParseHeader(unit, length) == 0) return false;
    if (!m_decoder.Decode(unit, length, m_pictures[channel].get())) return false;
    // Set only after a successful decode: a channel whose width is still 0 has no picture, and
    // Compose relies on that.
    m_size[channel] = {m_decoder.Width(), m_decoder.Height()};
    return true;
}

void QuadView::Compose() {
    const unsigned w = m_size[0].width, h = m_size[0].height;
    uint8_t* y = m_composite.get();
    uint8_t* cb = y + size_t(w) * h;
    uint8_t* cr = cb + size_t(w / 2) * (h / 2);
    for (int c = 0; c < kQuadChannels; ++c) {
        // Channels fill the quarters left to right, then top to bottom. In a 704 x 480 composite
        // channel 3 starts at luma (352, 240) and chroma (176, 120).
        const unsigned qx = (c % 2) * (w / 2), qy = (c / 2) * (h / 2);
        uint8_t* dy = y + size_t(qy) * w + qx;
        uint8_t* dcb = cb + size_t(qy / 2) * (w / 2) + qx / 2;
        uint8_t* dcr = cr + size_t(qy / 2) * (w / 2) + qx / 2;
        const Size s = m_size[c];
        if (s.width == 0) {
            // Luma 0 with both chroma planes at the neutral 128 is black; zero chroma would tint
            // the quarter.
            FillPlane(dy, w, w / 2, h / 2, 0);
            FillPlane(dcb, w / 2, w / 4, h / 4, 128);
            FillPlane(dcr, w / 2, w / 4, h / 4, 128);
            continue;
        }
        const uint8_t* sy = m_pictures[c].get();
        const uint8_t* scb = sy + size_t(s.width) * s.height;
        const uint8_t* scr = scb + size_t(s.width / 2) * (s.height / 2);
        HalvePlane(sy, s.width, s.height, dy, w, w / 2, h / 2);
        HalvePlane(scb, s.width / 2, s.height / 2, dcb, w / 2, w / 4, h / 4);
        HalvePlane(scr, s.width / 2, s.height / 2, dcr, w / 2, w / 4, h / 4);
    }
}

bool QuadView::Encode(uint16_t sequence, bool full, std::vector<uint8_t>* out) {
    if (m_size[0].width == 0) return false;
    Compose();
    PictureHeaderFields fields;
    fields.full = full;
    fields.sequence = sequence;
    return m_encoder.Encode(m_composite.get(), int(m_size[0].width), int(m_size[0].height), fields,
                            out);
}

}  // namespace quorvan::dvrsim
