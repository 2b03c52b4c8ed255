// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/scaler.h"

#include <algorithm>
#include <cstring>

#include "codec/colour_convert.h"

namespace quorvan {

// Growing replaces every buffer, so pointers handed out earlier by Get or GetView are no longer
// valid.
void ColumnMaps::Reserve(int targetWidth) {
    if (targetWidth <= m_capacity) return;
    for (int i = 0; i < kEntries; ++i) {
        m_offsets[i] = std::make_unique<int32_t[]>(size_t(targetWidth));
        // The new buffer holds no offsets yet. Without this reset, Get would find the old key and
        // return unfilled memory.
        m_entries[i] = Entry{};
    }
    m_viewOffsets = std::make_unique<int32_t[]>(size_t(targetWidth));
    m_capacity = targetWidth;
}

// A small cache that gives up its least recently used entry. The pointer belongs to the cache and
// holds good until a later call refills that slot or Reserve grows the storage.
const int32_t* ColumnMaps::Get(int sourceWidth, int targetWidth, int bytesPerPixel) {
    if (sourceWidth <= 0 || targetWidth <= 0 || bytesPerPixel <= 0) return nullptr;
    // Counting before use makes the first stamp 1, so unused entries, still at 0, are taken first.
    ++m_clock;
    int oldest = 0;
    for (int i = 0; i < kEntries; ++i) {
        Entry& e = m_entries[i];
        if (e.sourceWidth == sourceWidth && e.targetWidth == targetWidth &&
            e.bytesPerPixel == bytesPerPixel) {
            e.lastUse = m_clock;
            return m_offsets[i].get();
        }
        if (e.lastUse < m_entries[oldest].lastUse) oldest = i;
    }
    // Reserve empties all entries, so `oldest` remains a slot free to fill. The reference and the
    // buffer pointer are taken after it because it replaces the buffers.
    if (targetWidth > m_capacity) Reserve(targetWidth);  // only when a wider target appears
    Entry& e = m_entries[oldest];
    e = Entry{sourceWidth, targetWidth, bytesPerPixel, m_clock};
    int32_t* offsets = m_offsets[oldest].get();
    // Offsets are in bytes, ready to add to a row pointer. 4 source pixels on 2 target pixels at 3
    // bytes each pick columns 1 and 3, stored as 3 and 9.
    for (int x = 0; x < targetWidth; ++x)
        offsets[x] = SourceIndex(x, sourceWidth, targetWidth) * bytesPerPixel;
    return offsets;
}

// All views share one buffer, so the next GetView call overwrites the result. It stays out of
// Get's cache, whose key does not include the view's position or size.
const int32_t* ColumnMaps::GetView(int sourceWidth, int targetWidth, int bytesPerPixel,
                                   const SourceView& view) {
    if (sourceWidth <= 0 || targetWidth <= 0 || bytesPerPixel <= 0) return nullptr;
    if (targetWidth > m_capacity) Reserve(targetWidth);
    int32_t* offsets = m_viewOffsets.get();
    for (int x = 0; x < targetWidth; ++x)
        offsets[x] =
            ViewSourceIndex(x, sourceWidth, targetWidth, view.left, view.width) * bytesPerPixel;
    return offsets;
}

namespace {

// The source row of a target row of the cell: the whole picture's rule, or the view's.
struct RowMap {
    int sourceHeight;
    int cellHeight;
    // Null for the whole picture; otherwise it must outlive the map, which keeps only the pointer.
    const SourceView* view;
    // `row` counts from the cell's top edge, not the target's, so a cell that starts above the
    // target still shows the right part of the picture.
    int operator()(int row) const {
        return view ? ViewSourceIndex(row, sourceHeight, cellHeight, view->top, view->height)
                    : SourceIndex(row, sourceHeight, cellHeight);
    }
};

const int32_t* ColumnsFor(ColumnMaps& maps, int sourceWidth, int cellWidth, int bytesPerPixel,
                          const SourceView* view) {
    return view ? maps.GetView(sourceWidth, cellWidth, bytesPerPixel, *view)
                : maps.Get(sourceWidth, cellWidth, bytesPerPixel);
}

struct Span {
    // x1 and y1 are exclusive. They can lie below x0 and y0 when the cell is wholly outside the
    // target, which is why Empty compares with >=.
    int x0, x1, y0, y1;  // target coordinates inside both the cell and the target
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Span Clip(const Target& target, const CellRect& cell) {
    return Span{std::max(cell.left, 0), std::min(cell.right, target.width), std::max(cell.top, 0),
                std::min(cell.bottom, target.height)};
}

// Repeating the top bits makes the full range reachable: 31 becomes 248 | 7 = 255, where the shift
// alone would stop at 248. 0 stays 0.
inline uint32_t Widen5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
// The same for six bits: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
inline uint32_t Widen6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

// The format is a template argument, so the choice of fields is made at compile time and not for
// each pixel.
template <int Format>
void WidenRow(uint32_t* out, const uint16_t* in, int n) {
    for (int x = 0; x < n; ++x) {
        const uint32_t p = in[x];
        uint32_t r, g, b;
        if constexpr (Format == Rgb555) {
            r = Widen5((p >> 10) & 31), g = Widen5((p >> 5) & 31), b = Widen5(p & 31);
        } else if constexpr (Format == Rgb565) {
            // The top field needs no mask: p comes from 16 bits, so p >> 11 is at most 31.
            r = Widen5(p >> 11), g = Widen6((p >> 5) & 63), b = Widen5(p & 31);
        } else {
            // The field layout matches Rgb565, but blue sits in the high bits and red in the low
            // ones.
            b = Widen5(p >> 11), g = Widen6((p >> 5) & 63), r = Widen5(p & 31);
        }
        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}

// Rgb32 as the window shows it: the same pixels, opaque.
void OpaqueRow(uint8_t* out, const uint8_t* in, int n) {
    // Whatever the source holds in its top byte is overwritten with 255; the colour bytes pass
    // through unchanged.
    uint32_t* out32 = reinterpret_cast<uint32_t*>(out);
    const uint32_t* in32 = reinterpret_cast<const uint32_t*>(in);
    for (int x = 0; x < n; ++x) out32[x] = in32[x] | 0xFF000000u;
}

// n pixels of a surface format as the window shows them.
void ShowRow(uint8_t* out, const uint8_t* in, int n, int pixelFormat) {
    uint32_t* out32 = reinterpret_cast<uint32_t*>(out);
    const uint16_t* in16 = reinterpret_cast<const uint16_t*>(in);
    // Rgb24 stays at 3 bytes per pixel and the other formats listed come out at 4, so callers
    // check the window's pixel size first. A format not listed writes nothing.
    switch (pixelFormat) {
        case Rgb24:
            std::memcpy(out, in, size_t(n) * 3);
            break;
        case Rgb32:
            OpaqueRow(out, in, n);
            break;
        case Rgb555:
            WidenRow<Rgb555>(out32, in16, n);
            break;
        case Rgb565:
            WidenRow<Rgb565>(out32, in16, n);
            break;
        case Bgr565:
            WidenRow<Bgr565>(out32, in16, n);
            break;
    }
}

// `columns` already holds byte offsets, so they are added to `in` without multiplying. The pixel
// size is fixed at compile time to keep the copies short.
template <int Bytes>
void ScaleRow(uint8_t* out, const uint8_t* in, const int32_t* columns, int n) {
    for (int x = 0; x < n; ++x) {
        if constexpr (Bytes == 2) {
            std::memcpy(out + 2 * x, in + columns[x], 2);
        } else if constexpr (Bytes == 3) {
            const uint8_t* p = in + columns[x];
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
        } else {
            std::memcpy(out + 4 * x, in + columns[x], 4);
        }
    }
}

// With a window, each row goes on to it as soon as it is made, while it is in the cache.
template <int Bytes>
void ScaleSameT(const Target& target, const CellRect& cell, const Span& s, const uint8_t* source,
                ptrdiff_t sourcePitch, const RowMap& rows, const int32_t* columns,
                const Target* window, int pixelFormat) {
    const int n = s.x1 - s.x0;
    // The window may be narrower than the back buffer: a span from 100 to 300 on a window 250 wide
    // shows 150 pixels. The outer max gives 0 when the window ends left of the span.
    const int shown = window ? std::max(0, std::min(s.x1, window->width) - s.x0) : 0;
    // The map covers the cell from its own left edge. A cell starting at -10 is drawn from x0 = 0,
    // so its first entry is number 10.
    const int32_t* cols = columns + (s.x0 - cell.left);
    // No source row is -1, so the first pass always scales a row and previousRow is set before it
    // is read.
    int previous = -1;
    const uint8_t* previousRow = nullptr;
    const uint8_t* previousShown = nullptr;
    for (int y = s.y0; y < s.y1; ++y) {
        const int sy = rows(y - cell.top);
        uint8_t* out = target.bits + ptrdiff_t(y) * target.pitch + ptrdiff_t(s.x0) * Bytes;
        const bool repeat = sy == previous;
        if (repeat) {
            // The row just above in the target already holds these pixels side by side, so one
            // block copy replaces the column lookups.
            std::memcpy(out, previousRow, size_t(n) * Bytes);  // upscaled rows repeat
        } else {
            ScaleRow<Bytes>(out, source + ptrdiff_t(sy) * sourcePitch, cols, n);
            previous = sy;
        }
        previousRow = out;
        // Below the window's last row, the back buffer is still filled and only the window's part
        // is skipped.
        if (shown <= 0 || y >= window->height) continue;
        // Looks two rows ahead, and only while that row lies within both the span and the window,
        // so the addresses stay inside both pictures.
        if (y + 2 < s.y1 && y + 2 < window->height) {
            // The next rows lie on other pages, where the processor's own prefetch stops.
            uint8_t* nextBack =
                target.bits + ptrdiff_t(y + 2) * target.pitch + ptrdiff_t(s.x0) * Bytes;
            uint8_t* nextShown = window->bits + ptrdiff_t(y + 2) * window->pitch +
                                 ptrdiff_t(s.x0) * window->bytesPerPixel;
            // The argument 1 says that the memory is about to be written.
            for (int i = 0; i < n * Bytes; i += 64) __builtin_prefetch(nextBack + i, 1);
            for (int i = 0; i < shown * window->bytesPerPixel; i += 64)
                __builtin_prefetch(nextShown + i, 1);
        }
        uint8_t* onWindow =
            window->bits + ptrdiff_t(y) * window->pitch + ptrdiff_t(s.x0) * window->bytesPerPixel;
        // A repeated row was already converted for the window one row up, so copying that result
        // saves widening the pixels again.
        if (repeat && previousShown)
            std::memcpy(onWindow, previousShown, size_t(shown) * window->bytesPerPixel);
        else
            ShowRow(onWindow, out, shown, pixelFormat);
        previousShown = onWindow;
    }
}

void Scale(const Target& target, const CellRect& cell, const uint8_t* source, ptrdiff_t sourcePitch,
           int sourceWidth, int sourceHeight, int bytesPerPixel, ColumnMaps& maps,
           const Target* window, int pixelFormat, const SourceView* view) {
    if (!target.bits || !source || sourceWidth <= 0 || sourceHeight <= 0) return;
    if (target.bytesPerPixel != bytesPerPixel) return;
    const Span s = Clip(target, cell);
    if (s.Empty()) return;
    // The map is made for the full cell width, not the clipped span. Otherwise a cell partly
    // outside the target would squeeze the whole picture into its visible part.
    const int32_t* columns = ColumnsFor(maps, sourceWidth, cell.Width(), bytesPerPixel, view);
    if (!columns) return;
    const RowMap rows{sourceHeight, cell.Height(), view};
    // The pixel size is chosen once per call, so the row loops are compiled for a fixed size.
    // Other sizes draw nothing.
    switch (bytesPerPixel) {
        case 2:
            ScaleSameT<2>(target, cell, s, source, sourcePitch, rows, columns, window, pixelFormat);
            break;
        case 3:
            ScaleSameT<3>(target, cell, s, source, sourcePitch, rows, columns, window, pixelFormat);
            break;
        case 4:
            ScaleSameT<4>(target, cell, s, source, sourcePitch, rows, columns, window, pixelFormat);
            break;
    }
}

}  // namespace

void ScaleSame(const Target& target, const CellRect& cell, const uint8_t* source,
               ptrdiff_t sourcePitch, int sourceWidth, int sourceHeight, int bytesPerPixel,
               ColumnMaps& maps, const SourceView* view) {
    // Without a window no row is converted for display, so the pixel format goes unused.
    Scale(target, cell, source, sourcePitch, sourceWidth, sourceHeight, bytesPerPixel, maps,
          nullptr, kPixelNone, view);
}

void ScaleSameAndShow(const Target& target, const Target& window, int pixelFormat,
                      const CellRect& cell, const uint8_t* source, ptrdiff_t sourcePitch,
                      int sourceWidth, int sourceHeight, ColumnMaps& maps) {
    // ShowRow writes 3 bytes per pixel for Rgb24 and 4 for the rest. On a mismatch the window is
    // dropped, but the back buffer is still drawn.
    const bool windowFits = window.bits && window.bytesPerPixel == (pixelFormat == Rgb24 ? 3 : 4);
    Scale(target, cell, source, sourcePitch, sourceWidth, sourceHeight, BytesPerPixel(pixelFormat),
          maps, windowFits ? &window : nullptr, pixelFormat, nullptr);
}

void ScaleDib24(const Target& target, const CellRect& cell, const uint8_t* dib, int sourceWidth,
                int sourceHeight, ColumnMaps& maps, const SourceView* view) {
    if (!target.bits || !dib || sourceWidth <= 0 || sourceHeight <= 0) return;
    const int targetBytes = target.bytesPerPixel;
    if (targetBytes != 3 && targetBytes != 4) return;
    const Span s = Clip(target, cell);
    if (s.Empty()) return;
    // The map uses the source's 3 bytes per pixel even when the target has 4, since its offsets
    // are only applied to source rows.
    const int32_t* columns = ColumnsFor(maps, sourceWidth, cell.Width(), 3, view);
    if (!columns) return;
    const RowMap rows{sourceHeight, cell.Height(), view};
    const int32_t* cols = columns + (s.x0 - cell.left);
    const int n = s.x1 - s.x0;
    // Rows are taken as packed, without padding to a multiple of 4: a width of 5 gives a pitch of
    // 15.
    const ptrdiff_t sourcePitch = ptrdiff_t(sourceWidth) * 3;
    int previous = -1;
    const uint8_t* previousRow = nullptr;
    for (int y = s.y0; y < s.y1; ++y) {
        const int sy = rows(y - cell.top);
        uint8_t* out = target.bits + ptrdiff_t(y) * target.pitch + ptrdiff_t(s.x0) * targetBytes;
        // `previous` holds the picture row before the vertical flip, so repeats are recognised
        // just as in a top-down source.
        if (sy == previous) {
            std::memcpy(out, previousRow, size_t(n) * targetBytes);
        } else {
            // Bottom-up: picture row sy is memory row H-1-sy.
            const uint8_t* in = dib + ptrdiff_t(sourceHeight - 1 - sy) * sourcePitch;
            if (targetBytes == 4) {
                for (int x = 0; x < n; ++x) {
                    const uint8_t* p = in + cols[x];
                    const uint32_t v =
                        0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                    std::memcpy(out + 4 * x, &v, 4);
                }
            } else {
                // Source and target share the blue, green, red byte order, so no conversion is
                // needed.
                ScaleRow<3>(out, in, cols, n);
            }
            previous = sy;
        }
        previousRow = out;
    }
}

void CopyToWindow(const Target& window, const uint8_t* source, ptrdiff_t sourcePitch, int width,
                  int height, int pixelFormat) {
    // An area the size of the picture leaves the clipping to the picture and the window alone.
    CopyToWindow(window, source, sourcePitch, width, height, pixelFormat,
                 CellRect{0, 0, width, height});
}

void CopyToWindow(const Target& window, const uint8_t* source, ptrdiff_t sourcePitch, int width,
                  int height, int pixelFormat, const CellRect& area) {
    if (!window.bits || !source) return;
    if (window.bytesPerPixel != (pixelFormat == Rgb24 ? 3 : 4)) return;
    const int x0 = std::max(area.left, 0);
    const int y0 = std::max(area.top, 0);
    // The right and bottom edges are limited by area, source and window together, so neither
    // picture is read or written past its size. An empty overlap returns below.
    const int x1 = std::min({area.right, width, window.width});
    const int y1 = std::min({area.bottom, height, window.height});
    if (x0 >= x1 || y0 >= y1) return;
    // Source and window are stepped separately because their pixel sizes can differ: a 16-bit
    // surface is read 2 bytes at a time while the window is written 4 at a time.
    const int sourceBytes = BytesPerPixel(pixelFormat);
    for (int y = y0; y < y1; ++y)
        ShowRow(window.bits + ptrdiff_t(y) * window.pitch + ptrdiff_t(x0) * window.bytesPerPixel,
                source + ptrdiff_t(y) * sourcePitch + ptrdiff_t(x0) * sourceBytes, x1 - x0,
                pixelFormat);
}

}  // namespace quorvan
