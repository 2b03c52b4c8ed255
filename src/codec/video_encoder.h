// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Encoder of DVR pictures: the other direction of VideoDecoder, for samples, tests, the
// DVR emulator and users' own clips. Forward DCT, quantisation against the intra matrix
// and the same coefficient code with escapes; full pictures or header mode with
// conditional replenishment against the previous picture.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace quorvan {

struct EncoderSettings {
    int videoFormat = 6;  // header layout 0-6
    int quantiser = 2;    // 1-14
    // Header mode: a macroblock whose blocks all differ from the previous picture by at
    // most this mean absolute difference is skipped; a luma block likewise left uncoded.
    int skipThreshold = 2;
    // ... and by at most this much in any one sample (small sharp changes, such as a digit
    // of a clock, move few samples a lot).
    int peakThreshold = 16;
};

struct PictureHeaderFields {
    int channel = 0;        // 0-15 (0-7 in layout 0, where 4-7 decode as 0; layout 2 has none)
    bool full = true;       // full picture: every macroblock coded, no macroblock headers
    uint16_t sequence = 0;  // layout 2: bytes 5-6
    bool dual = false;      // layout 5
    int secondChannel = 0;
    bool firstHidden = false;
    bool secondHidden = false;
};

// What the last successful Encode produced.
struct EncodeStats {
    size_t bytes = 0;
    int quantiser = 0;  // the one in the header: raised above the setting when needed to fit
    bool full = false;  // a full picture (requested, or forced: no usable previous picture)
    int codedMacroblocks = 0;
    int codedBlocks = 0;
    int dcNudges = 0;  // DC values moved by one to keep a start code out of the data
};

class VideoEncoder {
  public:
    explicit VideoEncoder(const EncoderSettings& settings = {});
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    void SetSettings(const EncoderSettings& settings);
    const EncoderSettings& Settings() const { return m_settings; }

    // Encodes a planar 4:2:0 picture of 640x224 or 640x272 into out (replaced), start code
    // included. With fields.full false the picture is coded in header mode against the
    // previous picture given to this encoder for the same channel, which the caller's
    // decoder buffer is expected to hold; the first picture of a channel is always full.
    // A picture that would not fit a video unit (131072 bytes) is coded with the next
    // larger quantiser that fits. Returns false for an unsupported size or settings.
    bool Encode(const uint8_t* picture, int width, int height, const PictureHeaderFields& fields,
                std::vector<uint8_t>* out);

    // Forgets the previous pictures (the next picture of every channel is full).
    void ResetReferences();

    const EncodeStats& LastStats() const { return m_stats; }
    // What a decoder holds after the pictures encoded so far for the channel as the decoder
    // sees it (layout 2: 0; layout 0: 4-7 as 0): planar 4:2:0 of the last size, or nullptr
    // before the first picture. The samples come from the decoder's own inverse DCT
    // (SelectIdct), so they match a decoder in this process exactly.
    const uint8_t* Reconstruction(int decoderChannel) const;

    // The channel a decoder reports for a picture with these fields in this layout.
    static int DecoderChannel(int videoFormat, int channel);

  private:
    struct Reference;
    struct Work;

    bool EncodeAt(const uint8_t* picture, int width, int height, const PictureHeaderFields& fields,
                  bool full, int quantiser, Reference& ref);

    EncoderSettings m_settings;
    EncodeStats m_stats;
    std::unique_ptr<Reference> m_refs[16];
    std::unique_ptr<Work> m_work;
};

}  // namespace quorvan
