// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/surface.h"

#include <algorithm>
#include <cstring>

namespace quorvan {

// Maps surface format codes to QImage formats and packed pixel values, and keeps one drawing
// surface as a QImage with a raw pointer into its pixels. Create chooses the format through
// QtFormatFor, allocates the image and caches its pointer, size and pitch. FillRect writes through
// that pointer with values from PackPixel, while Painter draws on the same image. Create empties
// the slot first, so a refused size or format leaves no surface behind.
QImage::Format QtFormatFor(int pixelFormat) {
    switch (pixelFormat) {
        case Rgb555:
            return QImage::Format_RGB555;
        case Rgb565:
        case Bgr565:
            return QImage::Format_RGB16;
        case Rgb24:
            return QImage::Format_BGR888;
        case Rgb32:
            return QImage::Format_RGB32;
        default:
            return QImage::Format_Invalid;
    }
}

int PixelFormatForDepth(int depth) {
    switch (depth) {
        case 15:
            return Rgb555;
        case 16:
            return Rgb565;
        case 24:
            return Rgb24;
        case 32:
            return Rgb32;
        default:
            return kPixelNone;
    }
}

QImage::Format WindowFormatFor(int pixelFormat) {
    return pixelFormat == Rgb24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
}

// Narrow fields keep the high bits of each channel: 0xFF8000 becomes 0x7E00 in Rgb555, 0xFC00 in
// Rgb565 and 0x041F in Bgr565.
uint32_t PackPixel(int pixelFormat, uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    switch (pixelFormat) {
        case Rgb555:
            return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        case Rgb565:
            return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        case Bgr565:
            return (b >> 3) << 11 | (g >> 2) << 5 | (r >> 3);
        case Rgb24:
            return rgb & 0xFFFFFF;
        case Rgb32:
            // Opaque like everything else that draws on 32-bit pictures (the painter, the
            // copy to the window); the converters' 0 there is never read as alpha.
            return 0xFF000000u | (rgb & 0xFFFFFF);
        default:
            return 0;
    }
}

bool SurfaceSlot::Create(int width, int height, int pixelFormat) {
    Clear();
    const QImage::Format format = QtFormatFor(pixelFormat);
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid) return false;
    QImage image(width, height, format);
    if (image.isNull()) return false;  // no memory for it
    m_image = std::move(image);
    m_bits = m_image.bits();  // the only non-const access: the image is never shared
    m_width = width;
    m_height = height;
    m_pitch = int(m_image.bytesPerLine());
    m_format = pixelFormat;
    // Must follow the assignments above, because the fill clips to the stored size and packs by
    // the stored format.
    Fill(0x0A0A0A);
    return true;
}

void SurfaceSlot::Clear() {
    // The painter points at m_image, so it has to end before the image is replaced.
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
    m_image = QImage();
    m_bits = nullptr;
    m_width = m_height = m_pitch = 0;
    m_format = kPixelNone;
}

QPainter& SurfaceSlot::Painter() {
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        // On an empty slot the painter stays inactive, which callers can test with isActive; the
        // Clear in a later Create drops it.
        if (Exists()) m_painter->begin(&m_image);
    }
    return *m_painter;
}

void SurfaceSlot::Fill(uint32_t rgb) {
    FillRect(CellRect{0, 0, m_width, m_height}, rgb);
}

void SurfaceSlot::FillRect(const CellRect& rect, uint32_t rgb) {
    if (!Exists()) return;
    // Right and bottom are exclusive: -5 to 20 on a surface 16 wide fills columns 0 to 15.
    const int left = std::max(rect.left, 0), right = std::min(rect.right, m_width);
    const int top = std::max(rect.top, 0), bottom = std::min(rect.bottom, m_height);
    if (left >= right || top >= bottom) return;
    const uint32_t value = PackPixel(m_format, rgb);
    const int bpp = BytesPerPixel(m_format);
    for (int y = top; y < bottom; ++y) {
        // Rows step by the pitch since QImage pads them to 4 bytes: 5 pixels of 3 bytes take 16,
        // not 15.
        uint8_t* row = m_bits + ptrdiff_t(y) * m_pitch + ptrdiff_t(left) * bpp;
        const int n = right - left;
        switch (bpp) {
            case 2: {
                const uint16_t v = uint16_t(value);
                for (int x = 0; x < n; ++x) std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            case 3:
                // Blue goes first, as BGR888 stores it: 0xFF8000 is written as 00 80 FF.
                for (int x = 0; x < n; ++x) {
                    row[3 * x] = uint8_t(value);
                    row[3 * x + 1] = uint8_t(value >> 8);
                    row[3 * x + 2] = uint8_t(value >> 16);
                }
                break;
            case 4:
                for (int x = 0; x < n; ++x) std::memcpy(row + 4 * x, &value, 4);
                break;
        }
    }
}

}  // namespace quorvan
