// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// YUV 4:2:0 to RGB with the JFIF equations in 10-bit fixed point, table driven; one
// chroma pair per 2x2 luma samples. The clamp makes 1 the smallest output value.
// W and H are even; images have rows back to back without padding unless a pitch is
// given. Calls with an unknown format, empty or odd sizes or null pointers do nothing.

#include <cstddef>
#include <cstdint>

namespace quorvan {

enum PixelFormatCode : int {
    kPixelNone = 0,
    Rgb555 = 1,  // 16-bit LE: red 10-14, green 5-9, blue 0-4
    Rgb565 = 2,  // 16-bit LE: red 11-15, green 5-10, blue 0-4
    Bgr565 = 3,  // 16-bit LE: blue 11-15, green 5-10, red 0-4
    Rgb24 = 4,   // bytes blue, green, red
    Rgb32 = 5,   // bytes blue, green, red, 0
};
int BytesPerPixel(int pixelFormat);  // 0 for kPixelNone or unknown

// Makes the colour and clamp tables ready and picks the conversion kernels for the
// processor; idempotent and cheap after the first call. The video decoder's constructor
// calls it; conversions call it too, so order never matters. (The tables themselves are
// built at compile time, so no conversion can see them half-built.)
void InitColourTables();

// W*H pixels of the format, top row first.
void YuvToSurface(int pixelFormat, uint8_t* dst, const uint8_t* picture, int w, int h);
// The same into a surface whose rows are dstPitch bytes apart (at least W * bytes per pixel);
// the bytes past each row's end are not written.
void YuvToSurface(int pixelFormat, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* picture, int w,
                  int h);
// W*H pixels blue, green, red, bottom-up.
void YuvToDib24(uint8_t* dst, const uint8_t* picture, int w, int h);
// W*2H pixels bottom-up; picture row i goes to image row 2i+1 from the top. The other
// rows are not written.
void YuvToDib24Doubled(uint8_t* dst, const uint8_t* picture, int w, int h);
// Surface image of the format (top row first) to W*H pixels blue, green, red, bottom-up.
void SurfaceToDib24(int pixelFormat, uint8_t* dst, const uint8_t* src, int w, int h);
// The same from a surface whose rows are srcPitch bytes apart (at least W * bytes per pixel).
void SurfaceToDib24(int pixelFormat, uint8_t* dst, const uint8_t* src, ptrdiff_t srcPitch, int w,
                    int h);

// The table forms, always built; the entry points above use the fastest form the
// processor allows, which gives identical bytes. For tests and benchmarks.
void YuvToSurfaceTable(int pixelFormat, uint8_t* dst, const uint8_t* picture, int w, int h);
// Forces the table forms (true) or lets the SIMD forms back in (false).
void SetColourSimdDisabled(bool disabled);

}  // namespace quorvan
