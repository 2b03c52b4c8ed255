// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Natural-looking planar YUV 4:2:0 test pictures made in code (no files): smooth sky
// gradients, textured ground, hard-edged objects, soft round shapes and a little sensor
// noise, plus single-trait scenes. Deterministic for a given seed and frame.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvan::test {

enum class TestScene {
    Natural,   // all of the below in one outdoor-like picture
    Gradient,  // smooth two-dimensional gradients in luma and chroma
    Texture,   // multi-scale value noise, fine detail down to a few pixels
    Edges,     // rectangles, bars and checkerboards with hard edges
    Noise,     // a gradient under strong noise (a hard case for any quantiser)
};

// width * height * 3 / 2 bytes: Y (stride width), then Cb and Cr (stride width / 2).
// `frame` moves the objects of the scene a few pixels per frame and redraws the noise.
std::vector<uint8_t> MakeTestPicture(int width, int height, TestScene scene, uint32_t seed = 1,
                                     int frame = 0);

// Peak signal-to-noise ratio in dB of n samples (infinity when identical).
double Psnr(const uint8_t* a, const uint8_t* b, size_t n);
// Over the Y plane only, and over all three planes of a 4:2:0 picture.
double LumaPsnr(const uint8_t* a, const uint8_t* b, int width, int height);
double PicturePsnr(const uint8_t* a, const uint8_t* b, int width, int height);

}  // namespace quorvan::test
