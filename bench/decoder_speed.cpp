// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures per second of VideoDecoder (ParseHeader + Decode) per inverse DCT routine, on
// the encoder's pictures of natural-looking content: fractal noise (the 1/f falloff of
// photographs) with hard-edged shapes and fine stripes, panned from picture to picture.
// Full pictures at several quantisers, and header-mode pictures where part of the scene
// stays still. QUORVAN_BENCH_Y4M=<file.y4m> (640x224 or 640x272, 4:2:0) replaces the
// synthetic content.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec/idct.h"
#include "codec/video_decoder.h"
#include "codec/video_encoder.h"

namespace quorvan {
namespace {

constexpr int kWidth = 640;
constexpr int kPictures = 16;

// All pictures share one height and the width kWidth, so each holds kWidth * height * 3 / 2 bytes.
struct Content {
    int height = 224;
    std::vector<std::vector<uint8_t>> pictures;  // planar 4:2:0
};

// Value noise of several octaves over a large canvas, so that panning shows new detail.
class Canvas {
  public:
    // Large enough for the pan: the last synthetic picture starts at (405, 945) and ends at column
    // 1044 and row 1168, well inside.
    static constexpr int kSize = 2048;
    explicit Canvas(uint32_t seed)
        : m_luma(size_t(kSize) * kSize), m_cb(m_luma.size()), m_cr(m_luma.size()) {
        // One generator feeds the noise, shapes and stripes in turn, so adding or reordering a
        // draw changes everything that follows it.
        std::mt19937 rng(seed);
        // Six octaves with cells from 256 down to 8 and amplitudes 70, 38.5, 21.2 and so on.
        // Chroma gets three, from 512 down to 128, and is smoother.
        Octaves(rng, m_luma, 256, 0.55, 6);
        Octaves(rng, m_cb, 512, 0.5, 3);
        Octaves(rng, m_cr, 512, 0.5, 3);
        std::uniform_int_distribution<int> pos(0, kSize - 1), len(20, 260), shade(-90, 90);
        // Shapes with sharp edges, as buildings, cars and people give a camera picture.
        for (int i = 0; i < 500; ++i) {
            const int x0 = pos(rng), y0 = pos(rng), w = len(rng), h = len(rng);
            const float d = float(shade(rng));
            const bool round = i % 3 == 0;
            for (int y = y0; y < std::min(kSize, y0 + h); ++y) {
                for (int x = x0; x < std::min(kSize, x0 + w); ++x) {
                    if (round) {
                        // u and v run from -0.5 to 0.5 across the box, so the test keeps the
                        // ellipse that just fits in w by h.
                        const float u = float(x - x0) / w - 0.5f, v = float(y - y0) / h - 0.5f;
                        if (u * u + v * v > 0.25f) continue;
                    }
                    // Shades add up where shapes overlap and may leave the 8-bit range; Picture
                    // clamps them later.
                    m_luma[size_t(y) * kSize + x] += d;
                }
            }
        }
        // Fine stripes (fences, blinds) in a few places.
        for (int i = 0; i < 40; ++i) {
            // Periods go from 2 to 6 pixels. At 2, two columns are raised by 30 and the next two
            // lowered by 30, which gives the transform strong high frequencies.
            const int x0 = pos(rng), y0 = pos(rng), period = 2 + i % 5;
            for (int y = y0; y < std::min(kSize, y0 + 80); ++y) {
                for (int x = x0; x < std::min(kSize, x0 + 120); ++x) {
                    m_luma[size_t(y) * kSize + x] += (x / period) % 2 ? 30.f : -30.f;
                }
            }
        }
    }
    // A picture of the canvas at (x, y), with a little sensor noise.
    std::vector<uint8_t> Picture(int x, int y, int height, std::mt19937& rng) const {
        std::vector<uint8_t> p(size_t(kWidth) * height * 3 / 2);
        std::normal_distribution<float> noise(0.f, 1.5f);
        // Adding 0.5 makes the truncating cast round to nearest; the limits are the usual video
        // range for luma.
        const auto clamp = [](float v) { return uint8_t(std::clamp(v + 0.5f, 16.f, 235.f)); };
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < kWidth; ++i) {
                p[size_t(j) * kWidth + i] = clamp(At(m_luma, x + i, y + j) + noise(rng));
            }
        }
        uint8_t* cb = p.data() + kWidth * height;
        uint8_t* cr = cb + kWidth * height / 4;
        for (int j = 0; j < height / 2; ++j) {
            for (int i = 0; i < kWidth / 2; ++i) {
                // Chroma takes every second canvas sample in both directions and keeps a third of
                // its distance from 128, so 188 becomes 148. It gets no sensor noise.
                cb[j * kWidth / 2 + i] = clamp(128 + (At(m_cb, x + 2 * i, y + 2 * j) - 128) / 3);
                cr[j * kWidth / 2 + i] = clamp(128 + (At(m_cr, x + 2 * i, y + 2 * j) - 128) / 3);
            }
        }
        return p;
    }

  private:
    static void Octaves(std::mt19937& rng, std::vector<float>& out, int cell, double gain,
                        int count) {
        std::fill(out.begin(), out.end(), 128.f);
        double amplitude = 70;
        // Each octave halves the cell and scales the amplitude by gain: coarse shapes dominate and
        // fine detail fades.
        for (int o = 0; o < count && cell >= 2; ++o, cell /= 2, amplitude *= gain) {
            // Interpolation reads the point after the current cell too. At cell 256, gx reaches 7
            // and gx + 1 reaches 8, within the 10 points a side.
            const int n = kSize / cell + 2;
            std::vector<float> grid(size_t(n) * n);
            std::uniform_real_distribution<float> u(-1.f, 1.f);
            for (float& g : grid) g = u(rng);
            for (int y = 0; y < kSize; ++y) {
                const int gy = y / cell;
                // The smoothstep weight has zero slope at both ends of a cell, so no creases show
                // along the grid lines: 0.25 becomes about 0.16.
                const float fy = float(y % cell) / cell, sy = fy * fy * (3 - 2 * fy);
                for (int x = 0; x < kSize; ++x) {
                    const int gx = x / cell;
                    const float fx = float(x % cell) / cell, sx = fx * fx * (3 - 2 * fx);
                    const float a = grid[size_t(gy) * n + gx], b = grid[size_t(gy) * n + gx + 1];
                    const float c = grid[size_t(gy + 1) * n + gx];
                    const float d = grid[size_t(gy + 1) * n + gx + 1];
                    const float v =
                        (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
                    out[size_t(y) * kSize + x] += float(amplitude) * v;
                }
            }
        }
    }
    static float At(const std::vector<float>& plane, int x, int y) {
        // Coordinates past the right or bottom edge repeat the last sample. There is no lower
        // limit, so callers must pass x and y of at least 0.
        return plane[size_t(std::min(y, kSize - 1)) * kSize + std::min(x, kSize - 1)];
    }
    std::vector<float> m_luma, m_cb, m_cr;
};

bool ReadY4m(const char* path, Content* content) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char line[256];
    int w = 0, h = 0;
    // Width and height must be the first two fields of the header, in that order, and match a
    // supported size.
    if (!std::fgets(line, sizeof line, f) || std::sscanf(line, "YUV4MPEG2 W%d H%d", &w, &h) != 2 ||
        w != kWidth || (h != 224 && h != 272)) {
        std::fclose(f);
        return false;
    }
    content->height = h;
    const size_t size = size_t(w) * h * 3 / 2;
    // At most 64 pictures are kept. The fgets here consumes the header line before each picture
    // without checking its text.
    while (content->pictures.size() < 64 && std::fgets(line, sizeof line, f)) {
        std::vector<uint8_t> p(size);
        // A picture cut short ends the reading, but the complete ones before it are still used.
        if (std::fread(p.data(), 1, size, f) != size) break;
        content->pictures.push_back(std::move(p));
    }
    std::fclose(f);
    return !content->pictures.empty();
}

const Content& TheContent() {
    // Built on first use and then shared, so every routine and quantiser works from the same
    // pictures.
    static const Content content = [] {
        Content c;
        if (const char* y4m = std::getenv("QUORVAN_BENCH_Y4M")) {
            if (ReadY4m(y4m, &c)) return c;
            std::fprintf(stderr, "decoder_speed: cannot use %s, synthetic content instead\n", y4m);
        }
        const Canvas canvas(12345);
        std::mt19937 rng(7);
        for (int i = 0; i < kPictures; ++i) {
            // Pans 7 pixels right and 3 down per picture, so detail shifts against the block grid
            // from one to the next.
            c.pictures.push_back(canvas.Picture(300 + 7 * i, 900 + 3 * i, c.height, rng));
        }
        return c;
    }();
    return content;
}

// Header-mode pictures: the content's first picture with a moving window of later ones
// pasted in, so most macroblocks stay as they were.
std::vector<uint8_t> PartlyStill(const Content& c, int i) {
    std::vector<uint8_t> p = c.pictures[0];
    const std::vector<uint8_t>& moving = c.pictures[size_t(i) % c.pictures.size()];
    // The window moves 48 pixels a picture and wraps below 448, so x0 + 192 stays inside the row:
    // 432 at i = 9, then 32 at i = 10.
    const int x0 = (i * 48) % (kWidth - 192);
    // Only luma is pasted; chroma stays that of the first picture. The window of 192 by 128 covers
    // 96 of the 560 macroblocks in a 640x224 picture.
    for (int y = 32; y < 32 + 128 && y < c.height; ++y) {
        std::memcpy(&p[size_t(y) * kWidth + x0], &moving[size_t(y) * kWidth + x0], 192);
    }
    return p;
}

struct Clip {
    std::vector<std::vector<uint8_t>> units;
    double bytesPerPicture = 0;
};

// Encodes a clip once per quantiser and mode, and returns the stored one after that. References
// into a std::map survive later insertions, so callers may hold the result.
const Clip& TheClip(int quantiser, bool full) {
    static std::map<std::pair<int, bool>, Clip> clips;
    Clip& clip = clips[{quantiser, full}];
    if (!clip.units.empty()) return clip;
    const Content& c = TheContent();
    EncoderSettings settings;
    settings.quantiser = quantiser;
    VideoEncoder encoder(settings);
    size_t bytes = 0;
    for (size_t i = 0; i < c.pictures.size(); ++i) {
        PictureHeaderFields fields;
        // Header-mode clips also open with a full picture, as the later ones need something to
        // build on.
        fields.full = full || i == 0;
        std::vector<uint8_t> unit;
        const std::vector<uint8_t> source = full ? c.pictures[i] : PartlyStill(c, int(i));
        if (!encoder.Encode(source.data(), kWidth, c.height, fields, &unit)) std::abort();
        bytes += unit.size();
        clip.units.push_back(std::move(unit));
    }
    clip.bytesPerPicture = double(bytes) / double(clip.units.size());
    return clip;
}

void DecodePictures(benchmark::State& state, const char* routine, int quantiser, bool full) {
    // Checked before TheClip, so a routine that cannot run costs no encoding.
    if (IdctByName(routine) == nullptr) {
        state.SkipWithError("routine not available on this processor");
        return;
    }
    const Clip& clip = TheClip(quantiser, full);
    // The override is in force only while the decoder is constructed and reset, so the decoder has
    // to pick its routine there. Clearing it afterwards keeps it from reaching the next benchmark.
    SetIdctOverride(routine);
    VideoDecoder decoder;
    decoder.Reset(6);
    SetIdctOverride(nullptr);
    // One buffer serves the whole run, because header-mode pictures keep the parts they do not
    // code from the picture already in it.
    std::unique_ptr<uint8_t[]> picture(new uint8_t[kPictureBufferSize]());
    // Header-mode pictures build on the full one before them.
    for (const auto& unit : clip.units) {
        const uint32_t n = uint32_t(unit.size());
        if (!decoder.ParseHeader(unit.data(), n) ||
            !decoder.Decode(unit.data(), n, picture.get())) {
            state.SkipWithError("a picture failed to decode");
            return;
        }
    }
    // Timing of header-mode clips skips unit 0, the full picture, which would otherwise blur the
    // result. With the synthetic content the index runs from 1 to 15 and back to 1.
    size_t i = full ? 0 : 1;
    int64_t pictures = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& unit = clip.units[i];
        const uint32_t n = uint32_t(unit.size());
        decoder.ParseHeader(unit.data(), n);
        // These two calls stop the compiler from dropping the decode or its writes to the picture,
        // which nothing else here reads.
        benchmark::DoNotOptimize(decoder.Decode(unit.data(), n, picture.get()));
        benchmark::ClobberMemory();
        if (++i == clip.units.size()) i = full ? 0 : 1;
        ++pictures;
    }
    state.counters["pictures/s"] =
        benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["bytes/picture"] = clip.bytesPerPicture;
    // Counts compressed input, not decoded pixels, using the clip's mean unit size.
    state.SetBytesProcessed(int64_t(pictures * clip.bytesPerPicture));
}

// The initialiser runs before main, so the benchmarks are registered by the time the library looks
// for them: four routines, each with four full clips and one header-mode clip.
const bool kRegistered = [] {
    for (const char* routine : {"plain", "ap922", "sse2", "avx2"}) {
        for (int q : {1, 2, 4, 8}) {
            const std::string name =
                std::string("Decode/full/") + routine + "/q" + std::to_string(q);
            benchmark::RegisterBenchmark(name.c_str(), DecodePictures, routine, q, true);
        }
        const std::string name = std::string("Decode/header-mode/") + routine + "/q4";
        benchmark::RegisterBenchmark(name.c_str(), DecodePictures, routine, 4, false);
    }
    return true;
}();

}  // namespace
}  // namespace quorvan

BENCHMARK_MAIN();
