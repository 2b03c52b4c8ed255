// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/snapshot.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"

namespace quorvan {

namespace {

// Bitmap fields are little-endian. Writing single bytes gives that order on any processor and
// needs no alignment.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// The reading counterpart of Put16, likewise independent of byte order and alignment.
uint32_t Get16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Builds the info header and the pixels in one block, which WriteBmpFile stores behind a file
// header. Unsupported input gives an empty vector, which WriteBmpFile then refuses.
std::vector<uint8_t> MakeDib(const uint8_t* topRow, ptrdiff_t pitch, int width, int height,
                             int bitCount) {
    if (!topRow || width <= 0 || height <= 0 || (bitCount != 24 && bitCount != 32)) return {};
    const int bytes = bitCount / 8;
    // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and are
    // stored as 16.
    const size_t rowBytes = (size_t(width) * bytes + 3) & ~size_t(3);
    const size_t imageBytes = rowBytes * size_t(height);
    // The zero fill also supplies the row padding and the header fields not set below.
    std::vector<uint8_t> dib(kBitmapInfoHeaderSize + imageBytes, 0);
    uint8_t* h = dib.data();
    Put32(h + 0, kBitmapInfoHeaderSize);
    Put32(h + 4, uint32_t(width));
    Put32(h + 8, uint32_t(height));  // positive: bottom row first
    Put16(h + 12, 1);                // planes
    Put16(h + 14, uint32_t(bitCount));
    Put32(h + 16, 0);  // BI_RGB
    Put32(h + 20, uint32_t(imageBytes));
    // Resolution, colours used and important stay 0.
    uint8_t* rows = h + kBitmapInfoHeaderSize;
    for (int y = 0; y < height; ++y) {
        // The first stored row comes from the bottom of the picture, to match the positive height.
        const uint8_t* in = topRow + ptrdiff_t(height - 1 - y) * pitch;
        uint8_t* out = rows + size_t(y) * rowBytes;
        if (bytes == 3) {
            std::memcpy(out, in, size_t(width) * 3);
        } else {
            for (int x = 0; x < width; ++x) {
                out[4 * x] = in[4 * x];
                out[4 * x + 1] = in[4 * x + 1];
                out[4 * x + 2] = in[4 * x + 2];
                // The fourth byte is unused in BI_RGB, so it is cleared instead of carrying over
                // the source's.
                out[4 * x + 3] = 0;
            }
        }
    }
    return dib;
}

// Counts from the start of the file: file header, info header, then palette. A 24-bit picture
// without a palette gives 14 + 40 = 54.
uint32_t BmpPixelOffset(const uint8_t* dib, size_t size) {
    if (!dib || size < kBitmapInfoHeaderSize) return 0;
    const uint32_t bitCount = Get16(dib + 14);
    const uint32_t compression = Get32(dib + 16);
    const uint32_t coloursUsed = Get32(dib + 32);
    if (compression > 3) return uint32_t(kBmpFileHeaderSize + kBitmapInfoHeaderSize);
    // With compression 3 (BI_BITFIELDS), three 4-byte colour masks follow the 40-byte header.
    const uint64_t header = compression == 3 ? 52 : 40;
    // Zero colours used means a full palette at 8 bits or fewer: 8 bits give 256 entries, or 1024
    // bytes. The sum is kept in 64 bits so that a huge count cannot wrap before it is capped.
    uint64_t entries = 0;
    if (coloursUsed != 0)
        entries = coloursUsed;
    else if (bitCount <= 8 || compression == 1 || compression == 2)
        entries = uint64_t(1) << std::min<uint32_t>(bitCount, 32);
    const uint64_t offset = kBmpFileHeaderSize + header + 4 * entries;
    return uint32_t(std::min<uint64_t>(offset, UINT32_MAX));
}

bool MakeBmpFileHeader(const uint8_t* dib, size_t size, uint8_t header[kBmpFileHeaderSize]) {
    if (!dib || size < kBitmapInfoHeaderSize) return false;
    header[0] = 'B';
    header[1] = 'M';
    // The size field has 32 bits, so a larger total is capped instead of wrapping.
    Put32(header + 2,
          uint32_t(std::min<uint64_t>(uint64_t(size) + kBmpFileHeaderSize, UINT32_MAX)));
    Put16(header + 6, 0);
    Put16(header + 8, 0);
    Put32(header + 10, BmpPixelOffset(dib, size));
    return true;
}

bool WriteBmpFile(const std::string& path, const std::vector<uint8_t>& dib) {
    uint8_t header[kBmpFileHeaderSize];
    // An empty dib fails here too, before any file is created.
    if (path.empty() || !MakeBmpFileHeader(dib.data(), dib.size(), header)) return false;
    AtomicFileWriter file;
    std::string reason;
    if (!file.Create(path, &reason)) return false;
    if (!file.Write(header, sizeof header, &reason) || !file.Write(dib.data(), dib.size(), &reason))
        return false;  // the writer discards the partial file
    return file.Commit(&reason);
}

std::string SnapshotFileName(const std::tm& local) {
    char name[64];
    // tm counts years from 1900 and months from 0. Zero-padded fields, largest unit first, make
    // the names sort by time.
    std::snprintf(name, sizeof name, "%02d%02d%02d-%02d%02d%02d.bmp", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

std::string SnapshotPath(const std::string& folder, const std::string& fileName) {
    // C file calls would stop at an embedded NUL and use a shortened path, so such a folder gives
    // an empty result.
    if (folder.find('\0') != std::string::npos) return {};
    if (folder.size() < 2) return fileName;
    if (folder.back() == '/') return folder + fileName;
    return folder + "/" + fileName;
}

void CreateCaptureFolder(const std::string& folder) {
    // mkdir makes only the last part of the path, so the parent must exist. An existing folder
    // merely makes the call fail, which does no harm.
    if (folder.empty() || folder.find('\0') != std::string::npos) return;
    ::mkdir(folder.c_str(), 0777);  // the umask decides the rights; errors are ignored
}

// The folder is created before the path is built, and its failure shows only when the file is
// written. An empty result makes WriteBmpFile return false.
std::string PrepareSnapshotPath(const std::string& folder, std::time_t now) {
    CreateCaptureFolder(folder);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    return SnapshotPath(folder, SnapshotFileName(local));
}

std::string DefaultCaptureFolder() {
    const char* home = std::getenv("HOME");
    // Without a usable HOME the folder is relative to the working directory.
    if (!home || !*home) return "Capture";
    std::string folder = home;
    if (folder.back() != '/') folder += '/';
    return folder + "Capture";
}

}  // namespace quorvan
