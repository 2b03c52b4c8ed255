// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/video_encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "codec/coefficient_encode.h"
#include "codec/forward_dct.h"
#include "codec/idct.h"
#include "codec/intra_tables.h"
#include "codec/video_decoder.h"
#include "frame/frame_model.h"

namespace quorvan {

namespace {

constexpr int kWidth = 640;
constexpr int kMacroblockColumns = kWidth / 16;
// Room for the largest unit plus one macroblock's worst case, so a picture that grows too
// large is noticed after the macroblock that crossed the limit.
constexpr size_t kBitBufferSize = kMaxVideoUnit + 4096;

struct Quantiser {
    int scale = 0;
    uint32_t factor[64];     // scale * weight: the decoder's dequantisation table
    double inverseStep[64];  // 4 / factor: levels per unit of coefficient
    double zeroBelow[64];    // magnitudes up to here are nearer 0 than the first level
    void Build(int q) {
        scale = q;
        for (int k = 0; k < 64; ++k) {
            factor[k] = static_cast<uint32_t>(q) * kIntraWeights[k];
            inverseStep[k] = 4.0 / factor[k];
            zeroBelow[k] = (factor[k] >> 2) / 2.0;
        }
    }
};

// What the decoder makes of a level: (|level| * factor) >> 2, limited to -2048..2047.
inline int Dequantise(int level, uint32_t factor) {
    const uint32_t v = (static_cast<uint32_t>(std::abs(level)) * factor) >> 2;
    return level > 0 ? static_cast<int>(std::min<uint32_t>(v, 2047))
                     : -static_cast<int>(std::min<uint32_t>(v, 2048));
}

// The level whose reconstruction lies nearest the coefficient (the decoder truncates
// after scaling, so plain rounding of coefficient / step is not always the best one).
inline int Quantise(double coefficient, const Quantiser& q, int k) {
    const double magnitude = std::fabs(coefficient);
    if (magnitude <= q.zeroBelow[k]) return 0;
    const int guess = static_cast<int>(magnitude * q.inverseStep[k] + 0.5);
    const uint32_t limit = coefficient < 0 ? 2048 : 2047;
    int best = 0;
    double bestError = magnitude;
    for (int m = std::max(guess - 1, 1); m <= std::min(guess + 1, kMaxEscapeLevel); ++m) {
        const double r = std::min<uint32_t>((static_cast<uint32_t>(m) * q.factor[k]) >> 2, limit);
        const double error = std::fabs(r - magnitude);
        if (error < bestError) {
            best = m;
            bestError = error;
        }
    }
    return coefficient < 0 ? -best : best;
}

struct BlockCoder {
    BitWriter* writer = nullptr;
    const IdctRoutine* idct = nullptr;
    Quantiser quant;
    int codedBlocks = 0;
    int dcNudges = 0;

    // Codes one 8x8 block of src; stores the source samples in coded and what the decoder
    // will show in recon (all three with the same stride).
    void Code(const uint8_t* src, uint8_t* recon, uint8_t* coded, ptrdiff_t stride) {
        int sum = 0;
        for (int y = 0; y < 8; ++y) {
            const uint8_t* s = src + y * stride;
            std::memcpy(coded + y * stride, s, 8);
            for (int x = 0; x < 8; ++x) sum += s[x];
        }
        int dc = (sum + 32) >> 6;

        double coefficient[64];
        ForwardDct8x8(src, stride, coefficient);
        int levels[64];
        int first = 0, last = 0;
        for (int p = 1; p < 64; ++p) {
            levels[p] = Quantise(coefficient[kZigzag[p]], quant, kZigzag[p]);
            if (levels[p]) {
                if (!first) first = p;
                last = p;
            }
        }

        // A DC of 0 between long zero runs (a slice row 0, an increment with trailing
        // zeros and an empty luma field, a long code) could imitate a start code; one grey
        // level more cannot.
        const int after = first ? RunLevelLeadingZeros(first - 1, levels[first]) : 0;
        const int safe = SafeDc(dc, writer->ZeroRun(), after);
        dcNudges += safe != dc;
        dc = safe;

        writer->Put(static_cast<uint32_t>(dc), 8);
        int run = 0;
        for (int p = 1; p <= last; ++p) {
            if (!levels[p]) {
                ++run;
                continue;
            }
            PutRunLevel(*writer, run, levels[p]);
            run = 0;
        }
        writer->Put(kEndOfBlockCode.bits, kEndOfBlockCode.length);

        alignas(16) int16_t block[64] = {};
        block[0] = static_cast<int16_t>(dc * 8);
        for (int p = first; p && p <= last; ++p)
            if (levels[p])
                block[kZigzag[p]] =
                    static_cast<int16_t>(Dequantise(levels[p], quant.factor[kZigzag[p]]));
        idct->transformPut(block, recon, stride);
        ++codedBlocks;
    }
};

// Whether the 8x8 block at src moved away from what was coded there last time.
inline bool BlockChanged(const uint8_t* src, const uint8_t* coded, ptrdiff_t stride, int sadLimit,
                         int peakLimit) {
    int sad = 0, peak = 0;
    for (int y = 0; y < 8; ++y) {
        const uint8_t* a = src + y * stride;
        const uint8_t* b = coded + y * stride;
        for (int x = 0; x < 8; ++x) {
            const int d = std::abs(a[x] - b[x]);
            sad += d;
            peak = std::max(peak, d);
        }
    }
    return sad > sadLimit || peak > peakLimit;
}

}  // namespace

struct VideoEncoder::Reference {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> recon;  // what the decoder holds
    std::vector<uint8_t> coded;  // source samples each block was last coded from
};

struct VideoEncoder::Work {
    std::vector<uint8_t> bits = std::vector<uint8_t>(kBitBufferSize);
    std::vector<uint8_t> recon = std::vector<uint8_t>(kPictureBufferSize);
    std::vector<uint8_t> coded = std::vector<uint8_t>(kPictureBufferSize);
    BitWriter writer;
    BlockCoder coder;
    int codedMacroblocks = 0;
};

VideoEncoder::VideoEncoder(const EncoderSettings& settings) : m_settings(settings) {}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::SetSettings(const EncoderSettings& settings) {
    m_settings = settings;
}

void VideoEncoder::ResetReferences() {
    for (auto& ref : m_refs)
        if (ref) ref->width = ref->height = 0;
}

int VideoEncoder::DecoderChannel(int videoFormat, int channel) {
    if (videoFormat == ZK_ZKN) return 0;
    if (videoFormat == ZK_ZK4) return (channel & 7) >= 4 ? 0 : (channel & 7);
    return channel & 15;
}

const uint8_t* VideoEncoder::Reconstruction(int decoderChannel) const {
    if (decoderChannel < 0 || decoderChannel >= 16) return nullptr;
    const Reference* ref = m_refs[decoderChannel].get();
    return ref && ref->width ? ref->recon.data() : nullptr;
}

bool VideoEncoder::Encode(const uint8_t* picture, int width, int height,
                          const PictureHeaderFields& fields, std::vector<uint8_t>* out) {
    const EncoderSettings& s = m_settings;
    if (!picture || !out) return false;
    if (width != kWidth || (height != 224 && height != 272)) return false;
    if (s.videoFormat < 0 || s.videoFormat >= kVideoFormatCount) return false;
    if (s.quantiser < 1 || s.quantiser > 14) return false;
    const int maxChannel = s.videoFormat == ZK_ZK4 ? 7 : 15;
    if (s.videoFormat != ZK_ZKN && (fields.channel < 0 || fields.channel > maxChannel))
        return false;
    if (s.videoFormat == ZK_ZKT3 && fields.dual &&
        (fields.secondChannel < 0 || fields.secondChannel > 15))
        return false;

    if (!m_work) m_work = std::make_unique<Work>();
    auto& ref = m_refs[DecoderChannel(s.videoFormat, fields.channel)];
    if (!ref) ref = std::make_unique<Reference>();
    if (ref->recon.empty()) {
        ref->recon.resize(kPictureBufferSize);
        ref->coded.resize(kPictureBufferSize);
    }
    const bool full = fields.full || ref->width != width || ref->height != height;

    // Each pass starts from the reference again, so a pass that overflows leaves no trace.
    int q = s.quantiser;
    while (!EncodeAt(picture, width, height, fields, full, q, *ref))
        if (++q > 14) return false;

    Work& w = *m_work;
    std::swap(ref->recon, w.recon);
    std::swap(ref->coded, w.coded);
    ref->width = width;
    ref->height = height;
    out->assign(w.bits.begin(), w.bits.begin() + static_cast<ptrdiff_t>(w.writer.ByteCount()));

    m_stats.bytes = out->size();
    m_stats.quantiser = q;
    m_stats.full = full;
    m_stats.codedBlocks = w.coder.codedBlocks;
    m_stats.codedMacroblocks = w.codedMacroblocks;
    m_stats.dcNudges = w.coder.dcNudges;
    return true;
}

bool VideoEncoder::EncodeAt(const uint8_t* picture, int width, int height,
                            const PictureHeaderFields& fields, bool full, int quantiser,
                            Reference& ref) {
    const EncoderSettings& s = m_settings;
    Work& w = *m_work;
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t pictureSize = lumaSize * 3 / 2;
    if (!full) {
        std::memcpy(w.recon.data(), ref.recon.data(), pictureSize);
        std::memcpy(w.coded.data(), ref.coded.data(), pictureSize);
    }

    BitWriter& bw = w.writer;
    bw.Reset(w.bits.data(), w.bits.size());
    BlockCoder& coder = w.coder;
    coder.writer = &bw;
    coder.idct = &SelectIdct();
    if (coder.quant.scale != quantiser) coder.quant.Build(quantiser);
    coder.codedBlocks = 0;
    coder.dcNudges = 0;
    w.codedMacroblocks = 0;

    // Picture header. Layouts 0 and 2 carry the picture kind in byte 4 as well.
    bw.Put(kStartCodePrefix, 24);
    bw.Put(full ? kTypeVideoFull : kTypeVideoPredicted, 8);
    const uint32_t q = static_cast<uint32_t>(quantiser);
    switch (s.videoFormat) {
        case ZK_ZK4:
            bw.Put((full ? 0x80u : 0u) | q << 3 | static_cast<uint32_t>(fields.channel & 7), 8);
            break;
        case ZK_ZKN:
            bw.Put((full ? 0x80u : 0u) | q << 3, 8);
            bw.Put(fields.sequence, 16);
            break;
        default:
            bw.Put(q << 4 | static_cast<uint32_t>(fields.channel & 15), 8);
            if (s.videoFormat == ZK_ZKT3) {
                uint32_t dual = 0;
                if (fields.dual)
                    dual = 0x80u | static_cast<uint32_t>(fields.secondChannel & 15) << 3 |
                           (fields.firstHidden ? 4u : 0u) | (fields.secondHidden ? 2u : 0u);
                bw.Put(dual, 8);
            }
            break;
    }

    const ptrdiff_t lumaStride = width;
    const ptrdiff_t chromaStride = width / 2;
    const size_t cbOffset = lumaSize;
    const size_t crOffset = lumaSize + lumaSize / 4;
    const int sadLimit = 64 * std::max(s.skipThreshold, 0);
    const int peakLimit = std::max(s.peakThreshold, 0);

    for (int row = 0; row < height / 16; ++row) {
        bw.Put(kStartCodePrefix, 24);
        bw.Put(static_cast<uint32_t>(row), 5);
        int previous = -1;
        for (int col = 0; col < kMacroblockColumns; ++col) {
            size_t offsets[6];
            ptrdiff_t strides[6];
            for (int j = 0; j < 4; ++j) {
                offsets[j] = static_cast<size_t>(16 * row + 8 * (j / 2)) * lumaStride +
                             static_cast<size_t>(16 * col + 8 * (j % 2));
                strides[j] = lumaStride;
            }
            const size_t chroma = static_cast<size_t>(8 * row) * chromaStride + 8 * col;
            offsets[4] = cbOffset + chroma;
            offsets[5] = crOffset + chroma;
            strides[4] = strides[5] = chromaStride;

            bool coded[6] = {true, true, true, true, true, true};
            if (!full) {
                bool any = false;
                for (int j = 0; j < 6; ++j) {
                    coded[j] = BlockChanged(picture + offsets[j], w.coded.data() + offsets[j],
                                            strides[j], sadLimit, peakLimit);
                    any = any || coded[j];
                }
                if (!any) continue;
                bw.Put(static_cast<uint32_t>(col - previous), 6);
                bw.Put((coded[3] ? 8u : 0u) | (coded[2] ? 4u : 0u) | (coded[1] ? 2u : 0u) |
                           (coded[0] ? 1u : 0u),
                       4);
                coded[4] = coded[5] = true;  // chroma always follows
                previous = col;
            }
            for (int j = 0; j < 6; ++j)
                if (coded[j])
                    coder.Code(picture + offsets[j], w.recon.data() + offsets[j],
                               w.coded.data() + offsets[j], strides[j]);
            ++w.codedMacroblocks;
            if (bw.ByteCount() > kMaxVideoUnit) return false;
        }
        // A slice that stops short of the last column says so; one whose last macroblock is
        // in the last column has ended already.
        if (!full && previous != kMacroblockColumns - 1) bw.Put(0, 6);
        bw.AlignZero();
    }
    return bw.ByteCount() <= kMaxVideoUnit;
}

}  // namespace quorvan
