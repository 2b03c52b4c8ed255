#include "y4m.h"

#include <cstdlib>
#include <sstream>

namespace quorvan::zrf {

bool Y4mReader::ReadLine(std::string* line) {
    line->clear();
    for (;;) {
        int c = std::fgetc(m_in);
        if (c == EOF) return !line->empty();
        if (c == '\n') return true;
        if (line->size() > 4096) return false;  // no sane header is this long
        line->push_back(static_cast<char>(c));
    }
}

bool Y4mReader::Open(FILE* in, std::string* reason) {
    m_in = in;
    std::string line;
    if (!ReadLine(&line) || line.rfind("YUV4MPEG2", 0) != 0) {
        *reason = "not a YUV4MPEG2 stream";
        return false;
    }
    std::istringstream fields(line.substr(9));
    std::string field;
    std::string chroma = "420jpeg";
    while (fields >> field) {
        const char tag = field[0];
        const std::string value = field.substr(1);
        if (tag == 'W') m_format.width = std::atoi(value.c_str());
        if (tag == 'H') m_format.height = std::atoi(value.c_str());
        if (tag == 'C') chroma = value;
        if (tag == 'F') {
            int num = 0, den = 0;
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
    if (m_format.width <= 0 || m_format.height <= 0 || m_format.width % 2 || m_format.height % 2) {
        *reason = "bad picture size in the stream header";
        return false;
    }
    return true;
}

bool Y4mReader::ReadPicture(uint8_t* buffer, std::string* reason) {
    std::string line;
    if (!ReadLine(&line)) return false;
    if (line.rfind("FRAME", 0) != 0) {
        *reason = "damaged frame header";
        return false;
    }
    if (std::fread(buffer, 1, PictureBytes(), m_in) != PictureBytes()) {
        *reason = "the stream ends inside a picture";
        return false;
    }
    return true;
}

std::string Y4mHeader(const Y4mFormat& format, bool tallPixels) {
    return "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) +
           " F" + std::to_string(format.rateNum) + ":" + std::to_string(format.rateDen) + " Ip A" +
           (tallPixels ? "1:2" : "1:1") + " C420jpeg XCOLORRANGE=FULL\n";
}

}  // namespace quorvan::zrf
