// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Snapshot files: the device-independent bitmap block of a grabbed picture, the BMP file
// around it, and the path that a snapshot is saved under in the capture folder.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace quorvan {

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBitmapInfoHeaderSize = 40;

// The bitmap block of a top-down picture whose pixels are bytes blue, green, red (bitCount
// 24) or blue, green, red, unused (32): a 40-byte BITMAPINFOHEADER without compression or
// colour table, then the rows bottom row first, each padded to a multiple of 4 bytes. The
// unused byte of 32-bit pixels is written as 0. Empty for empty sizes or other depths.
std::vector<uint8_t> MakeDib(const uint8_t* topRow, ptrdiff_t pitch, int width, int height,
                             int bitCount);

// Where the pixel rows of a bitmap block start, counted from the start of the file: 14 +
// the header (52 with BI_BITFIELDS masks, else 40) + 4 bytes per colour-table entry
// (biClrUsed, or 2^biBitCount for 8 bits or fewer and for run-length compression). A
// compression above 3 counts neither masks nor table. 0 for a block shorter than a header.
uint32_t BmpPixelOffset(const uint8_t* dib, size_t size);
// The 14-byte file header for a bitmap block of `size` bytes: "BM", bfSize = size + 14,
// reserved 0, bfOffBits by BmpPixelOffset. False for a block shorter than a header.
bool MakeBmpFileHeader(const uint8_t* dib, size_t size, uint8_t header[kBmpFileHeaderSize]);
// Writes header and block to path, replacing an existing file; a failed write leaves no
// partial file behind.
bool WriteBmpFile(const std::string& path, const std::vector<uint8_t>& dib);

// "%02d%02d%02d-%02d%02d%02d.bmp" of year, month, day, hour, minute, second: the year
// keeps all its digits, so 17 May 2010 09:30:05 is 20100517-093005.bmp.
std::string SnapshotFileName(const std::tm& local);
// The file in the capture folder: the bare name when the folder has fewer than 2
// characters (the current directory), folder + name when it ends in '/', otherwise
// folder + '/' + name. Empty when the folder holds a NUL, which no path can.
std::string SnapshotPath(const std::string& folder, const std::string& fileName);
// Creates the folder itself (one level; a missing parent is not made). Failures, an
// existing folder among them, are ignored: the file creation fails later instead. The
// string is used as a path as it is: nothing in it is expanded.
void CreateCaptureFolder(const std::string& folder);
// The whole of the snapshot command's path building: the folder made, the name from the
// local time of `now`, the path.
std::string PrepareSnapshotPath(const std::string& folder, std::time_t now);
// $HOME/Capture, or "Capture" (relative) when HOME is not set.
std::string DefaultCaptureFolder();

}  // namespace quorvan
