// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture shown in cells that have no video yet: the product's wordmark with a small
// camera on black, drawn by our own code so that the program needs no bitmap files.

#include <QImage>

namespace quorvan {

constexpr int kNoVideoBitmapId = 347;  // the id the engine asks for at start-up
constexpr int kNoVideoWidth = 152;
constexpr int kNoVideoHeight = 53;

// 152 x 53 at 24 bits per pixel (QImage::Format_RGB888); the same picture on every call.
QImage MakeNoVideoPicture();

}  // namespace quorvan
