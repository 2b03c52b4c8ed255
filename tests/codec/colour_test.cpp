// SPDX-License-Identifier: GPL-3.0-or-later
// Colour conversion: the pixel values of the JFIF fixed-point equations, the packing and
// row placement of every output, the reverse step for surfaces, and every SIMD form
// against the table form (random pictures with a fixed seed, and all Y, Cb, Cr values).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/colour_convert.h"
#include "codec/colour_kernels.h"
#include "platform/cpu_features.h"

namespace quorvan {
namespace {

using colour_detail::ColourForm;
using colour_detail::ColourKernels;
using colour_detail::KernelsFor;

// --- Reference, from the equations rather than the tables -------------------------------

int FloorDiv(int a, int b) {
    // C++ division cuts towards zero, while the equations round down as an arithmetic right shift
    // does. For -5 / 4 the quotient is -1 with remainder -1; the signs differ, so the result
    // becomes -2.
    int q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

// The lower limit is 1, not 0: black (Y 0 with neutral chroma) comes out as 1, 1, 1.
int Clamp1(int x) {
    return x < 1 ? 1 : x > 255 ? 255 : x;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The factors are in 1024ths. For Y 128, Cb 128, Cr 255, red is 128 + 178 = 306, clamped to 255,
// and green is 128 + floor(-92837 / 1024) = 128 - 91 = 37. Green's two terms are added before the
// one division; dividing them apart would round twice and could differ by one.
Rgb Reference(int y, int cb, int cr) {
    return {Clamp1(y + FloorDiv(1436 * (cr - 128), 1024)),
            Clamp1(y + FloorDiv(-(352 * (cb - 128) + 731 * (cr - 128)), 1024)),
            Clamp1(y + FloorDiv(1815 * (cb - 128), 1024))};
}

// Pixel value of a surface format from the bit layouts of the formats.
uint32_t Pack(int format, Rgb c) {
    // The 16-bit formats drop low bits without rounding. Red 255, green 37, blue 128 in Rgb555 is
    // 31 << 10 | 4 << 5 | 16 = 0x7C90. Rgb24 and Rgb32 share one value and differ only in the
    // bytes they occupy.
    switch (format) {
        case Rgb555:
            return (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3;
        case Rgb565:
            return (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
        case Bgr565:
            return (c.b >> 3) << 11 | (c.g >> 2) << 5 | c.r >> 3;
        case Rgb24:
        case Rgb32:
            return c.r << 16 | c.g << 8 | c.b;
    }
    return 0;
}

// Little-endian pixel value at p.
uint32_t ReadPixel(const uint8_t* p, int bytes) {
    // Read byte by byte, so neither alignment nor the host's byte order matters. With four bytes
    // the unused top byte is part of the value, so comparing it with Pack's result also requires
    // that byte to be 0.
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}

// --- Pictures and outputs ---------------------------------------------------------------

struct Picture {
    // Planar 4:2:0 in one buffer: the Y plane, then Cb (U), then Cr (V), each chroma plane a
    // quarter of the size. 66x4 takes 264 + 66 + 66 = 396 bytes. Width and height have to be even
    // for the planes to fill the buffer exactly.
    int w = 0, h = 0;
    std::vector<uint8_t> data;
    Picture(int width, int height)
        : w(width), h(height), data(static_cast<size_t>(width) * height * 3 / 2) {}
    size_t YAt(int x, int y) const { return static_cast<size_t>(y) * w + x; }
    // Chroma positions are in 2x2 blocks, not pixels. At 68x6 the U plane starts at 408 and the V
    // plane 34 * 3 = 102 bytes later, at 510.
    size_t UAt(int cx, int cy) const { return static_cast<size_t>(w) * h + cy * (w / 2) + cx; }
    size_t VAt(int cx, int cy) const { return UAt(cx, cy) + (w / 2) * (h / 2); }
    uint8_t& Y(int x, int y) { return data[YAt(x, y)]; }
    uint8_t& U(int cx, int cy) { return data[UAt(cx, cy)]; }
    uint8_t& V(int cx, int cy) { return data[VAt(cx, cy)]; }
    // The read-only forms return int, so samples go into signed arithmetic and failure messages as
    // numbers, not characters.
    int Y(int x, int y) const { return data[YAt(x, y)]; }
    int U(int cx, int cy) const { return data[UAt(cx, cy)]; }
    int V(int cx, int cy) const { return data[VAt(cx, cy)]; }
    // Gives the whole picture one colour; tests that need a pattern overwrite the Y samples
    // afterwards.
    void Fill(int y, int cb, int cr) {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) Y(i, j) = static_cast<uint8_t>(y);
        for (int j = 0; j < h / 2; ++j)
            for (int i = 0; i < w / 2; ++i) {
                U(i, j) = static_cast<uint8_t>(cb);
                V(i, j) = static_cast<uint8_t>(cr);
            }
    }
};

// Surface keeps the picture's row order in any format; the other two are bottom-up 24-bit images,
// and Dib24Doubled leaves a gap row beside each picture row.
enum class Output { Surface, Dib24, Dib24Doubled };

struct Form {
    const char* name;
    Output output;
    int format;  // surface format; Rgb24 layout for the 24-bit images
};

// The five surfaces come first, in the order of their format numbers 1 to 5. Tests depend on this:
// kForms[4] is taken as Rgb32 and kForms[f - 1] as the surface of format f.
const Form kForms[] = {
    {"Rgb555", Output::Surface, Rgb555},
    {"Rgb565", Output::Surface, Rgb565},
    {"Bgr565", Output::Surface, Bgr565},
    {"Rgb24", Output::Surface, Rgb24},
    {"Rgb32", Output::Surface, Rgb32},
    {"Dib24", Output::Dib24, Rgb24},
    {"Dib24Doubled", Output::Dib24Doubled, Rgb24},
};

// In the same order as the surfaces in kForms; the value sweep uses one index for this array and
// for the images it made from it.
const int kSurfaceFormats[] = {Rgb555, Rgb565, Bgr565, Rgb24, Rgb32};

// Rows are packed with no padding: a 24-bit row of 66 pixels is 198 bytes, not rounded up to a
// multiple of four.
size_t RowBytes(const Form& f, int w) {
    return static_cast<size_t>(w) * BytesPerPixel(f.format);
}
// The doubled image has two memory rows for each picture row, and its buffer needs room for the
// untouched ones too.
int Rows(const Form& f, int h) {
    return f.output == Output::Dib24Doubled ? 2 * h : h;
}

// Memory row of picture row i.
int MemoryRow(const Form& f, int i, int h) {
    // With four rows, Dib24 puts picture row 0 in memory row 3. Dib24Doubled puts rows 0 to 3 in
    // memory rows 6, 4, 2 and 0, so the odd memory rows are the gaps.
    switch (f.output) {
        case Output::Surface:
            return i;
        case Output::Dib24:
            return h - 1 - i;
        case Output::Dib24Doubled:
            return 2 * h - 2 - 2 * i;
    }
    return -1;
}

// Calls the entry points that take the kernels as an argument, so a chosen form runs whatever the
// dispatch would pick. The destination needs RowBytes times Rows bytes; the format matters only
// for surfaces.
void Convert(const ColourKernels& k, const Form& f, uint8_t* dst, const Picture& p) {
    switch (f.output) {
        case Output::Surface:
            colour_detail::YuvToSurfaceWith(k, f.format, dst,
                                            static_cast<ptrdiff_t>(RowBytes(f, p.w)), p.data.data(),
                                            p.w, p.h);
            break;
        case Output::Dib24:
            colour_detail::YuvToDib24With(k, dst, p.data.data(), p.w, p.h);
            break;
        case Output::Dib24Doubled:
            colour_detail::YuvToDib24DoubledWith(k, dst, p.data.data(), p.w, p.h);
            break;
    }
}

// Twice the 32 bytes of an AVX2 register, so a full-width store that starts inside the image and
// runs over its end lands within the guard.
constexpr size_t kGuard = 64;
constexpr uint8_t kSentinel = 0xA5;

// An output image with guard bytes behind it, all preset to the sentinel.
struct Image {
    // The image's size without the guard. The vector is longer by kGuard, so comparing two whole
    // vectors compares their guards as well.
    size_t size;
    std::vector<uint8_t> bytes;
    explicit Image(size_t n) : size(n), bytes(n + kGuard, kSentinel) {}
    uint8_t* data() { return bytes.data(); }
    bool GuardIntact() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kSentinel) return false;
        return true;
    }
};

// The image is new each time, so a byte the conversion leaves alone still holds the sentinel.
Image ConvertInto(const ColourKernels& k, const Form& f, const Picture& p) {
    Image img(RowBytes(f, p.w) * Rows(f, p.h));
    Convert(k, f, img.data(), p);
    return img;
}

// The name goes into failure traces; the kernels are only pointed to, not owned.
struct NamedKernels {
    std::string name;
    const ColourKernels* kernels;
};

// The table form comes first, which SimdForms depends on. KernelsFor returns null for a form the
// processor lacks, and that form is left out.
std::vector<NamedKernels> AllForms() {
    std::vector<NamedKernels> forms = {{"table", KernelsFor(ColourForm::Table)}};
    if (const ColourKernels* k = KernelsFor(ColourForm::Sse2)) forms.push_back({"sse2", k});
    if (const ColourKernels* k = KernelsFor(ColourForm::Avx2)) forms.push_back({"avx2", k});
    return forms;
}

// Drops the table form at the front. The list is empty on a machine without SSE2 and AVX2, and the
// callers skip their test then.
std::vector<NamedKernels> SimdForms() {
    std::vector<NamedKernels> forms = AllForms();
    forms.erase(forms.begin());
    return forms;
}

// Dereferenced without a null check, so KernelsFor has to return kernels for the table form on
// every machine.
const ColourKernels& Table() {
    return *KernelsFor(ColourForm::Table);
}

// --- Pixel values -------------------------------------------------------------------------

struct PixelCase {
    // The input, the colour worked out from it, and that colour packed. The rgb32 value also
    // serves the 24-bit outputs, which have the same low three bytes.
    int y, cb, cr;
    Rgb rgb;
    uint32_t rgb555, rgb565, bgr565, rgb32;
};

// Values worked by hand from the equations; the 16-bit ones from the bit layouts.
const PixelCase kPixelCases[] = {
    {0, 128, 128, {1, 1, 1}, 0x0000, 0x0000, 0x0000, 0x010101},
    {255, 128, 128, {255, 255, 255}, 0x7FFF, 0xFFFF, 0xFFFF, 0xFFFFFF},
    {128, 128, 255, {255, 37, 128}, 0x7C90, 0xF930, 0x813F, 0xFF2580},
    {128, 255, 128, {128, 84, 255}, 0x415F, 0x82BF, 0xFAB0, 0x8054FF},
    {128, 0, 0, {1, 255, 1}, 0x03E0, 0x07E0, 0x07E0, 0x01FF01},
};

// Each picture is a single flat colour, so this checks values and packing, not where the pixels
// go.
TEST(ColourPixels, KnownColoursInEveryOutputAndForm) {
    // 66 wide: the SIMD forms convert 64 pixels and the table kernel the last two.
    for (const PixelCase& c : kPixelCases) {
        SCOPED_TRACE("Y " + std::to_string(c.y) + " Cb " + std::to_string(c.cb) + " Cr " +
                     std::to_string(c.cr));
        // Ties the equations to the hand-worked colours first, since later tests take their
        // expected values from Reference.
        ASSERT_EQ(Reference(c.y, c.cb, c.cr), c.rgb);
        Picture p(66, 4);
        p.Fill(c.y, c.cb, c.cr);
        for (const NamedKernels& k : AllForms()) {
            SCOPED_TRACE(k.name);
            for (const Form& f : kForms) {
                SCOPED_TRACE(f.name);
                const Image img = ConvertInto(*k.kernels, f, p);
                EXPECT_TRUE(img.GuardIntact());
                const int bpp = BytesPerPixel(f.format);
                uint32_t want = 0;
                switch (f.format) {
                    case Rgb555:
                        want = c.rgb555;
                        break;
                    case Rgb565:
                        want = c.rgb565;
                        break;
                    case Bgr565:
                        want = c.bgr565;
                        break;
                    default:
                        want = c.rgb32;
                        break;  // bytes blue, green, red (, 0)
                }
                for (int i = 0; i < p.h; ++i) {
                    // Goes through MemoryRow, so bottom-up images are read at the right place and
                    // the gaps of the doubled one are passed over.
                    const uint8_t* row = img.bytes.data() + MemoryRow(f, i, p.h) * RowBytes(f, p.w);
                    for (int x = 0; x < p.w; ++x) {
                        ASSERT_EQ(ReadPixel(row + x * bpp, bpp), want) << "pixel " << x;
                    }
                }
            }
        }
    }
}

TEST(ColourPixels, ChromaPairColoursExactlyItsFourSamples) {
    // Neighbouring blocks alternate between far-apart colours, so any blending shows.
    const int cbs[] = {0, 255, 90, 200};
    const int crs[] = {255, 0, 30, 160};
    Picture p(68, 6);
    for (int cy = 0; cy < p.h / 2; ++cy)
        for (int cx = 0; cx < p.w / 2; ++cx) {
            // The index moves by one from block to block along a row and by two from row to row,
            // so blocks that touch along an edge differ: Cb runs 0, 255, 90, 200 in the first row
            // and 90, 200, 0, 255 in the second.
            p.U(cx, cy) = static_cast<uint8_t>(cbs[(cx + 2 * cy) % 4]);
            p.V(cx, cy) = static_cast<uint8_t>(crs[(cx + cy) % 4]);
        }
    // Within a block the samples differ by 0, 7, 11 and 18, so swapped samples would show. The sum
    // wraps in the cast: at x 67, y 5 it is 584, stored as 72.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.Y(x, y) = static_cast<uint8_t>(60 + 7 * x + 11 * y);
    // Rgb32 keeps all eight bits of each channel, so an error of one is not hidden by packing.
    const Form& rgb32 = kForms[4];
    for (const NamedKernels& k : AllForms()) {
        SCOPED_TRACE(k.name);
        const Image img = ConvertInto(*k.kernels, rgb32, p);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                // Halving both coordinates gives pixels (0,0), (1,0), (0,1) and (1,1) the same
                // chroma sample, with no interpolation towards the neighbours.
                const Rgb want = Reference(p.Y(x, y), p.U(x / 2, y / 2), p.V(x / 2, y / 2));
                ASSERT_EQ(ReadPixel(img.bytes.data() + (y * p.w + x) * 4, 4), Pack(Rgb32, want))
                    << "pixel " << x << "," << y;
            }
    }
}

// --- Row placement ------------------------------------------------------------------------

TEST(ColourRows, EachOutputPlacesPictureRowsAndLeavesTheRestAlone) {
    // Neutral chroma and a different grey per row; 34 wide covers SIMD and tail.
    Picture p(34, 6);
    p.Fill(0, 128, 128);
    // Rows 0 to 5 get the greys 20, 60, 100, 140, 180 and 220. They stay apart even in five bits
    // (2, 7, 12, 17, 22, 27), so a misplaced row shows in each format.
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) p.Y(x, y) = static_cast<uint8_t>(20 + 40 * y);
    for (const NamedKernels& k : AllForms()) {
        SCOPED_TRACE(k.name);
        for (const Form& f : kForms) {
            SCOPED_TRACE(f.name);
            const Image img = ConvertInto(*k.kernels, f, p);
            EXPECT_TRUE(img.GuardIntact());
            const size_t rowBytes = RowBytes(f, p.w);
            const int bpp = BytesPerPixel(f.format);
            // The inverse of MemoryRow; -1 marks memory rows that receive no picture row. For the
            // doubled image of six rows these are the odd ones among twelve.
            std::vector<int> pictureRowAt(Rows(f, p.h), -1);
            for (int i = 0; i < p.h; ++i) pictureRowAt[MemoryRow(f, i, p.h)] = i;
            for (int m = 0; m < Rows(f, p.h); ++m) {
                const uint8_t* row = img.bytes.data() + m * rowBytes;
                if (pictureRowAt[m] < 0) {
                    for (size_t b = 0; b < rowBytes; ++b)
                        ASSERT_EQ(row[b], kSentinel) << "memory row " << m << " was written";
                    continue;
                }
                const int grey = 20 + 40 * pictureRowAt[m];
                for (int x = 0; x < p.w; ++x)
                    ASSERT_EQ(ReadPixel(row + x * bpp, bpp), Pack(f.format, {grey, grey, grey}))
                        << "memory row " << m << " pixel " << x;
            }
        }
    }
}

TEST(ColourRows, DoubledPutsRowZeroSecondFromTopAndKeepsTopRow) {
    const int w = 32, h = 4;
    Picture p(w, h);
    p.Fill(9, 128, 128);
    for (int x = 0; x < w; ++x) p.Y(x, 0) = 200;  // picture row 0 is the light one
    // The background 0x33 is 51, neither of the two greys 9 and 200, so written and untouched rows
    // can be told apart.
    std::vector<uint8_t> img(static_cast<size_t>(w) * 3 * 2 * h, 0x33);
    YuvToDib24Doubled(img.data(), p.data.data(), w, h);
    const size_t row = static_cast<size_t>(w) * 3;
    // Bottom-up: the image's top row is the last in memory, the second from the top the
    // one before it.
    const uint8_t* top = img.data() + (2 * h - 1) * row;
    const uint8_t* second = img.data() + (2 * h - 2) * row;
    for (size_t b = 0; b < row; ++b) {
        ASSERT_EQ(top[b], 0x33);
        ASSERT_EQ(second[b], 200);
    }
    // The bottom row of the image is the last picture row, the one above it a gap.
    EXPECT_EQ(img[0], 9);
    EXPECT_EQ(img[row], 0x33);
}

// Checks that a pitch larger than the row changes only where rows start, in both directions of
// conversion.
TEST(ColourRows, PitchedSurfaceKeepsRowPaddingAndMatchesPacked) {
    std::mt19937 rng(7);
    Picture p(50, 8);
    for (uint8_t& b : p.data) b = static_cast<uint8_t>(rng());
    for (int f : kSurfaceFormats) {
        SCOPED_TRACE(f);
        const size_t row = static_cast<size_t>(p.w) * BytesPerPixel(f);
        // The row length is even in each format here, so adding 13 makes the pitch odd and every
        // second row starts at an odd offset.
        const size_t pitch = row + 13;
        std::vector<uint8_t> packed(row * p.h), pitched(pitch * p.h, kSentinel);
        YuvToSurface(f, packed.data(), p.data.data(), p.w, p.h);
        YuvToSurface(f, pitched.data(), static_cast<ptrdiff_t>(pitch), p.data.data(), p.w, p.h);
        for (int y = 0; y < p.h; ++y) {
            ASSERT_EQ(0, std::memcmp(pitched.data() + y * pitch, packed.data() + y * row, row));
            // Padding bytes belong to the caller, so a wide store must not spill into them at the
            // end of a row.
            for (size_t b = row; b < pitch; ++b) ASSERT_EQ(pitched[y * pitch + b], kSentinel);
        }
        // And back: a pitched source gives what the packed one gives.
        std::vector<uint8_t> fromPacked(static_cast<size_t>(p.w) * 3 * p.h),
            fromPitched(fromPacked.size());
        SurfaceToDib24(f, fromPacked.data(), packed.data(), p.w, p.h);
        SurfaceToDib24(f, fromPitched.data(), pitched.data(), static_cast<ptrdiff_t>(pitch), p.w,
                       p.h);
        EXPECT_EQ(fromPacked, fromPitched);
    }
}

// --- Surface to 24-bit image --------------------------------------------------------------

struct SurfaceCase {
    // The expected channels stand in the order the 24-bit image stores them in memory: blue,
    // green, red.
    int format;
    uint32_t pixel;
    int b, g, r;
};

const SurfaceCase kSurfaceCases[] = {
    {Rgb565, 0xFFFF, 248, 252, 248},        // white
    {Bgr565, 0xFFFF, 248, 252, 248},        // white
    {Rgb555, 0x7FFF, 248, 248, 248},        // white
    {Rgb565, 0xF800, 0, 0, 248},            // red field alone
    {Rgb565, 0x07E0, 0, 252, 0},            // green field alone
    {Rgb565, 0x001F, 248, 0, 0},            // blue field alone
    {Bgr565, 0xF800, 248, 0, 0},            // blue on top
    {Bgr565, 0x001F, 0, 0, 248},            // red at the bottom
    {Rgb555, 0x7C00, 0, 0, 248},            // red
    {Rgb555, 0x03E0, 0, 248, 0},            // green
    {Rgb555, 0x8000, 0, 0, 0},              // bit 15 is no colour
    {Rgb565, 0x0821, 8, 4, 8},              // lowest bit of each field: no high-bit copies
    {Rgb32, 0xC8102030, 0x30, 0x20, 0x10},  // byte 3 dropped
    {Rgb24, 0x405060, 0x60, 0x50, 0x40},
};

// A five-bit field is widened by << 3 and a six-bit one by << 2, leaving the low bits zero, so
// white reaches 248 or 252 and not 255. 0x0821 holds 1 in each field and gives 8, 4, 8.
TEST(ColourSurfaceToDib24, FieldsWidenByShiftingInEveryForm) {
    for (const SurfaceCase& c : kSurfaceCases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " pixel " + std::to_string(c.pixel));
        const int w = 66, h = 2, bpp = BytesPerPixel(c.format);
        std::vector<uint8_t> src(static_cast<size_t>(w) * h * bpp);
        // Repeats the pixel low byte first: 0xC8102030 in Rgb32 becomes the bytes 30 20 10 C8 over
        // and over.
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = static_cast<uint8_t>(c.pixel >> (8 * (i % bpp)));
        for (const NamedKernels& k : AllForms()) {
            SCOPED_TRACE(k.name);
            Image img(static_cast<size_t>(w) * 3 * h);
            colour_detail::SurfaceToDib24With(*k.kernels, c.format, img.data(), src.data(), w * bpp,
                                              w, h);
            EXPECT_TRUE(img.GuardIntact());
            // Runs over both rows as one sequence. This holds because rows are packed and all
            // pixels are alike, so the bottom-up order makes no difference.
            for (int x = 0; x < w * h; ++x) {
                ASSERT_EQ(img.bytes[3 * x], c.b) << "pixel " << x;
                ASSERT_EQ(img.bytes[3 * x + 1], c.g) << "pixel " << x;
                ASSERT_EQ(img.bytes[3 * x + 2], c.r) << "pixel " << x;
            }
        }
    }
}

TEST(ColourSurfaceToDib24, RowsGoBottomUp) {
    const int w = 34, h = 4;
    for (int f : kSurfaceFormats) {
        SCOPED_TRACE(f);
        const int bpp = BytesPerPixel(f);
        std::vector<uint8_t> src(static_cast<size_t>(w) * h * bpp);
        std::vector<Rgb> rowColour;
        for (int i = 0; i < h; ++i) {
            // Each channel is a multiple of 8, so no format loses bits, and each row has its own
            // colour, so an exchange of rows shows.
            const Rgb c{8 * (i + 1), 16 * (i + 2), 32 * i};  // exact in every format
            rowColour.push_back(c);
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < bpp; ++b)
                    src[(i * w + x) * bpp + b] = static_cast<uint8_t>(Pack(f, c) >> (8 * b));
        }
        for (const NamedKernels& k : AllForms()) {
            SCOPED_TRACE(k.name);
            std::vector<uint8_t> dst(static_cast<size_t>(w) * 3 * h);
            colour_detail::SurfaceToDib24With(*k.kernels, f, dst.data(), src.data(), w * bpp, w, h);
            for (int i = 0; i < h; ++i) {
                // Source row 0 is looked for in the last row of the destination: 3 * 34 * 3 = 306
                // bytes in.
                const uint8_t* row = dst.data() + (h - 1 - i) * w * 3;
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(ReadPixel(row + 3 * x, 3), Pack(Rgb24, rowColour[i]))
                        << "source row " << i << " pixel " << x;
            }
        }
    }
}

TEST(ColourSurfaceToDib24, RoundTripKeepsTheFormatsBits) {
    // Surface of a picture and back equals the picture's 24-bit image with the bits the
    // format keeps.
    std::mt19937 rng(11);
    Picture p(98, 10);
    for (uint8_t& b : p.data) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> direct(static_cast<size_t>(p.w) * 3 * p.h);
    YuvToDib24(direct.data(), p.data.data(), p.w, p.h);
    for (int f : kSurfaceFormats) {
        SCOPED_TRACE(f);
        // Green keeps five bits in Rgb555, six in the two 565 formats and all eight in Rgb24 and
        // Rgb32; red and blue keep five or eight.
        const int keepG = f == Rgb555 ? 0xF8 : f == Rgb24 || f == Rgb32 ? 0xFF : 0xFC;
        const int keepRB = f == Rgb24 || f == Rgb32 ? 0xFF : 0xF8;
        std::vector<uint8_t> surface(static_cast<size_t>(p.w) * BytesPerPixel(f) * p.h);
        YuvToSurface(f, surface.data(), p.data.data(), p.w, p.h);
        std::vector<uint8_t> back(direct.size());
        SurfaceToDib24(f, back.data(), surface.data(), p.w, p.h);
        for (size_t i = 0; i < direct.size(); i += 3) {
            // Packing drops the low bits and widening fills them with zeros, which together equal
            // a mask: a blue of 0xB7 comes back from a 16-bit surface as 0xB0.
            ASSERT_EQ(back[i], direct[i] & keepRB) << i;
            ASSERT_EQ(back[i + 1], direct[i + 1] & keepG) << i;
            ASSERT_EQ(back[i + 2], direct[i + 2] & keepRB) << i;
        }
    }
}

TEST(ColourSurfaceToDib24, AllSixteenBitValuesMatchTheFields) {
    // Every 16-bit pixel value once, through every form.
    const int w = 256, h = 256;
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 2);
    // Pixel number v holds the value v, low byte first, so a failure's position and its value are
    // the same number.
    for (int v = 0; v < 65536; ++v) {
        src[2 * v] = static_cast<uint8_t>(v);
        src[2 * v + 1] = static_cast<uint8_t>(v >> 8);
    }
    for (int f : {Rgb555, Rgb565, Bgr565}) {
        SCOPED_TRACE(f);
        for (const NamedKernels& k : AllForms()) {
            SCOPED_TRACE(k.name);
            std::vector<uint8_t> dst(static_cast<size_t>(w) * 3 * h);
            colour_detail::SurfaceToDib24With(*k.kernels, f, dst.data(), src.data(), w * 2, w, h);
            for (int v = 0; v < 65536; ++v) {
                const int row = v / w, x = v % w;
                // Turns the rows over: value 0x1234 lies in source row 18, column 52, and so in
                // destination row 237.
                const uint8_t* d = dst.data() + ((h - 1 - row) * w + x) * 3;
                int r, g, b;
                if (f == Rgb555) {
                    // The mask on red drops bit 15, so values v and v + 0x8000 have to give the
                    // same colour.
                    r = (v >> 10 & 31) * 8, g = (v >> 5 & 31) * 8, b = (v & 31) * 8;
                } else {
                    // The top field needs no mask because v stays below 65536. It is red in Rgb565
                    // and blue in Bgr565, with the bottom field the other way round.
                    const int top = (v >> 11) * 8, bottom = (v & 31) * 8;
                    g = (v >> 5 & 63) * 4;
                    r = f == Rgb565 ? top : bottom;
                    b = f == Rgb565 ? bottom : top;
                }
                ASSERT_EQ(d[0], b) << "value " << v;
                ASSERT_EQ(d[1], g) << "value " << v;
                ASSERT_EQ(d[2], r) << "value " << v;
            }
        }
    }
}

// --- Bad calls ----------------------------------------------------------------------------

TEST(ColourBadCalls, WriteNothing) {
    // The picture itself is a valid 32x4 one; each call below spoils one argument, and the
    // destination has to stay as it was.
    Picture p(32, 4);
    p.Fill(100, 50, 200);
    std::vector<uint8_t> src(32 * 4 * 4, 0x11);
    struct Call {
        const char* name;
        int format, w, h;
    };
    // Formats 6 and -1 lie just outside the valid numbers 1 to 5. Odd sizes are refused because
    // one chroma pair covers a 2x2 block.
    const Call calls[] = {
        {"format 0", kPixelNone, 32, 4},
        {"format 6", 6, 32, 4},
        {"format -1", -1, 32, 4},
        {"odd width", Rgb565, 31, 4},
        {"odd height", Rgb565, 32, 3},
        {"zero width", Rgb565, 0, 4},
        {"negative height", Rgb565, 32, -2},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        // Room for eight rows of four-byte pixels, more than any output of a 32x4 picture takes,
        // so a call accepted with that size would change bytes here and not run past the end.
        std::vector<uint8_t> dst(32 * 8 * 4, kSentinel);
        YuvToSurface(c.format, dst.data(), p.data.data(), c.w, c.h);
        SurfaceToDib24(c.format, dst.data(), src.data(), c.w, c.h);
        // The 24-bit conversions take no format. In the bad-format rows their size is valid and
        // they would rightly write, so they run only for the bad sizes.
        if (c.format == Rgb565) {
            YuvToDib24(dst.data(), p.data.data(), c.w, c.h);
            YuvToDib24Doubled(dst.data(), p.data.data(), c.w, c.h);
        }
        for (uint8_t b : dst) ASSERT_EQ(b, kSentinel);
    }
    std::vector<uint8_t> dst(32 * 4 * 4, kSentinel);
    // A row of 32 four-byte pixels is 128 bytes; with a pitch of 127 neighbouring rows would
    // overlap.
    YuvToSurface(Rgb32, dst.data(), 32 * 4 - 1, p.data.data(), 32, 4);  // pitch below a row
    SurfaceToDib24(Rgb32, dst.data(), src.data(), 32 * 4 - 1, 32, 4);
    // For a null pointer on either side the conversion has to return without touching memory; with
    // the null source the destination is checked below.
    YuvToSurface(Rgb32, nullptr, p.data.data(), 32, 4);
    YuvToSurface(Rgb32, dst.data(), nullptr, 32, 4);
    for (uint8_t b : dst) ASSERT_EQ(b, kSentinel);
}

TEST(ColourBadCalls, BytesPerPixel) {
    // Indexed by format number: 1 to 3 are the 16-bit formats, 4 is Rgb24 and 5 is Rgb32. Numbers
    // outside them give 0.
    const int want[] = {0, 2, 2, 2, 3, 4, 0};
    for (int f = 0; f <= 6; ++f) EXPECT_EQ(BytesPerPixel(f), want[f]) << f;
    EXPECT_EQ(BytesPerPixel(-1), 0);
}

// --- Dispatch -----------------------------------------------------------------------------

TEST(ColourDispatch, PicksFastestFormAndObeysTheSwitch) {
    InitColourTables();
    const CpuFeatures& cpu = HostCpuFeatures();
    // AVX2 is asked for first because a processor that has it also has SSE2.
    const ColourForm best = cpu.avx2   ? ColourForm::Avx2
                            : cpu.sse2 ? ColourForm::Sse2
                                       : ColourForm::Table;
    // Checks both directions: kernels are there when the processor supports them and null when it
    // does not.
    EXPECT_EQ(KernelsFor(ColourForm::Avx2) != nullptr, cpu.avx2);
    EXPECT_EQ(KernelsFor(ColourForm::Sse2) != nullptr, cpu.sse2);
    EXPECT_EQ(colour_detail::ActiveColourForm(), best);
    // The switch is shared by the whole process. The check after it is an EXPECT, which does not
    // leave the test on failure, so the switch is still set back below; left on, it would make
    // later tests of the public functions run the table form.
    SetColourSimdDisabled(true);
    EXPECT_EQ(colour_detail::ActiveColourForm(), ColourForm::Table);

    // The public entry points give the table form's bytes either way.
    std::mt19937 rng(3);
    Picture p(320, 112);
    for (uint8_t& b : p.data) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> table(320 * 112 * 4), forced(table.size()), fast(table.size());
    YuvToSurfaceTable(Rgb32, table.data(), p.data.data(), p.w, p.h);
    // Converted while the switch is still on; the same call after it is cleared fills the third
    // buffer with the fastest form.
    YuvToSurface(Rgb32, forced.data(), p.data.data(), p.w, p.h);
    SetColourSimdDisabled(false);
    EXPECT_EQ(colour_detail::ActiveColourForm(), best);
    YuvToSurface(Rgb32, fast.data(), p.data.data(), p.w, p.h);
    EXPECT_EQ(forced, table);
    EXPECT_EQ(fast, table);
}

// --- SIMD forms against the table form ----------------------------------------------------

// Fast deterministic filler for backgrounds (splitmix64).
void FillNoise(std::vector<uint8_t>& bytes, size_t n, uint64_t seed) {
    // Fills the first n bytes only, so an image's guard keeps its sentinel. The same seed gives
    // the same bytes, which lets two images start out equal.
    for (size_t i = 0; i < n; i += 8) {
        uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Spends one 64-bit number on eight bytes; the second condition stops within n when n is
        // not a multiple of eight.
        for (size_t b = 0; b < 8 && i + b < n; ++b)
            bytes[i + b] = static_cast<uint8_t>(z >> (8 * b));
    }
}

// Compares one output of a picture in every given form with the table form's, on
// identical random backgrounds so that rows left alone must stay alike too.
void ExpectSameAsTable(const std::vector<NamedKernels>& forms, const Form& f, const Picture& p,
                       uint64_t seed) {
    const size_t size = RowBytes(f, p.w) * Rows(f, p.h);
    Image want(size), got(size);
    FillNoise(want.bytes, size, seed);
    Convert(Table(), f, want.data(), p);
    ASSERT_TRUE(want.GuardIntact());
    for (const NamedKernels& k : forms) {
        SCOPED_TRACE(k.name);
        // The same image is used for each form, so the background is laid again; the bytes of the
        // form before would otherwise hide a row this one failed to write.
        FillNoise(got.bytes, size, seed);
        Convert(*k.kernels, f, got.data(), p);
        ASSERT_TRUE(got.GuardIntact());
        // Goes over the guards as well and finds the first difference, which is reported with its
        // memory row. FAIL then leaves this function, so the remaining forms are not tried for
        // this picture.
        const auto diff = std::mismatch(got.bytes.begin(), got.bytes.end(), want.bytes.begin());
        if (diff.first != got.bytes.end()) {
            const size_t i = static_cast<size_t>(diff.first - got.bytes.begin());
            FAIL() << "byte " << i << " (memory row " << i / RowBytes(f, p.w) << ") is "
                   << int{*diff.first} << ", table form " << int{*diff.second};
        }
    }
}

struct Size {
    int w, h;
};
// The renderer's sizes, and widths around the SIMD steps so that tails are exercised.
const Size kSizes[] = {{320, 112}, {320, 136}, {640, 224}, {640, 272}, {2, 2},   {14, 2},
                       {16, 2},    {18, 4},    {30, 2},    {32, 6},    {34, 2},  {46, 4},
                       {62, 2},    {64, 4},    {66, 2},    {94, 6},    {322, 8}, {350, 4}};

TEST(ColourSimd, RandomPicturesMatchTheTableForm) {
    const auto forms = SimdForms();
    // Reported as skipped, since a loop over no forms would look like a pass.
    if (forms.empty()) GTEST_SKIP() << "no SIMD form on this machine";
    // The fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 rng(0xC0105);
    for (const Size& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        for (int round = 0; round < 3; ++round) {
            Picture p(s.w, s.h);
            for (uint8_t& b : p.data) b = static_cast<uint8_t>(rng());
            // The last of the three rounds turns each sample into 0 or 255 by its lowest bit.
            if (round == 2) {
                // Extremes only: the clamp's both ends on every lane.
                for (uint8_t& b : p.data) b = (b & 1) ? 255 : 0;
            }
            for (const Form& f : kForms) {
                SCOPED_TRACE(f.name);
                // A new background for each output, but the same one for the table form and the
                // SIMD forms compared with it.
                ExpectSameAsTable(forms, f, p, rng());
            }
        }
    }
}

TEST(ColourSimd, RandomSurfacesMatchTheTableForm) {
    const auto forms = SimdForms();
    if (forms.empty()) GTEST_SKIP() << "no SIMD form on this machine";
    std::mt19937 rng(0x5E7F);
    for (const Size& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        for (int f : kSurfaceFormats) {
            SCOPED_TRACE(f);
            std::vector<uint8_t> src(static_cast<size_t>(s.w) * s.h * BytesPerPixel(f));
            // The random bytes also fill the parts that carry no colour, bit 15 in Rgb555 and byte
            // 3 in Rgb32, so the forms have to ignore them alike.
            for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
            const size_t size = static_cast<size_t>(s.w) * 3 * s.h;
            Image want(size);
            colour_detail::SurfaceToDib24With(Table(), f, want.data(), src.data(),
                                              s.w * BytesPerPixel(f), s.w, s.h);
            for (const NamedKernels& k : forms) {
                SCOPED_TRACE(k.name);
                Image got(size);
                colour_detail::SurfaceToDib24With(*k.kernels, f, got.data(), src.data(),
                                                  s.w * BytesPerPixel(f), s.w, s.h);
                ASSERT_TRUE(got.GuardIntact());
                // The table image's guard was never written by the SIMD form, so equal vectors
                // again include an intact guard.
                ASSERT_EQ(got.bytes, want.bytes);
            }
        }
    }
}

// Picture g of 64 holds every (Cb, Cr) pair once as a 2x2 block whose four samples are
// Y = 4g ... 4g + 3: all 256^3 combinations over the 64 pictures.
Picture SweepPicture(int g) {
    // The 256x256 chroma blocks give each pair its own place. The offsets wrap in the cast and
    // only shift the pairs: cx 250 in picture 1 holds Cb 257 - 256 = 1. A pair therefore changes
    // position, and so SIMD lane, between pictures.
    Picture p(512, 512);
    for (int cy = 0; cy < 256; ++cy)
        for (int cx = 0; cx < 256; ++cx) {
            p.U(cx, cy) = static_cast<uint8_t>(cx + 7 * g);
            p.V(cx, cy) = static_cast<uint8_t>(cy + 13 * g);
            // Bit 0 of s picks the column and bit 1 the row in the block. Picture 63 reaches Y = 4
            // * 63 + 3 = 255.
            for (int s = 0; s < 4; ++s)
                p.Y(2 * cx + (s & 1), 2 * cy + (s >> 1)) = static_cast<uint8_t>(4 * g + s);
        }
    return p;
}

TEST(ColourSweep, TableFormMatchesTheEquationsForAllValues) {
    // One bit for each of the 2^24 combinations, which makes 2 MiB.
    std::vector<uint8_t> seen(1 << 24 >> 3);
    for (int g = 0; g < 64; ++g) {
        const Picture p = SweepPicture(g);
        std::vector<Image> out;
        // Takes the surface of format f from kForms by number; the images come out in the order of
        // kSurfaceFormats and are read back by that index.
        for (int f : kSurfaceFormats) out.push_back(ConvertInto(Table(), kForms[f - 1], p));
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const int Y = p.Y(x, y);
                const int cb = p.U(x / 2, y / 2);
                const int cr = p.V(x / 2, y / 2);
                // Y, Cb and Cr side by side make a 24-bit number. Y 1, Cb 2, Cr 3 is 0x010203,
                // which marks bit 3 of byte 0x2040.
                const uint32_t key = Y << 16 | cb << 8 | cr;
                seen[key >> 3] |= static_cast<uint8_t>(1 << (key & 7));
                const Rgb want = Reference(Y, cb, cr);
                for (int i = 0; i < 5; ++i) {
                    const int f = kSurfaceFormats[i], bpp = BytesPerPixel(f);
                    const uint32_t got = ReadPixel(out[i].bytes.data() + (y * p.w + x) * bpp, bpp);
                    // A plain comparison, with the message built only on a difference: the loops
                    // come here about 84 million times (64 pictures of 262144 pixels in five
                    // formats).
                    if (got != Pack(f, want)) {
                        FAIL() << "format " << f << " Y " << Y << " Cb " << cb << " Cr " << cr
                               << ": " << std::hex << got << " want " << Pack(f, want);
                    }
                }
            }
    }
    // 64 pictures of 2^18 pixels are exactly 2^24, so with each bit set, each combination was met
    // once.
    for (uint8_t b : seen) ASSERT_EQ(b, 0xFF) << "the sweep missed a combination";
}

// Together with the sweep above this ties the SIMD forms to the equations as well, through the
// table form.
TEST(ColourSweep, SimdFormsMatchTheTableFormForAllValues) {
    const auto forms = SimdForms();
    if (forms.empty()) GTEST_SKIP() << "no SIMD form on this machine";
    for (int g = 0; g < 64; ++g) {
        SCOPED_TRACE("picture " + std::to_string(g));
        const Picture p = SweepPicture(g);
        for (const Form& f : kForms) {
            SCOPED_TRACE(f.name);
            // A mismatch ends only the helper, so the other outputs and pictures are still
            // compared; the traces name the picture and the output.
            ExpectSameAsTable(forms, f, p, static_cast<uint64_t>(g));
        }
    }
}

}  // namespace
}  // namespace quorvan
