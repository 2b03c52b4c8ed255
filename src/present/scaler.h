// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Nearest-neighbour scaling of whole pictures (or of a zoomed view of one) into cells, the
// drawing paths' stand-in for a blitter and for the row-and-column dropping stretch: every
// target pixel takes the source pixel under its centre, with no blending. Source columns
// come from precomputed maps.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "present/layout.h"

namespace quorvan {

// The part of a picture that a zoomed cell shows, in fractions of the picture's width and
// height: from (left, top), width by height. Nullptr where a view is optional means the
// whole picture, drawn exactly as without a view.
struct SourceView {
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;
};

// Source row (or column) under the centre of target row y of a view: the fraction the
// centre falls on, in source pixels, clamped into the picture. The small bias makes a
// centre that falls on a pixel's edge land on the same side however it was computed.
inline int ViewSourceIndex(int target, int sourceSize, int targetSize, double viewStart,
                           double viewSize) {
    const double at = viewStart + (target + 0.5) / targetSize * viewSize;
    const int index = int(at * sourceSize + 1e-7);
    return index < 0 ? 0 : (index >= sourceSize ? sourceSize - 1 : index);
}

// Source byte offsets of the target columns, for a few (source width, target width,
// bytes per pixel) combinations at once: the cells of one layout have at most two widths,
// the pictures two. Storage grows only when a target is wider than any before (Reserve
// at resize time keeps drawing free of allocation).
class ColumnMaps {
  public:
    void Reserve(int targetWidth);
    // Offsets for target columns 0 .. targetWidth-1; nullptr for empty sizes.
    const int32_t* Get(int sourceWidth, int targetWidth, int bytesPerPixel);
    // Offsets for the columns of a zoomed view (made afresh each call, into storage of
    // its own); nullptr for empty sizes.
    const int32_t* GetView(int sourceWidth, int targetWidth, int bytesPerPixel,
                           const SourceView& view);

  private:
    struct Entry {
        int sourceWidth = 0;
        int targetWidth = 0;
        int bytesPerPixel = 0;
        unsigned lastUse = 0;
    };
    static constexpr int kEntries = 6;
    Entry m_entries[kEntries];
    std::unique_ptr<int32_t[]> m_offsets[kEntries];
    std::unique_ptr<int32_t[]> m_viewOffsets;
    int m_capacity = 0;
    unsigned m_clock = 0;
};

// Source row under the centre of target row y.
constexpr int SourceIndex(int target, int sourceSize, int targetSize) {
    return int((int64_t(2 * target + 1) * sourceSize) / (int64_t(2) * targetSize));
}

struct Target {
    uint8_t* bits = nullptr;
    ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
};

// A top-down source of sourceWidth x sourceHeight pixels scaled into `cell` of a target of
// the same pixel size (2, 3 or 4 bytes; other targets are left alone). Parts of the cell
// outside the target are skipped.
// With a view, only that part of the source fills the cell.
void ScaleSame(const Target& target, const CellRect& cell, const uint8_t* source,
               ptrdiff_t sourcePitch, int sourceWidth, int sourceHeight, int bytesPerPixel,
               ColumnMaps& maps, const SourceView* view = nullptr);

// ScaleSame into a back buffer of the surface format that also puts every row it makes in
// `cell` on the window picture at the same place, as CopyToWindow would afterwards. The
// window takes nothing when its pixel size does not suit the format.
void ScaleSameAndShow(const Target& target, const Target& window, int pixelFormat,
                      const CellRect& cell, const uint8_t* source, ptrdiff_t sourcePitch,
                      int sourceWidth, int sourceHeight, ColumnMaps& maps);

// A bottom-up 24-bit blue-green-red picture (rows of 3 * sourceWidth bytes) scaled into
// `cell` of a 32-bit opaque RGB target (4 bytes per pixel) or a 24-bit BGR target (3).
void ScaleDib24(const Target& target, const CellRect& cell, const uint8_t* dib, int sourceWidth,
                int sourceHeight, ColumnMaps& maps, const SourceView* view = nullptr);

// The back buffer's copy to the window picture: a surface of the given format to a 32-bit
// opaque RGB window (or, for Rgb24, a 24-bit BGR window). 16-bit fields are widened with
// their high bits repeated into the low ones, as a display shows them. Sizes may differ;
// the common part is copied. A window of another pixel size is left alone.
void CopyToWindow(const Target& window, const uint8_t* source, ptrdiff_t sourcePitch, int width,
                  int height, int pixelFormat);
// The same for the pixels of `area` alone (the part inside both pictures); the rest of
// the window is not touched.
void CopyToWindow(const Target& window, const uint8_t* source, ptrdiff_t sourcePitch, int width,
                  int height, int pixelFormat, const CellRect& area);

}  // namespace quorvan
