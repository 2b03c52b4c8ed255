// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures and sound for the AVI writer's tests, and what ffprobe and ffmpeg say of a file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "export/avi_writer.h"

namespace quorvan::test {

constexpr int kAviWidth = 640;
constexpr int kAviHeight = 448;

// A 24-bit bottom-up picture: the upper half of the image red, the lower half blue, with a
// grey square that moves with `frame` so that pictures differ.
std::vector<uint8_t> MakeAviPicture(int frame, int width = kAviWidth, int height = kAviHeight);

// Answers the codec question with a fixed codec, or cancels; counts the questions.
class TestCodecChooser final : public AviCodecChooser {
  public:
    explicit TestCodecChooser(AviCompression choice, bool cancel = false)
        : m_choice(choice), m_cancel(cancel) {}
    bool Choose(const std::vector<AviCodecOffer>& offers, AviCompression& choice) override {
        ++questions;
        offered = offers;
        if (m_cancel) return false;
        choice = m_choice;
        return true;
    }
    int questions = 0;
    std::vector<AviCodecOffer> offered;

  private:
    AviCompression m_choice;
    bool m_cancel;
};

// One map of ffprobe's fields per stream (codec_type, codec_name, width, nb_read_packets...).
std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path);
// The flags of the video packets in file order ("K_", "__", ...).
std::vector<std::string> VideoPacketFlags(const std::string& path);
// The audio stream's bytes as stored, through ffmpeg's stream copy into a raw container
// ("alaw", "mulaw", "u8", "s16le").
std::vector<uint8_t> ExtractAudio(const std::string& path, const std::string& rawFormat);
// ffmpeg's errors when decoding the whole file ("" when it decodes cleanly).
std::string DecodeErrors(const std::string& path);
// How long the file plays, as ffprobe gives the container's duration (-1 when it gives none).
double PlayedSeconds(const std::string& path);
// The first picture decoded as top-down RGB24.
std::vector<uint8_t> FirstPictureRgb(const std::string& path);
// The luma plane of one decoded frame (0-based), top row first, as coded; shorter when the
// file has no such frame.
std::vector<uint8_t> FrameLuma(const std::string& path, int frame, int width = 640,
                               int height = 544);

}  // namespace quorvan::test
