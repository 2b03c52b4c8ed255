// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for fuzz_export: small recordings of the configured format made by the project's
// encoder and writer (two channels, a full picture and predicted ones each, sound between
// them, both picture heights), each behind the byte that picks the export's form.

#include <cstdio>
#include <string>
#include <vector>

#include "codec/video_encoder.h"
#include "frame/frame_model.h"
#include "media/record_writer.h"

namespace {

using namespace quorvan;

// Channels alternate with frame % 2 and the first two frames are full, so channels 0 and 1 each
// start with a full picture and get two predicted ones from frames 2 to 5.
std::vector<uint8_t> Recording(int height, uint8_t frameSkip) {
    std::vector<uint8_t> out;
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    // A fixed time keeps the seeds independent of the moment they are made.
    writer.SetClock([] { return int64_t{1268670208}; });
    writer.SetFrameSkip(frameSkip);
    writer.SetChannelMask(3);
    writer.CreateInMemory(&out);
    EncoderSettings settings;
    settings.quantiser = 14;
    VideoEncoder encoder(settings);
    // Luma takes 640 * height bytes and chroma half as many again: 143360 + 71680 for height 224.
    // The loop below rewrites just the luma, so chroma stays at the neutral 128.
    std::vector<uint8_t> picture(size_t(640 * height * 3 / 2), 128);
    const std::vector<uint8_t> sound(320, 0xD5);
    std::vector<uint8_t> unit;
    for (int frame = 0; frame < 6; ++frame) {
        // Sixteen bars, 40 pixels wide, step by 16 from 0 to 240. Each frame adds 8, and the
        // brightest bar wraps to 0 at frame 2 (240 + 16).
        for (size_t i = 0; i < size_t(640 * height); ++i)
            picture[i] = uint8_t(i % 640 / 40 * 16 + frame * 8);
        PictureHeaderFields fields;
        fields.channel = frame % 2;
        fields.full = frame < 2;
        if (encoder.Encode(picture.data(), 640, height, fields, &unit))
            writer.WriteVideo(unit.data(), unit.size());
        writer.WriteAudio(0, sound.data(), sound.size());
    }
    const uint8_t end[4] = {0x00, 0x00, 0x01, kTypeVideoPredicted};
    writer.WriteVideo(end, sizeof end);
    // The writer was given the address of out, so it is closed before out is returned.
    writer.Close();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_export DIR\n");
        return 2;
    }
    bool ok = true;
    int count = 0;
    // The count runs on across both heights, giving recording-0 to recording-9.
    for (int height : {224, 272}) {
        const std::vector<uint8_t> recording = Recording(height, height == 224 ? 1 : 0);
        for (uint8_t selector : {0x10, 0x15, 0x02, 0x1B, 0x34}) {
            std::vector<uint8_t> seed = recording;
            seed.insert(seed.begin(), selector);
            const std::string path = std::string(argv[1]) + "/recording-" + std::to_string(count++);
            FILE* f = std::fopen(path.c_str(), "wb");
            const bool written = f && std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
            // The file is closed even after a short write, since fclose is tested before written.
            if (!(f && std::fclose(f) == 0 && written)) {
                std::fprintf(stderr, "seed_export: cannot write %s\n", path.c_str());
                ok = false;
            }
        }
    }
    return ok ? 0 : 1;
}
