#pragma once
// Encoder of DVR pictures: the other direction of VideoDecoder, for samples, tests, the
// DVR emulator and users' own clips. Forward DCT, quantisation against the intra matrix
// and the same coefficient code with escapes; full pictures or header mode with
// conditional replenishment against the previous picture.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvan {

struct EncoderSettings {
    int videoFormat = 6;  // header layout 0-6
    int quantiser = 2;    // 1-14
    // Header mode: a macroblock whose blocks all differ from the previous picture by at
    // most this mean absolute difference is skipped; a luma block likewise left uncoded.
    int skipThreshold = 2;
};

struct PictureHeaderFields {
    int channel = 0;        // 0-15 (0-3 in layout 0; layout 2 carries none)
    bool full = true;       // full picture: every macroblock coded, no macroblock headers
    uint16_t sequence = 0;  // layout 2: bytes 5-6
    bool dual = false;      // layout 5
    int secondChannel = 0;
    bool firstHidden = false;
    bool secondHidden = false;
};

class VideoEncoder {
public:
    explicit VideoEncoder(const EncoderSettings& settings = {});
    void SetSettings(const EncoderSettings& settings);
    const EncoderSettings& Settings() const { return m_settings; }

    // Encodes a planar 4:2:0 picture of 640x224 or 640x272 into out (replaced), start code
    // included. With fields.full false the picture is coded in header mode against the
    // previous picture given to this encoder for the same channel, which the caller's
    // decoder buffer is expected to hold; the first picture of a channel is always full.
    // Returns false for an unsupported size or settings.
    bool Encode(const uint8_t* picture, int width, int height, const PictureHeaderFields& fields,
                std::vector<uint8_t>* out);

    // Forgets the previous pictures (the next picture of every channel is full).
    void ResetReferences();

private:
    EncoderSettings m_settings;
    // TODO(encoder): fields.
};

}  // namespace quorvan
