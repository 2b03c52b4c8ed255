// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Drawing surfaces of the video window: QImages holding pixels in one of the display
// formats of colour_convert.h, with the size, row pitch and format kept beside them the
// way the drawing code reads them.

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>

#include "codec/colour_convert.h"
#include "present/layout.h"

namespace quorvan {

// The QImage format that stores a surface format's pixels. Qt has no 16-bit format with
// blue in the high bits, so Bgr565 surfaces are RGB16 images whose red and blue fields
// trade places; whatever draws on them swaps its colours likewise (SwappedLabelStyle).
QImage::Format QtFormatFor(int pixelFormat);
// The surface format of a display of this many bits per pixel: 15 Rgb555, 16 Rgb565,
// 24 Rgb24, 32 Rgb32; palette and other depths have none (kPixelNone).
int PixelFormatForDepth(int depth);
// The format of the window picture that the screen shows for a display format: 24-bit
// BGR for Rgb24 displays, 32-bit RGB (opaque) for every other.
QImage::Format WindowFormatFor(int pixelFormat);

// One pixel of the colour 0x00RRGGBB in a surface format (Bgr565 with blue high; Rgb32
// with its top byte 0xFF, so that 32-bit pictures stay opaque).
uint32_t PackPixel(int pixelFormat, uint32_t rgb);

class SurfaceSlot {
  public:
    SurfaceSlot() = default;
    ~SurfaceSlot() { Clear(); }
    SurfaceSlot(const SurfaceSlot&) = delete;
    SurfaceSlot& operator=(const SurfaceSlot&) = delete;

    // Releases the old surface, then makes a width x height surface in the format and
    // fills it with RGB(10,10,10). False (and the slot clear) for an empty size, an
    // unsupported format or memory that cannot be had.
    bool Create(int width, int height, int pixelFormat);
    void Clear();
    bool Exists() const { return m_bits != nullptr; }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int pitch() const { return m_pitch; }
    int format() const { return m_format; }
    uint8_t* bits() { return m_bits; }
    const uint8_t* bits() const { return m_bits; }
    const QImage& image() const { return m_image; }

    // A painter on the surface, begun on first use and kept until the surface goes, so
    // that labels and logos cost no painter set-up per picture.
    QPainter& Painter();
    // Fills the whole surface, or the part of a rectangle inside it, with 0x00RRGGBB.
    void Fill(uint32_t rgb);
    void FillRect(const CellRect& rect, uint32_t rgb);

  private:
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    uint8_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    int m_format = kPixelNone;
};

}  // namespace quorvan
