// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Row kernels behind the colour conversions. The table form is always there; the SIMD
// forms replace single kernels where they are built and the processor has them, and
// give identical bytes. The conversions take a kernel set so that tests and benchmarks
// can run each form on the same machine.

#include <cstddef>
#include <cstdint>

namespace quorvan::colour_detail {

enum class ColourForm { Table, Sse2, Avx2 };

// Two picture rows that share one chroma row into two destination rows. Converts a
// leading run of pixels (even, possibly 0) and returns its length; the caller finishes
// the row with the table kernel.
using YuvRowsFn = int (*)(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1,
                          const uint8_t* u, const uint8_t* v, int w);
// One surface row into one row of blue, green, red bytes; same contract as above.
using SurfaceRowFn = int (*)(uint8_t* dst, const uint8_t* src, int w);

struct ColourKernels {
    // Indexed by PixelFormatCode; the Rgb24 kernel also makes the 24-bit images.
    YuvRowsFn yuvRows[6] = {};
    SurfaceRowFn surfaceRow[6] = {};
};

// The kernel set of a form; nullptr where the build or the processor lacks it.
const ColourKernels* KernelsFor(ColourForm form);
// The form the public conversions use now.
ColourForm ActiveColourForm();

// Overwrite the slots they have SIMD kernels for (x86-64 builds only).
void AddSse2Kernels(ColourKernels& k);
void AddAvx2Kernels(ColourKernels& k);

// The conversions with an explicit kernel set. Row pitches in bytes; all do nothing for
// an unknown format, empty or odd sizes, null pointers or a pitch below one row.
void YuvToSurfaceWith(const ColourKernels& k, int pixelFormat, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint8_t* picture, int w, int h);
void YuvToDib24With(const ColourKernels& k, uint8_t* dst, const uint8_t* picture, int w, int h);
void YuvToDib24DoubledWith(const ColourKernels& k, uint8_t* dst, const uint8_t* picture, int w,
                           int h);
void SurfaceToDib24With(const ColourKernels& k, int pixelFormat, uint8_t* dst, const uint8_t* src,
                        ptrdiff_t srcPitch, int w, int h);

}  // namespace quorvan::colour_detail
