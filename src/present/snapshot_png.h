// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PNG form of a snapshot: the same picture as the BMP, losslessly compressed.

#include <QImage>
#include <string>

namespace quorvan {

// True for a path whose name ends in ".png", in any case.
bool IsPngPath(const std::string& path);
// Writes the picture as a PNG at path, replacing an existing file; a failed write leaves
// no partial file behind.
bool WritePngFile(const std::string& path, const QImage& picture);

}  // namespace quorvan
