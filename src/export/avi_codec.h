// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The choice of the video codec for an AVI capture. The writer asks a chooser once per file;
// the GUI answers with a dialog, headless callers with a fixed answer.

#include <string>
#include <vector>

namespace quorvan {

enum class AviVideoCodec { kRawBgr24, kMjpeg, kFfv1, kMpeg4, kH264 };

struct AviCodecOffer {
    AviVideoCodec codec;
    std::string name;  // what the user is shown
};

struct AviCompression {
    AviVideoCodec codec = AviVideoCodec::kMpeg4;
    int keyFrameInterval = 0;  // a key frame at least every n frames; 0: the codec's default
    int dataRateKBps = 0;      // kilobytes per second; 0: the codec's own quality setting
};

class AviCodecChooser {
  public:
    virtual ~AviCodecChooser() = default;
    // Offers the codecs; `choice` holds the previous choice on entry and the user's on
    // return. False when the user cancelled.
    virtual bool Choose(const std::vector<AviCodecOffer>& offers, AviCompression& choice) = 0;
};

// Answers every question with the same choice, without asking.
class FixedAviCodecChooser final : public AviCodecChooser {
  public:
    explicit FixedAviCodecChooser(AviCompression choice) : m_choice(choice) {}
    bool Choose(const std::vector<AviCodecOffer>&, AviCompression& choice) override {
        choice = m_choice;
        return true;
    }

  private:
    AviCompression m_choice;
};

// The codecs whose encoder is in the linked libavcodec and that the AVI muxer accepts, in
// the order shown: uncompressed, Motion JPEG, FFV1, MPEG-4 Part 2, H.264 (libx264).
const std::vector<AviCodecOffer>& OfferedAviCodecs();
// The name libavcodec knows the codec's encoder by.
const char* AviEncoderName(AviVideoCodec codec);

}  // namespace quorvan
