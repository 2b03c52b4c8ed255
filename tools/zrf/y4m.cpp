// SPDX-License-Identifier: GPL-3.0-or-later
#include "y4m.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace quorvan::zrf {

namespace {
constexpr size_t kMaxLine = 4096;  // no sane header is longer
}  // namespace

// Reads up to a newline, which is consumed but not stored. Text cut off by the end of the file
// still counts as a line; End means there was nothing at all.
Y4mReader::Line Y4mReader::ReadLine(std::string* line) {
    line->clear();
    for (;;) {
        int c = std::fgetc(m_in);
        if (c == EOF) {
            if (std::ferror(m_in)) return Line::Failed;
            return line->empty() ? Line::End : Line::Read;
        }
        // Tested before the length, so a line of exactly 4096 characters is accepted and only a
        // further character makes it too long. The limit stops binary data without newlines from
        // filling memory.
        if (c == '\n') return Line::Read;
        if (line->size() == kMaxLine) return Line::TooLong;
        line->push_back(static_cast<char>(c));
    }
}

bool Y4mReader::Open(FILE* in, std::string* reason) {
    m_in = in;
    std::string line;
    if (ReadLine(&line) != Line::Read || line.rfind("YUV4MPEG2", 0) != 0) {
        *reason = "not a YUV4MPEG2 stream";
        return false;
    }
    // Skips the 9 characters of the signature. The fields may come in any order and unknown tags
    // are ignored.
    std::istringstream fields(line.substr(9));
    std::string field;
    // Used when the header has no C field.
    std::string chroma = "420jpeg";
    while (fields >> field) {
        const char tag = field[0];
        const std::string value = field.substr(1);
        if (tag == 'W') m_format.width = std::atoi(value.c_str());
        if (tag == 'H') m_format.height = std::atoi(value.c_str());
        if (tag == 'C') chroma = value;
        if (tag == 'F') {
            int num = 0, den = 0;
            // A rate needs both parts positive, as in 30000:1001. Anything else, such as 0:0,
            // leaves the rate already in m_format.
            if (std::sscanf(value.c_str(), "%d:%d", &num, &den) == 2 && num > 0 && den > 0) {
                m_format.rateNum = num;
                m_format.rateDen = den;
            }
        }
    }
    if (chroma.rfind("420", 0) != 0) {
        *reason = "chroma C" + chroma + " is not 4:2:0 (use -pix_fmt yuv420p)";
        return false;
    }
    // In 4:2:0 each chroma plane has half the width and half the height, so both must be even:
    // 640x480 has chroma planes of 320x240. A size that is not a number reads as 0 and is refused
    // here too.
    if (m_format.width <= 0 || m_format.height <= 0 || m_format.width % 2 || m_format.height % 2) {
        *reason = "bad picture size in the stream header";
        return false;
    }
    return true;
}

// The buffer must have room for PictureBytes() bytes. False means either the end or a failure: at
// a clean end reason is left untouched, so the caller must pass it in empty to tell them apart.
bool Y4mReader::ReadPicture(uint8_t* buffer, std::string* reason) {
    const std::string picture = "picture " + std::to_string(m_pictures) + ": ";
    // Pictures of another size than the header's put the next frame header out of place.
    const std::string sizeHint =
        m_pictures ? "; do the pictures have the size the stream header gives?" : "";
    std::string line;
    switch (ReadLine(&line)) {
        case Line::End:
            return false;
        case Line::Failed:
            *reason = "cannot read the stream (" + std::string(std::strerror(errno)) + ")";
            return false;
        case Line::TooLong:
            *reason = picture + "frame header over 4096 bytes" + sizeHint;
            return false;
        case Line::Read:
            break;
    }
    // Only the start is compared, because a frame header may carry parameters after the word.
    if (line.rfind("FRAME", 0) != 0) {
        *reason = picture + "damaged frame header" + sizeHint;
        return false;
    }
    if (std::fread(buffer, 1, PictureBytes(), m_in) != PictureBytes()) {
        *reason = std::ferror(m_in)
                      ? "cannot read the stream (" + std::string(std::strerror(errno)) + ")"
                      : picture + "the stream ends inside a picture";
        return false;
    }
    // Counted only after a whole picture has been read, so the number in a message is the
    // zero-based index of the picture that failed.
    ++m_pictures;
    return true;
}

// The A field is the pixel's width to height: 1:2 for pixels twice as tall as wide, otherwise
// square. The newline ends the header, so the first FRAME line can follow directly.
std::string Y4mHeader(const Y4mFormat& format, bool tallPixels) {
    return "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) +
           " F" + std::to_string(format.rateNum) + ":" + std::to_string(format.rateDen) + " Ip A" +
           (tallPixels ? "1:2" : "1:1") + " C420jpeg XCOLORRANGE=FULL\n";
}

}  // namespace quorvan::zrf
