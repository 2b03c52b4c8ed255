// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/colour_convert.h"

#include <atomic>
#include <cstring>

#include "codec/colour_kernels.h"
#include "platform/cpu_features.h"

namespace quorvan {
namespace colour_detail {
namespace {

// 10-bit fixed point JFIF terms per chroma sample, and the clamp over every index the
// sums can reach (-227 ... 480 in fact); its floor is 1, not 0.
constexpr int kClampLow = -320;
// Covers the values -320 to 575, a margin on both sides of what the sums reach.
constexpr int kClampSize = 896;

// Chroma terms are scaled by 1024 and need 32 bits: 1815 * -128 is already -232320.
struct Tables {
    int32_t redCr[256];
    int32_t greenCb[256];
    int32_t greenCr[256];
    int32_t blueCb[256];
    uint8_t clamp[kClampSize];
};

// Runs at compile time, so the tables need no set-up call and have no initialisation order to
// respect.
constexpr Tables BuildTables() {
    Tables t{};
    for (int c = 0; c < 256; ++c) {
        // Chroma 128 is neutral and contributes nothing. For c = 228 the red term is 143600, about
        // 140 after the shift by 10.
        t.redCr[c] = 1436 * (c - 128);
        t.greenCb[c] = 352 * (c - 128);
        t.greenCr[c] = 731 * (c - 128);
        t.blueCb[c] = 1815 * (c - 128);
    }
    for (int i = 0; i < kClampSize; ++i) {
        const int v = i + kClampLow;
        // Entry 320 stands for value 0 and holds 1, entry 420 holds 100, and entry 895 stands for
        // 575 and holds 255.
        t.clamp[i] = static_cast<uint8_t>(v <= 0 ? 1 : v >= 256 ? 255 : v);
    }
    return t;
}

// kClamp points 320 entries into the clamp array, so index -227 reads entry 93 and stays inside
// it.
constexpr Tables kTables = BuildTables();
// Indexed by the unclamped value.
constexpr const uint8_t* kClamp = kTables.clamp - kClampLow;

// Must agree with BytesPerPixel: the kernels step by this value, while the callers use the
// run-time one to find where a kernel stopped.
template <int F>
constexpr int kBpp = F == Rgb24   ? 3
                     : F == Rgb32 ? 4
                                  : 2;

// Sums in pointer width, so that the clamp index needs no sign extension.
template <int F>
inline void PutPixel(uint8_t* d, ptrdiff_t luma, ptrdiff_t r, ptrdiff_t g, ptrdiff_t b) {
    // Luma is brought to the scale of the chroma terms before adding, and the sum is shifted only
    // once. Luma 100 with cr 228 gives (102400 + 143600) >> 10 = 240. Green is subtracted because
    // both its terms are stored positive.
    const ptrdiff_t y = luma << 10;
    const unsigned red = kClamp[(y + r) >> 10];
    const unsigned green = kClamp[(y - g) >> 10];
    const unsigned blue = kClamp[(y + b) >> 10];
    if constexpr (F == Rgb24) {
        d[0] = static_cast<uint8_t>(blue);
        d[1] = static_cast<uint8_t>(green);
        d[2] = static_cast<uint8_t>(red);
    } else if constexpr (F == Rgb32) {
        d[0] = static_cast<uint8_t>(blue);
        d[1] = static_cast<uint8_t>(green);
        d[2] = static_cast<uint8_t>(red);
        // The fourth byte is padding, written so that the output is fully determined.
        d[3] = 0;
    } else {
        unsigned p;
        if constexpr (F == Rgb555) {
            // Each channel keeps its top five bits; the clamp floor of 1 vanishes here.
            p = (red >> 3) << 10 | (green >> 3) << 5 | (blue >> 3);
        } else if constexpr (F == Rgb565) {
            p = (red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3);
        } else {
            // Same fields as Rgb565 with red and blue exchanged.
            p = (blue >> 3) << 11 | (green >> 2) << 5 | (red >> 3);
        }
        // Low byte first whatever the host's byte order: red 255, green 128, blue 0 in Rgb565 is
        // 0xFC00, stored as 00 FC.
        d[0] = static_cast<uint8_t>(p);
        d[1] = static_cast<uint8_t>(p >> 8);
    }
}

// The destination never overlaps the picture; saying so lets the compiler keep loads
// ahead of the byte stores.
template <int F>
int TableYuvRows(uint8_t* __restrict d0, uint8_t* __restrict d1, const uint8_t* __restrict y0,
                 const uint8_t* __restrict y1, const uint8_t* __restrict u,
                 const uint8_t* __restrict v, int w) {
    constexpr int bpp = kBpp<F>;
    // One chroma pair serves a 2x2 block, so its terms are looked up once for four pixels. w must
    // be even, since x + 1 is written without a test.
    for (int x = 0; x < w; x += 2) {
        const int cb = u[x >> 1];
        const int cr = v[x >> 1];
        const ptrdiff_t r = kTables.redCr[cr];
        const ptrdiff_t g = kTables.greenCb[cb] + kTables.greenCr[cr];
        const ptrdiff_t b = kTables.blueCb[cb];
        PutPixel<F>(d0 + x * bpp, y0[x], r, g, b);
        PutPixel<F>(d0 + (x + 1) * bpp, y0[x + 1], r, g, b);
        PutPixel<F>(d1 + x * bpp, y1[x], r, g, b);
        PutPixel<F>(d1 + (x + 1) * bpp, y1[x + 1], r, g, b);
    }
    // Reports the full width as done, which makes this kernel able to finish any row another one
    // leaves short.
    return w;
}

// Turns one surface row into blue, green, red bytes. Rgb24 already has that layout and is copied;
// Rgb32 loses its fourth byte.
template <int F>
int TableSurfaceRow(uint8_t* dst, const uint8_t* src, int w) {
    if constexpr (F == Rgb24) {
        std::memcpy(dst, src, static_cast<size_t>(w) * 3);
    } else {
        for (int x = 0; x < w; ++x, dst += 3) {
            if constexpr (F == Rgb32) {
                dst[0] = src[4 * x];
                dst[1] = src[4 * x + 1];
                dst[2] = src[4 * x + 2];
            } else {
                const unsigned p = src[2 * x] | src[2 * x + 1] << 8;
                unsigned red, green, blue;
                if constexpr (F == Rgb555) {
                    // Fields are widened by shifting alone, so the low bits are zero and a full 31
                    // becomes 248, not 255.
                    red = (p >> 10 & 0x1F) << 3;
                    green = (p >> 5 & 0x1F) << 3;
                    blue = (p & 0x1F) << 3;
                } else if constexpr (F == Rgb565) {
                    red = (p >> 11 & 0x1F) << 3;
                    green = (p >> 5 & 0x3F) << 2;
                    blue = (p & 0x1F) << 3;
                } else {
                    red = (p & 0x1F) << 3;
                    green = (p >> 5 & 0x3F) << 2;
                    blue = (p >> 11 & 0x1F) << 3;
                }
                dst[0] = static_cast<uint8_t>(blue);
                dst[1] = static_cast<uint8_t>(green);
                dst[2] = static_cast<uint8_t>(red);
            }
        }
    }
    return w;
}

// Every format slot is filled in both arrays. The converters rely on that when they fall back to
// this set.
constexpr ColourKernels MakeTableKernels() {
    ColourKernels k;
    k.yuvRows[Rgb555] = TableYuvRows<Rgb555>;
    k.yuvRows[Rgb565] = TableYuvRows<Rgb565>;
    k.yuvRows[Bgr565] = TableYuvRows<Bgr565>;
    k.yuvRows[Rgb24] = TableYuvRows<Rgb24>;
    k.yuvRows[Rgb32] = TableYuvRows<Rgb32>;
    k.surfaceRow[Rgb555] = TableSurfaceRow<Rgb555>;
    k.surfaceRow[Rgb565] = TableSurfaceRow<Rgb565>;
    k.surfaceRow[Bgr565] = TableSurfaceRow<Bgr565>;
    k.surfaceRow[Rgb24] = TableSurfaceRow<Rgb24>;
    k.surfaceRow[Rgb32] = TableSurfaceRow<Rgb32>;
    return k;
}

constexpr ColourKernels kTableKernels = MakeTableKernels();

// The format becomes an array index, so this test has to come first. It expects the formats to
// have consecutive values from Rgb555 to Rgb32.
bool KnownFormat(int f) {
    return f >= Rgb555 && f <= Rgb32;
}

// Rows are taken in pairs and chroma is halved both ways; an odd size would run past the last row
// or column.
bool UsableSize(int w, int h) {
    return w > 0 && h > 0 && w % 2 == 0 && h % 2 == 0;
}

// Picture rows go to base + i * step: step is negative for the bottom-up images.
void ConvertPicture(const ColourKernels& k, int f, uint8_t* base, ptrdiff_t step,
                    const uint8_t* picture, int w, int h) {
    // An empty slot in the chosen set means the table kernel does the whole row.
    const YuvRowsFn fast = k.yuvRows[f] ? k.yuvRows[f] : kTableKernels.yuvRows[f];
    const YuvRowsFn table = kTableKernels.yuvRows[f];
    const ptrdiff_t bpp = BytesPerPixel(f);
    const ptrdiff_t cw = w / 2;
    const uint8_t* yPlane = picture;
    // The planes follow one another without gaps: for 320x240, U starts at 76800 and V at 96000.
    // The cast makes the product pointer-wide.
    const uint8_t* uPlane = picture + static_cast<ptrdiff_t>(w) * h;
    const uint8_t* vPlane = uPlane + cw * (h / 2);
    for (int i = 0; i < h; i += 2) {
        uint8_t* d0 = base + i * step;
        uint8_t* d1 = d0 + step;
        const uint8_t* y0 = yPlane + static_cast<ptrdiff_t>(i) * w;
        const uint8_t* y1 = y0 + w;
        const uint8_t* u = uPlane + (i / 2) * cw;
        const uint8_t* v = vPlane + (i / 2) * cw;
        const int done = fast(d0, d1, y0, y1, u, v, w);
        // A kernel may stop early and return the pixels done from the left. If it stops at 320 of
        // 324, the table kernel takes the last 4, starting 160 samples into U and V; the count
        // must therefore be even.
        if (done < w) {
            table(d0 + done * bpp, d1 + done * bpp, y0 + done, y1 + done, u + done / 2,
                  v + done / 2, w - done);
        }
    }
}

// Relaxed order is enough because the flag publishes no other data: the kernel sets it chooses
// between do not change once built.
std::atomic<bool> g_simdDisabled{false};

// Decides by what the running CPU reports, not by what the compiler was told to target. Other
// architectures have the table form alone.
bool HasForm(ColourForm form) {
#if defined(__x86_64__) || defined(_M_X64)
    const CpuFeatures& cpu = HostCpuFeatures();
    switch (form) {
        case ColourForm::Table:
            return true;
        case ColourForm::Sse2:
            return cpu.sse2;
        case ColourForm::Avx2:
            return cpu.avx2;
    }
    return false;
#else
    return form == ColourForm::Table;
#endif
}

// Starts from the table kernels, so a slot that no SIMD set fills still holds a working function.
ColourKernels BuildKernels(ColourForm form) {
    ColourKernels k = kTableKernels;
#if defined(__x86_64__) || defined(_M_X64)
    if (form == ColourForm::Sse2) AddSse2Kernels(k);
    if (form == ColourForm::Avx2) {
        // Slots without an AVX2 kernel keep the SSE2 one.
        AddSse2Kernels(k);
        // Has to come after the SSE2 step, or the SSE2 kernels would replace these.
        AddAvx2Kernels(k);
    }
#endif
    return k;
}

// The widest form the host supports, determined once and kept.
ColourForm BestForm() {
    static const ColourForm best = HasForm(ColourForm::Avx2)   ? ColourForm::Avx2
                                   : HasForm(ColourForm::Sse2) ? ColourForm::Sse2
                                                               : ColourForm::Table;
    return best;
}

const ColourKernels& ActiveKernels() {
    // Tested on each call, ahead of the cached pointer, so the switch works in both directions at
    // any time.
    if (g_simdDisabled.load(std::memory_order_relaxed)) return kTableKernels;
    // Never null: BestForm returns a form that HasForm accepted, and the table form is accepted
    // everywhere.
    static const ColourKernels* const best = KernelsFor(BestForm());
    return *best;
}

}  // namespace

// Returns null for a form this host cannot run, so callers asking for a particular one must check.
// A set is built when first requested and its address stays valid until the program ends.
const ColourKernels* KernelsFor(ColourForm form) {
    if (!HasForm(form)) return nullptr;
    switch (form) {
        case ColourForm::Table:
            return &kTableKernels;
        case ColourForm::Sse2: {
            static const ColourKernels sse2 = BuildKernels(ColourForm::Sse2);
            return &sse2;
        }
        case ColourForm::Avx2: {
            static const ColourKernels avx2 = BuildKernels(ColourForm::Avx2);
            return &avx2;
        }
    }
    return nullptr;
}

// Makes the same choice as ActiveKernels; the two must change together or the reported form would
// be wrong.
ColourForm ActiveColourForm() {
    return g_simdDisabled.load(std::memory_order_relaxed) ? ColourForm::Table : BestForm();
}

void YuvToSurfaceWith(const ColourKernels& k, int pixelFormat, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint8_t* picture, int w, int h) {
    // Bad arguments leave dst untouched and are not reported.
    if (!KnownFormat(pixelFormat) || !UsableSize(w, h) || !dst || !picture) return;
    // Rejects negative pitches too, so surfaces are written top-down here.
    if (dstPitch < static_cast<ptrdiff_t>(w) * BytesPerPixel(pixelFormat)) return;
    ConvertPicture(k, pixelFormat, dst, dstPitch, picture, w, h);
}

void YuvToDib24With(const ColourKernels& k, uint8_t* dst, const uint8_t* picture, int w, int h) {
    if (!UsableSize(w, h) || !dst || !picture) return;
    const ptrdiff_t row = static_cast<ptrdiff_t>(w) * 3;
    // Starts at the last memory row and steps backwards. For 320x240 the rows are 960 bytes, the
    // first picture row goes to offset 229440 and the last to 0.
    ConvertPicture(k, Rgb24, dst + (h - 1) * row, -row, picture, w, h);
}

void YuvToDib24DoubledWith(const ColourKernels& k, uint8_t* dst, const uint8_t* picture, int w,
                           int h) {
    if (!UsableSize(w, h) || !dst || !picture) return;
    // Only the height doubles; the width stays w. With h = 120, picture row 0 lands on memory row
    // 238 and row 119 on row 0, so dst must span 2h - 1 rows.
    const ptrdiff_t row = static_cast<ptrdiff_t>(w) * 3;
    // Picture row i lands on memory row 2H - 2 - 2i; the rows between stay as they are.
    ConvertPicture(k, Rgb24, dst + (2 * static_cast<ptrdiff_t>(h) - 2) * row, -2 * row, picture, w,
                   h);
}

// Works a single row at a time, as no chroma is shared between rows, and flips the picture to
// bottom-up.
void SurfaceToDib24With(const ColourKernels& k, int pixelFormat, uint8_t* dst, const uint8_t* src,
                        ptrdiff_t srcPitch, int w, int h) {
    if (!KnownFormat(pixelFormat) || !UsableSize(w, h) || !dst || !src) return;
    if (srcPitch < static_cast<ptrdiff_t>(w) * BytesPerPixel(pixelFormat)) return;
    const SurfaceRowFn table = kTableKernels.surfaceRow[pixelFormat];
    const SurfaceRowFn fast = k.surfaceRow[pixelFormat] ? k.surfaceRow[pixelFormat] : table;
    const ptrdiff_t bpp = BytesPerPixel(pixelFormat);
    const ptrdiff_t row = static_cast<ptrdiff_t>(w) * 3;
    for (int i = 0; i < h; ++i) {
        uint8_t* d = dst + (h - 1 - i) * row;
        const uint8_t* s = src + i * srcPitch;
        const int done = fast(d, s, w);
        // The two offsets differ because the output has 3 bytes per pixel and the source has bpp.
        if (done < w) table(d + done * 3, s + done * bpp, w - done);
    }
}

}  // namespace colour_detail

using namespace colour_detail;

int BytesPerPixel(int pixelFormat) {
    switch (pixelFormat) {
        case Rgb555:
        case Rgb565:
        case Bgr565:
            return 2;
        case Rgb24:
            return 3;
        case Rgb32:
            return 4;
        // The tightly packed overloads compute a pitch of 0 from this, harmlessly, as KnownFormat
        // then refuses the format.
        default:
            return 0;
    }
}

// Optional: moves the CPU check and kernel set-up out of the first conversion. While SIMD is
// disabled it prepares nothing.
void InitColourTables() {
    (void)ActiveKernels();
}

void YuvToSurface(int pixelFormat, uint8_t* dst, const uint8_t* picture, int w, int h) {
    YuvToSurfaceWith(ActiveKernels(), pixelFormat, dst,
                     static_cast<ptrdiff_t>(w) * BytesPerPixel(pixelFormat), picture, w, h);
}

void YuvToSurface(int pixelFormat, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* picture, int w,
                  int h) {
    YuvToSurfaceWith(ActiveKernels(), pixelFormat, dst, dstPitch, picture, w, h);
}

void YuvToDib24(uint8_t* dst, const uint8_t* picture, int w, int h) {
    YuvToDib24With(ActiveKernels(), dst, picture, w, h);
}

void YuvToDib24Doubled(uint8_t* dst, const uint8_t* picture, int w, int h) {
    YuvToDib24DoubledWith(ActiveKernels(), dst, picture, w, h);
}

void SurfaceToDib24(int pixelFormat, uint8_t* dst, const uint8_t* src, int w, int h) {
    SurfaceToDib24With(ActiveKernels(), pixelFormat, dst, src,
                       static_cast<ptrdiff_t>(w) * BytesPerPixel(pixelFormat), w, h);
}

void SurfaceToDib24(int pixelFormat, uint8_t* dst, const uint8_t* src, ptrdiff_t srcPitch, int w,
                    int h) {
    SurfaceToDib24With(ActiveKernels(), pixelFormat, dst, src, srcPitch, w, h);
}

// Ignores both the CPU and the SIMD switch, which makes it a fixed reference for the other
// kernels' output.
void YuvToSurfaceTable(int pixelFormat, uint8_t* dst, const uint8_t* picture, int w, int h) {
    YuvToSurfaceWith(kTableKernels, pixelFormat, dst,
                     static_cast<ptrdiff_t>(w) * BytesPerPixel(pixelFormat), picture, w, h);
}

// Takes effect from the next conversion; one already running keeps the kernels it started with.
void SetColourSimdDisabled(bool disabled) {
    g_simdDisabled.store(disabled, std::memory_order_relaxed);
}

}  // namespace quorvan
