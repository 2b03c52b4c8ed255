// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// YUV4MPEG2 streams of planar 4:2:0 pictures, as ffmpeg and ffplay pipe them.

#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvan::zrf {

struct Y4mFormat {
    int width = 0;
    int height = 0;
    int rateNum = 25;  // pictures per second as a fraction
    int rateDen = 1;
};

class Y4mReader {
  public:
    // Reads the stream header; false with a reason when it is not a 4:2:0 Y4M stream.
    bool Open(FILE* in, std::string* reason);
    const Y4mFormat& Format() const { return m_format; }
    size_t PictureBytes() const { return size_t(m_format.width) * m_format.height * 3 / 2; }
    // Reads the next picture into buffer (PictureBytes()); false at the end. A damaged or
    // overlong frame header, a short picture or a read error sets *reason.
    bool ReadPicture(uint8_t* buffer, std::string* reason);

  private:
    enum class Line { Read, End, TooLong, Failed };
    Line ReadLine(std::string* line);
    FILE* m_in = nullptr;
    Y4mFormat m_format;
    uint64_t m_pictures = 0;  // read so far
};

// The stream header: full-range 4:2:0 with centred chroma; pixels twice as tall as wide
// when `tallPixels` (DVR pictures have half the shown height).
std::string Y4mHeader(const Y4mFormat& format, bool tallPixels);
constexpr const char kY4mFrameHeader[] = "FRAME\n";

}  // namespace quorvan::zrf
