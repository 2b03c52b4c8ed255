// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/avi_test_support.h"

#include <algorithm>
#include <sstream>

#include "support/run_command.h"

namespace quorvan::test {

using fixtures::RunInstalledProgram;

// Makes synthetic pictures for tests to write and reads finished files back by running the
// installed ffprobe and ffmpeg. Each reader takes a path, runs one program and turns its standard
// output into fields, lines, bytes or a number; DecodeErrors works from the error text instead.
// The helpers share no state, so they can be called in any order. Only DecodeErrors looks at the
// exit code: after a failed run the others give back whatever was printed, which may be nothing.
std::vector<uint8_t> MakeAviPicture(int frame, int width, int height) {
    std::vector<uint8_t> dib(size_t(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;  // bottom row first
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &dib[(size_t(row) * width + x) * 3];
            // The left edge is (8 * frame) % width: at width 640, frame 3 starts at 24 and frame
            // 80 is back at 0. Near the right edge the square is cut off, not wrapped: frame 78
            // starts at 624 and shows 16 columns.
            const bool square = x >= 8 * frame % width && x < 8 * frame % width + 32 &&
                                y >= height / 2 - 16 && y < height / 2 + 16;
            if (square) {
                p[0] = p[1] = p[2] = 128;
            } else if (y < height / 2) {
                p[0] = 0, p[1] = 0, p[2] = 220;  // blue, green, red: red
            } else {
                p[0] = 220, p[1] = 0, p[2] = 0;  // blue
            }
        }
    }
    return dib;
}

std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string& path) {
    auto result = RunInstalledProgram(
        "ffprobe", {"-v", "error", "-count_packets", "-show_streams", "-of", "compact=p=0", path});
    std::vector<std::map<std::string, std::string>> streams;
    for (const std::string& line : fixtures::Lines(result.out)) {
        std::map<std::string, std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '|');) {
            const size_t eq = field.find('=');
            // Splitting at the first '=' keeps any later one in the value; a piece without '=' is
            // dropped.
            if (eq != std::string::npos) fields[field.substr(0, eq)] = field.substr(eq + 1);
        }
        streams.push_back(fields);
    }
    return streams;
}

std::vector<std::string> VideoPacketFlags(const std::string& path) {
    auto result =
        RunInstalledProgram("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                        "packet=flags", "-of", "csv=p=0", path});
    return fixtures::Lines(result.out);
}

std::vector<uint8_t> ExtractAudio(const std::string& path, const std::string& rawFormat) {
    auto result = RunInstalledProgram(
        "ffmpeg", {"-v", "error", "-i", path, "-map", "0:a", "-c", "copy", "-f", rawFormat, "-"});
    return std::vector<uint8_t>(result.out.begin(), result.out.end());
}

std::string DecodeErrors(const std::string& path) {
    auto result = RunInstalledProgram("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    // The exit code is put in front so that a run that failed without printing an error still
    // gives a non-empty text.
    return result.exitCode == 0 ? result.err
                                : "exit " + std::to_string(result.exitCode) + result.err;
}

std::vector<uint8_t> FirstPictureRgb(const std::string& path) {
    auto result = RunInstalledProgram("ffmpeg", {"-v", "error", "-i", path, "-frames:v", "1", "-f",
                                                 "rawvideo", "-pix_fmt", "rgb24", "-"});
    return std::vector<uint8_t>(result.out.begin(), result.out.end());
}

double PlayedSeconds(const std::string& path) {
    auto result = RunInstalledProgram("ffprobe", {"-v", "error", "-show_entries", "format=duration",
                                                  "-of", "default=nw=1:nk=1", path});
    try {
        // stod throws on empty output or "N/A", and the handler turns that into -1.
        return std::stod(result.out);
    } catch (const std::exception&) {
        return -1;
    }
}

std::vector<uint8_t> FrameLuma(const std::string& path, int frame, int width, int height) {
    auto result = RunInstalledProgram(
        "ffmpeg", {"-v", "error", "-i", path, "-vf", "select=eq(n\\," + std::to_string(frame) + ")",
                   "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    // yuv420p stores the whole luma plane before the chroma, so the first width * height bytes are
    // enough. The min below keeps the range inside a short or empty output.
    const size_t luma = size_t(width) * size_t(height);
    return std::vector<uint8_t>(result.out.begin(),
                                result.out.begin() + std::min(luma, result.out.size()));
}

}  // namespace quorvan::test
