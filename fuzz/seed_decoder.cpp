// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of fuzz_decoder into the directory argv[1]: valid pictures of
// every header layout, built bit by bit (escapes of every form, header mode with skipped
// macroblocks and uncoded blocks, both picture heights) and by the encoder. Each seed is the
// selector byte (layout and inverse DCT) followed by the unit.

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/video_encoder.h"
// The tests' bit writer, compiled in: seeds need no test library.
#include "../tests/support/bitstream_writer.cpp"

namespace {

using namespace quorvan::bitstream;

int g_count = 0;

bool WriteSeed(const char* dir, int selector, const std::vector<uint8_t>& unit) {
    const std::string path = std::string(dir) + "/seed_" + std::to_string(g_count++);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const uint8_t s = uint8_t(selector);
    const bool ok =
        std::fwrite(&s, 1, 1, f) == 1 && std::fwrite(unit.data(), 1, unit.size(), f) == unit.size();
    return std::fclose(f) == 0 && ok;
}

// Header mode: a few macroblocks per row with skips, uncoded luma blocks and coefficients
// of every kind.
std::vector<uint8_t> HeaderModePicture(int layout, int rows, std::mt19937& rng) {
    HeaderFields h;
    h.layout = layout;
    h.full = false;
    h.quantiser = 1 + int(rng() % 14);
    h.channel = int(rng() % 4);
    h.dual = layout == 5;
    h.secondChannel = 3;
    PictureWriter pw(h);
    for (int r = 0; r < rows; ++r) {
        BitWriter& w = pw.BeginSlice(r);
        int column = -1;
        while (true) {
            const int step = 1 + int(rng() % 9);
            if (column + step > 39) break;
            column += step;
            const unsigned coded = unsigned(rng() % 16);
            pw.PutMacroblockHeader(step, coded);
            for (int j = 0; j < 6; ++j) {
                if (j < 4 && !(coded >> j & 1)) continue;
                PutDc(w, 1 + int(rng() % 255));
                int p = 0;
                while (p < 50 && rng() % 4 != 0) {
                    const int run = int(rng() % 4);
                    const int level = int(rng() % 2 ? 1 + rng() % 8 : 1 + rng() % 255);
                    PutCoefficient(w, run, rng() % 2 ? level : -level, rng() % 8 == 0);
                    p += run + 1;
                }
                PutEob(w);
            }
            if (column == 39) break;
        }
        if (column != 39) pw.EndSliceHeaderMode();
    }
    return pw.Finish();
}

// Plain content for the encoder: gradients, texture and a moving bar.
std::vector<uint8_t> Scene(int height, int frame) {
    std::vector<uint8_t> p(size_t(640 * height * 3 / 2));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool bar = x >= 50 + 30 * frame && x < 90 + 30 * frame;
            p[size_t(y * 640 + x)] = uint8_t(bar ? 220 : (x * 3 + y * 5 + (x * y) % 23) / 5 % 256);
        }
    }
    for (size_t k = size_t(640 * height); k < p.size(); ++k) p[k] = uint8_t(100 + k % 50);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_decoder DIR\n");
        return 2;
    }
    const char* dir = argv[1];
    std::mt19937 rng(2024);
    bool ok = true;
    for (int layout = 0; layout <= 6; ++layout) {
        HeaderFields full;
        full.layout = layout;
        full.quantiser = 4;
        ok &= WriteSeed(dir, layout, FlatPicture(full, layout % 2 ? 17 : 14, 100 + layout));
        ok &= WriteSeed(dir, layout + 7, HeaderModePicture(layout, layout % 2 ? 14 : 17, rng));
    }
    // The encoder's pictures: a full one, then header mode against it.
    for (int layout : {6, 2, 5}) {
        quorvan::EncoderSettings settings;
        settings.videoFormat = layout;
        settings.quantiser = layout == 2 ? 6 : 3;
        quorvan::VideoEncoder encoder(settings);
        for (int frame = 0; frame < 2; ++frame) {
            quorvan::PictureHeaderFields fields;
            fields.full = frame == 0;
            fields.dual = layout == 5;
            std::vector<uint8_t> unit;
            const std::vector<uint8_t> scene = Scene(224, frame);
            if (encoder.Encode(scene.data(), 640, 224, fields, &unit)) {
                ok &= WriteSeed(dir, layout + 14 * frame, unit);
            }
        }
    }
    return ok ? 0 : 1;
}
