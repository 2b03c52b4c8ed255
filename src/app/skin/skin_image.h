// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loading skin images by number and preparing them for drawing.

#include <QImage>
#include <cstdint>

namespace quorvan {

// The image ":/skin/<number>.png" as ARGB32; a null image when there is none. For a device
// pixel ratio above 1 the art drawn at 2x (":/skin/<number>@2x.png") where there is one, with
// its device pixel ratio set to 2, so that it paints at the 1x size with twice the pixels.
QImage LoadSkinImage(int number, qreal devicePixelRatio = 1.0);

// Colours are given as the owner gives them, 0x00BBGGRR; 0xFF000000 as a key colour means
// "the colour of the image's pixel at (keyX, keyY)".
constexpr uint32_t kKeyFromPixel = 0xFF000000;
QRgb ColourRefToRgb(uint32_t colour);

// A copy of the image with the key colour's pixels made fully transparent.
QImage WithColourKey(const QImage& image, uint32_t key, int keyX, int keyY);

// One colour replaced by another wherever it appears (alpha kept).
void ReplaceColour(QImage& image, QRgb from, QRgb to);

}  // namespace quorvan
