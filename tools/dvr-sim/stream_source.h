// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recording as a live source: its units in recording order, looping at the end, each
// with the time it is due at. Pictures are paced as the player paces them at speed 1:
// (frameSkip + 1) frame intervals each, whatever their channel; sound goes out between them.

#include <cstdint>
#include <memory>
#include <string>

#include "codec/video_decoder.h"
#include "media/record_reader.h"

namespace quorvan::dvrsim {

struct PacedUnit {
    bool audio = false;
    int channel = 0;                 // video: the reader's channel; audio: the audio channel
    const uint8_t* bytes = nullptr;  // video: the picture with its start code; audio: samples
    uint32_t length = 0;
    int64_t dueUs = 0;  // since the start of the stream
    uint16_t channelMask = 0;
    // Video only.
    unsigned height = 0;
    bool full = false;  // every macroblock coded: a picture the viewer can start from
};

class StreamSource {
  public:
    StreamSource();
    ~StreamSource();
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    // False with the reason when the recording cannot be opened.
    bool Open(const std::string& path, int videoFormat, bool isDrive, std::string* reason);
    int VideoFormat() const { return m_format; }
    // Times the recording has started again from its beginning.
    int Loops() const { return m_loops; }

    // The next unit; the bytes stay valid until the next call. Units that are no picture
    // for the decoder (rejected headers) are passed over. False when a whole pass over the
    // recording delivers no picture: there is nothing to pace a stream by.
    bool Next(PacedUnit* unit);

  private:
    bool Reopen();
    uint32_t ReadUnit();

    std::string m_path;
    int m_format = 6;
    bool m_isDrive = false;
    CRecordReader m_reader;
    VideoDecoder m_parser;  // only for the header: size and acceptance
    std::unique_ptr<uint8_t[]> m_buffer;
    int64_t m_clockUs = 0;
    bool m_pictureThisPass = false;
    int m_loops = 0;
};

// Whether the recording holds at least one picture the stream can send: of `channel`, or of
// channel 0 for the quad view. Reads until it finds one.
bool HasPictureOfChannel(const std::string& path, int videoFormat, bool isDrive, int channel,
                         std::string* reason);

}  // namespace quorvan::dvrsim
