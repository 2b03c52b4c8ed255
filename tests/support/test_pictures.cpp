// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvan::test {

namespace {

// Builds a picture by evaluating a scene function at each pixel position and rounding the result
// to bytes. MakeTestPicture picks the function, calls it once per luma pixel and again per 2x2
// group for chroma, and adds noise on top. The randomness comes from a stateless integer hash of
// position and seed, so a pixel does not depend on the order of computation and equal arguments
// repeat the picture. The PSNR functions compare two finished buffers.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Uniform in [-1, 1).
double Unit(uint32_t x, uint32_t y, uint32_t seed) {
    // The hash divided by 2^31 lies in [0, 2): 0 gives -1 and 0x80000000 gives 0.
    return Hash(x, y, seed) / 2147483648.0 - 1.0;
}

// Roughly Gaussian with unit variance (sum of four uniforms).
double Gauss(uint32_t x, uint32_t y, uint32_t seed) {
    double s = 0;
    for (uint32_t i = 0; i < 4; ++i) s += Unit(x, y, seed + 0x9E3779B9u * (i + 1));
    // One uniform on [-1, 1) has variance 1/3, four add up to 4/3, and the factor brings that back
    // to 1. The tails end near 3.46.
    return s * std::sqrt(3.0 / 4.0);
}

// Eases 0..1 with zero slope at both ends, so neighbouring lattice cells join without a crease.
double Smooth(double t) {
    return t * t * (3 - 2 * t);
}

// Value noise on a lattice of the given cell size, in [-1, 1].
double ValueNoise(double x, double y, double cell, uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    const double ix = std::floor(fx), iy = std::floor(fy);
    const double tx = Smooth(fx - ix), ty = Smooth(fy - iy);
    const auto at = [&](double dx, double dy) {
        // Going through int64_t keeps negative lattice indices defined: -1 wraps to 0xFFFFFFFF,
        // while casting a negative double straight to unsigned is undefined.
        return Unit(static_cast<uint32_t>(static_cast<int64_t>(ix + dx) & 0xFFFFFFFF),
                    static_cast<uint32_t>(static_cast<int64_t>(iy + dy) & 0xFFFFFFFF), seed);
    };
    const double top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    const double bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

// Octaves from `cell` down to `finest`, each half the size and weight of the one before.
double Fractal(double x, double y, double cell, double finest, uint32_t seed) {
    double sum = 0, weight = 1, total = 0;
    // Needs cell >= finest, or no octave runs and the final division is 0 / 0. From 24 down to 2
    // it runs cells 24, 12, 6 and 3.
    for (uint32_t octave = 0; cell >= finest; ++octave, cell /= 2, weight *= 0.55) {
        sum += weight * ValueNoise(x, y, cell, seed + octave * 101);
        total += weight;
    }
    // Dividing by the summed weights keeps the range [-1, 1] for any number of octaves.
    return sum / total;
}

// Coverage of a disc (anti-aliased over one pixel).
double Disc(double x, double y, double cx, double cy, double r) {
    const double d = std::hypot(x - cx, y - cy);
    // A point exactly r from the centre gets 0.5; half a pixel nearer gives 1, half a pixel
    // farther 0.
    return std::clamp(r + 0.5 - d, 0.0, 1.0);
}

bool InRect(double x, double y, double x0, double y0, double x1, double y1) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

uint8_t Clamp8(double v) {
    // Limits the value before narrowing, so noise that overshoots to -3 or 260 becomes 0 or 255
    // instead of wrapping.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

struct Sample {
    double y, cb, cr;
};

// The scenes as functions of a luma-resolution position; chroma is sampled at the
// centre of each 2x2 luma group, like a camera's 4:2:0 output.
Sample Natural(double x, double y, int w, int h, uint32_t seed, int frame) {
    const double horizon = h * 0.42 + 6 * std::sin(x / w * 5.0 + seed);
    Sample s;
    if (y < horizon) {
        // Sky: bright at the top, hazier towards the horizon, faint clouds.
        const double t = y / horizon;
        s.y = 205 - 45 * t + 12 * Fractal(x + frame * 1.5, y, 64, 16, seed + 7);
        s.cb = 150 - 18 * t;
        s.cr = 112 + 6 * t;
    } else {
        // Ground: grass-like texture, darker with distance from the horizon.
        const double t = (y - horizon) / (h - horizon);
        s.y = 95 + 20 * t + 38 * Fractal(x, y, 24, 2, seed + 11);
        s.cb = 104 + 8 * Fractal(x, y, 32, 8, seed + 13);
        s.cr = 118 + 6 * Fractal(x, y, 32, 8, seed + 17);
    }
    // A building with a window grid: hard edges in luma and chroma.
    const double bx = w * 0.12 + 2 * frame;
    if (InRect(x, y, bx, h * 0.18, bx + w * 0.22, h * 0.78)) {
        // Window cells of 22 x 18 pixels are measured from the building's own corner, so they move
        // with it; the rectangle test keeps both remainders non-negative.
        const double lx = std::fmod(x - bx, 22.0), ly = std::fmod(y - h * 0.18, 18.0);
        const bool window = lx > 5 && lx < 16 && ly > 4 && ly < 13;
        s.y = window ? 185 + 10 * Unit(uint32_t(x - bx) / 22, uint32_t(ly), seed) : 72;
        s.cb = window ? 120 : 118;
        s.cr = window ? 130 : 150;
    }
    // A fence of diagonal slats in the foreground.
    if (y > h * 0.8 && x > w * 0.5) {
        // The phase grows by 1 per column and 0.5 per row, so slats 4 pixels wide repeat every 12
        // and shift one pixel left every two rows.
        const double phase = std::fmod(x + y * 0.5, 12.0);
        if (phase < 4) {
            s.y = 150;
            s.cb = 110;
            s.cr = 135;
        }
    }
    // A soft ball rolling across.
    const double ball =
        Disc(x, y, w * 0.62 + 3 * frame, h * 0.55 + 10 * std::sin(frame * 0.3), h * 0.12);
    // Blends by coverage over whatever was drawn before, which is why the ball comes last.
    s.y += ball * (225 - s.y);
    s.cb += ball * (70 - s.cb);
    s.cr += ball * (160 - s.cr);
    return s;
}

Sample Gradient(double x, double y, int w, int h, uint32_t seed, int frame) {
    const double u = (x + frame) / w, v = y / h;
    // The seed selects one of 16 directions, from 0 to 6 radians.
    const double angle = (seed % 16) * 0.4;
    const double t = u * std::cos(angle) + v * std::sin(angle);
    return {30 + 190 * std::clamp(0.5 + 0.6 * (t - 0.5), 0.0, 1.0) + 15 * std::sin(6 * v),
            128 + 50 * (u - 0.5), 128 - 50 * (v - 0.5)};
}

Sample Texture(double x, double y, int w, int h, uint32_t seed, int frame) {
    const double xs = x + frame;
    return {128 + 80 * Fractal(xs, y, 48, 2, seed), 128 + 30 * Fractal(xs, y, 32, 4, seed + 1),
            128 + 30 * Fractal(xs, y, 32, 4, seed + 2)};
}

Sample Edges(double x, double y, int w, int h, uint32_t seed, int frame) {
    const double xs = x - 2 * frame;
    Sample s{60, 128, 128};
    if (InRect(xs, y, w * 0.05, h * 0.1, w * 0.3, h * 0.5)) s = {200, 90, 170};
    if (InRect(xs, y, w * 0.35, h * 0.2, w * 0.55, h * 0.9)) {
        const bool check = (int(xs / 8) + int(y / 8)) % 2;
        s = {check ? 230.0 : 25.0, 128, 128};
    }
    // This pattern and the next test x, not xs, so they stay still while the two rectangles above
    // move 2 pixels per frame.
    if (InRect(x, y, w * 0.6, h * 0.05, w * 0.95, h * 0.45) && int(x / 3) % 2) s = {180, 150, 100};
    if (InRect(x, y, w * 0.6, h * 0.55, w * 0.95, h * 0.95) && int(y / 5) % 3 == 0)
        s = {15, 140, 120};
    return s;
}

Sample Noisy(double x, double y, int w, int h, uint32_t seed, int frame) {
    Sample s = Gradient(x, y, w, h, seed, frame);
    // Only luma gets this noise; chroma stays that of Gradient.
    s.y += 12 * Gauss(uint32_t(x), uint32_t(y), seed * 31 + frame);
    return s;
}

}  // namespace

std::vector<uint8_t> MakeTestPicture(int width, int height, TestScene scene, uint32_t seed,
                                     int frame) {
    const size_t lumaSize = static_cast<size_t>(width) * height;
    // Width and height must be even for the chroma planes to fill the rest: 640 x 272 gives 174080
    // luma bytes and 261120 in all.
    std::vector<uint8_t> picture(lumaSize * 3 / 2);
    Sample (*f)(double, double, int, int, uint32_t, int) = Natural;
    double noise = 1.8;  // sensor noise in luma
    switch (scene) {
        case TestScene::Natural:
            break;
        case TestScene::Gradient:
            f = Gradient, noise = 1.0;
            break;
        case TestScene::Texture:
            f = Texture, noise = 1.5;
            break;
        case TestScene::Edges:
            f = Edges, noise = 0.8;
            break;
        case TestScene::Noise:
            // Noisy has already added its own noise, so none is added here.
            f = Noisy, noise = 0;
            break;
    }
    // The frame is part of the seed, so noise changes from frame to frame; Cb and Cr add 1 and 2
    // to get patterns of their own.
    const uint32_t noiseSeed = seed * 977 + static_cast<uint32_t>(frame) * 131 + 5;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double v = f(x, y, width, height, seed, frame).y +
                             noise * Gauss(uint32_t(x), uint32_t(y), noiseSeed);
            picture[static_cast<size_t>(y) * width + x] = Clamp8(v);
        }
    uint8_t* cb = picture.data() + lumaSize;
    uint8_t* cr = cb + lumaSize / 4;
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            // The centre of luma columns 2x and 2x + 1: chroma column 3 samples at 6.5.
            const Sample s = f(2 * x + 0.5, 2 * y + 0.5, width, height, seed, frame);
            const size_t i = static_cast<size_t>(y) * (width / 2) + x;
            cb[i] = Clamp8(s.cb + 0.5 * noise * Gauss(uint32_t(x), uint32_t(y), noiseSeed + 1));
            cr[i] = Clamp8(s.cr + 0.5 * noise * Gauss(uint32_t(x), uint32_t(y), noiseSeed + 2));
        }
    return picture;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    // Also taken for n = 0; without it the division below would be by zero. An error of 1 in every
    // sample gives about 48.13 dB.
    if (sum == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

double LumaPsnr(const uint8_t* a, const uint8_t* b, int width, int height) {
    return Psnr(a, b, static_cast<size_t>(width) * height);
}

double PicturePsnr(const uint8_t* a, const uint8_t* b, int width, int height) {
    // Samples are pooled, not averaged per plane, so luma carries two thirds of the weight.
    return Psnr(a, b, static_cast<size_t>(width) * height * 3 / 2);
}

}  // namespace quorvan::test
