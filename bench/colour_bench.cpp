// SPDX-License-Identifier: GPL-3.0-or-later
// Colour conversion against libswscale: one 640x224 picture of natural-looking content,
// converted to each surface format by ours and by swscale (same size in and out, point
// sampling, one thread), both timed in the same run as the best of several runs of N
// pictures. The values differ (swscale uses its own rounding and video range); only
// speed is compared. Also times the 24-bit images and each of our forms on its own.
//
//   colour_bench [pictures per run] [runs]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "codec/colour_convert.h"
#include "codec/colour_kernels.h"

#if QUORVAN_HAVE_SWSCALE
extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

using namespace quorvan;
using namespace quorvan::colour_detail;

// Both dimensions must stay even: each chroma plane is kW / 2 by kH / 2, and the plane offsets
// below count on the three planes filling kW * kH * 3 / 2 bytes exactly.
constexpr int kW = 640;
constexpr int kH = 224;

// Gradients, a few soft discs and sensor-like noise, in luma and chroma.
std::vector<uint8_t> MakePicture() {
    // Planar 4:2:0 in the order Y, U, V: 143360 luma bytes, then 35840 for each chroma plane,
    // 215040 in all.
    std::vector<uint8_t> p(kW * kH * 3 / 2);
    // The fixed seed gives each run of one build the same picture, so rates from separate runs
    // compare like with like.
    std::mt19937 rng(20240611);
    std::normal_distribution<double> noise(0.0, 4.0);
    // Limits come before rounding, so the cast to a byte cannot wrap: 254.6 rounds to 255, and -3
    // becomes 0.
    const auto clip = [](double v) {
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double v = 30 + 180.0 * x / kW + 40.0 * std::sin(y / 17.0);
            const double dx = x - 420, dy = y - 110;
            // Replaces the gradient inside a radius of 60 around (420, 110). The value falls only
            // from 230 at the centre to about 223 at the rim, so the disc's edge is a sharp step
            // wherever the gradient differs.
            if (dx * dx + dy * dy < 60 * 60) v = 230 - 0.02 * (dx * dx + dy * dy) / 10;
            p[y * kW + x] = clip(v + noise(rng));
        }
    uint8_t* u = p.data() + kW * kH;
    uint8_t* v = u + (kW / 2) * (kH / 2);
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW / 2; ++x) {
            u[y * (kW / 2) + x] = clip(128 + 50.0 * std::cos(x / 40.0) - 0.3 * y + noise(rng));
            v[y * (kW / 2) + x] = clip(110 + 0.25 * x + 30.0 * std::sin(y / 9.0) + noise(rng));
        }
    return p;
}

// Times n calls as one block, so the clock is read only twice. The call through std::function is
// in the time, at the same cost for each side.
double Seconds(const std::function<void()>& run, int n) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) run();
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(t1 - t0).count();
}

// Pictures per second of each side: best of the runs, the two sides taking turns.
std::vector<double> Race(const std::vector<std::function<void()>>& sides, int n, int runs) {
    // A start value far above a real time, so the first run always replaces it.
    std::vector<double> best(sides.size(), 1e30);
    for (auto& side : sides) side();  // warm caches and lazy set-up
    // Each round times every side once before the next round starts. A change in processor speed
    // or load then tends to touch all sides, not just the one being timed, and the minimum drops
    // the disturbed runs.
    for (int r = 0; r < runs; ++r)
        for (size_t s = 0; s < sides.size(); ++s) best[s] = std::min(best[s], Seconds(sides[s], n));
    std::vector<double> rate;
    for (double t : best) rate.push_back(n / t);
    return rate;
}

#if QUORVAN_HAVE_SWSCALE
// Owns one swscale context set up for a kW by kH yuv420p source. The destructor frees it, so an
// Sws must not be copied; the lambdas in main take it by reference.
struct Sws {
    SwsContext* ctx = nullptr;
    Sws(AVPixelFormat dst, int flags) {
        // The options describe the conversion and must be set between the allocation and
        // sws_init_context, which builds the scaler from them.
        ctx = sws_alloc_context();
        av_opt_set_int(ctx, "srcw", kW, 0);
        av_opt_set_int(ctx, "srch", kH, 0);
        av_opt_set_int(ctx, "src_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(ctx, "dstw", kW, 0);
        av_opt_set_int(ctx, "dsth", kH, 0);
        av_opt_set_int(ctx, "dst_format", dst, 0);
        av_opt_set_int(ctx, "sws_flags", flags, 0);
        // Slice threads where this version has them; the comparison is one thread each.
        if (av_opt_find(ctx, "threads", nullptr, 0, 0)) av_opt_set_int(ctx, "threads", 1, 0);
        // A format that swscale refuses ends the whole program, so Run never meets a context that
        // failed to initialise.
        if (sws_init_context(ctx, nullptr, nullptr) < 0) {
            std::fprintf(stderr, "colour_bench: swscale cannot convert to %d\n", dst);
            std::exit(1);
        }
    }
    ~Sws() { sws_freeContext(ctx); }
    // Rows from dst with the given stride (negative for bottom-up images).
    int Run(const uint8_t* picture, uint8_t* dst, int stride) const {
        // U starts at byte 143360 and V at 179200, the same layout that MakePicture writes.
        const uint8_t* src[3] = {picture, picture + kW * kH, picture + kW * kH + kW * kH / 4};
        const int srcStride[3] = {kW, kW / 2, kW / 2};
        uint8_t* d[1] = {dst};
        const int ds[1] = {stride};
        // The whole picture goes in as one slice from row 0, so a complete conversion returns kH
        // output rows; main compares the result with that.
        return sws_scale(ctx, src, srcStride, 0, kH, d, ds);
    }
};
#endif

// Mean absolute difference of the colour channels (in 8-bit steps) over the kH rows
// written, rowStep bytes apart.
double MeanChannelDifference(int format, const uint8_t* a, const uint8_t* b, size_t rowStep) {
    double sum = 0;
    size_t count = 0;
    const auto add = [&](int x, int y) { sum += std::abs(x - y), ++count; };
    // Only the pixels of a row are compared. When rowStep is larger, as for doubled images, the
    // bytes between are passed over.
    const size_t rowBytes = static_cast<size_t>(kW) * BytesPerPixel(format);
    for (int row = 0; row < kH; ++row, a += rowStep, b += rowStep) {
        if (format == Rgb24 || format == Rgb32) {
            // In the 32-bit format every fourth byte is padding, not colour, and would distort the
            // mean.
            for (size_t i = 0; i < rowBytes; ++i)
                if (format == Rgb24 || i % 4 != 3) add(a[i], b[i]);
        } else {
            // Green has 5 bits in 555 and 6 in 565. Shifting by 3 or 2 brings both to the 8-bit
            // scale, so one step counts as 8 or 4.
            const int gShift = format == Rgb555 ? 3 : 2;
            for (size_t i = 0; i < rowBytes; i += 2) {
                // Joins the pixel low byte first, to match the little-endian swscale formats
                // whatever the host's byte order.
                const int p = a[i] | a[i + 1] << 8, q = b[i] | b[i + 1] << 8;
                add((p & 31) << 3, (q & 31) << 3);
                add((p >> 5 & (format == Rgb555 ? 31 : 63)) << gShift,
                    (q >> 5 & (format == Rgb555 ? 31 : 63)) << gShift);
                // The shift binds tighter than the mask. For 565, 0xF800 >> 11 & 31 is 31, and <<
                // 3 makes it 248.
                add((p >> (format == Rgb555 ? 10 : 11) & 31) << 3,
                    (q >> (format == Rgb555 ? 10 : 11) & 31) << 3);
            }
        }
    }
    return count ? sum / count : 0;
}

// One row of the results. kind picks our conversion function and also the start and stride given
// to swscale, so the two must agree on the row layout.
struct Target {
    const char* name;
    int format;  // our PixelFormatCode; Rgb24 for the 24-bit images
    int kind;    // 0 surface, 1 bottom-up image, 2 doubled bottom-up image
#if QUORVAN_HAVE_SWSCALE
    AVPixelFormat sws;
#endif
};

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::vector<uint8_t> picture = MakePicture();
    // Room for twice the rows at 4 bytes a pixel, 1146880 bytes. The largest target, the doubled
    // 24-bit image, needs 640 * 3 * 448 = 860160.
    std::vector<uint8_t> ours(kW * 2 * kH * 4), theirs(ours.size());
    InitColourTables();

#if QUORVAN_HAVE_SWSCALE
// Carries its own comma, so the table below fits Target both with and without the sws member.
#define SWS_FMT(f) , f
#else
#define SWS_FMT(f)
#endif
    // Our Rgb24 and Rgb32 are paired with swscale's BGR orders, blue first in memory; a wrong
    // pairing would show as a large mean difference.
    const Target targets[] = {
        {"rgb565le", Rgb565, 0 SWS_FMT(AV_PIX_FMT_RGB565LE)},
        {"rgb555le", Rgb555, 0 SWS_FMT(AV_PIX_FMT_RGB555LE)},
        {"bgr24", Rgb24, 0 SWS_FMT(AV_PIX_FMT_BGR24)},
        {"bgr0", Rgb32, 0 SWS_FMT(AV_PIX_FMT_BGR0)},
        {"bgr24 bottom-up", Rgb24, 1 SWS_FMT(AV_PIX_FMT_BGR24)},
        {"bgr24 doubled", Rgb24, 2 SWS_FMT(AV_PIX_FMT_BGR24)},
    };

    std::printf("colour conversion, %dx%d yuv420p, best of %d runs of %d pictures, one thread\n",
                kW, kH, runs, n);
    // Indexed by the value of ColourForm, here and in the loop over the forms below, so the order
    // must follow that enum.
    const char* forms[] = {"table", "sse2", "avx2"};
    const char* active = forms[static_cast<int>(ActiveColourForm())];
    std::printf("ours: %s form (fastest on this processor)\n", active);
#if QUORVAN_HAVE_SWSCALE
    std::printf("swscale %d.%d.%d, same size, SWS_POINT and SWS_FAST_BILINEAR, best of the two\n",
                LIBSWSCALE_VERSION_MAJOR, LIBSWSCALE_VERSION_MINOR, LIBSWSCALE_VERSION_MICRO);
    std::printf("%-16s %12s %14s %7s %10s\n", "format", "ours pic/s", "swscale pic/s", "ratio",
                "mean diff");
#else
    std::printf("libswscale not available: ours only\n%-16s %12s\n", "format", "ours pic/s");
#endif

    // Signed, because the bottom-up cases negate it for a stride; an unsigned type would wrap.
    const ptrdiff_t row3 = kW * 3;
    for (const Target& t : targets) {
        const auto runOurs = [&, t] {
            switch (t.kind) {
                case 0:
                    YuvToSurface(t.format, ours.data(), picture.data(), kW, kH);
                    break;
                case 1:
                    YuvToDib24(ours.data(), picture.data(), kW, kH);
                    break;
                default:
                    YuvToDib24Doubled(ours.data(), picture.data(), kW, kH);
                    break;
            }
        };
#if QUORVAN_HAVE_SWSCALE
        const Sws point(t.sws, SWS_POINT), bilinear(t.sws, SWS_FAST_BILINEAR);
        uint8_t* start = theirs.data();
        int stride = kW * BytesPerPixel(t.format);
        // Starts at the last row, 223, and steps back 1920 bytes a row. The comma keeps both
        // assignments under the if.
        if (t.kind == 1) start += (kH - 1) * row3, stride = -static_cast<int>(row3);
        // Starts at row 446 and steps back two rows at a time, ending at row 0. swscale therefore
        // fills only the even rows, while ours makes the whole doubled image.
        if (t.kind == 2) start += (2 * kH - 2) * row3, stride = -2 * static_cast<int>(row3);
        // swscale must really have converted: its rows written, its values near ours.
        runOurs();
        if (point.Run(picture.data(), start, stride) != kH) {
            std::fprintf(stderr, "colour_bench: swscale did not convert to %s\n", t.name);
            return 1;
        }
        // For the doubled image the comparison also steps two rows, 3840 bytes, to visit just the
        // rows swscale wrote; the others in theirs were not written for this target.
        const size_t rowStep = t.kind == 2 ? 2 * row3 : kW * BytesPerPixel(t.format);
        // Taken before the race, while theirs still holds the point-sampled result; the bilinear
        // context later writes to the same buffer.
        const double diff = MeanChannelDifference(t.format, ours.data(), theirs.data(), rowStep);
        const auto rate = Race({runOurs, [&] { point.Run(picture.data(), start, stride); },
                                [&] { bilinear.Run(picture.data(), start, stride); }},
                               n, runs);
        // swscale is credited with the faster of its two modes, so a ratio above 1 means ours
        // beats both.
        const double sws = std::max(rate[1], rate[2]);
        std::printf("%-16s %12.0f %14.0f %7.2f %10.1f\n", t.name, rate[0], sws, rate[0] / sws,
                    diff);
#else
        const auto rate = Race({runOurs}, n, runs);
        std::printf("%-16s %12.0f\n", t.name, rate[0]);
#endif
    }

    // Each of our forms on its own, in pictures per second.
    std::printf("\nour forms, pic/s:\n%-16s", "format");
    std::vector<const ColourKernels*> kernels;
    for (int f = 0; f < 3; ++f) {
        // A form without kernels is left out of the header and the list together, which keeps the
        // columns in line with the rates printed below.
        if (const ColourKernels* k = KernelsFor(static_cast<ColourForm>(f))) {
            kernels.push_back(k);
            std::printf(" %10s", forms[f]);
        }
    }
    std::printf("\n");
    for (const Target& t : targets) {
        std::vector<std::function<void()>> sides;
        for (const ColourKernels* k : kernels) {
            // k and t are captured by value because the lambda runs after this loop has ended,
            // when a reference to k would dangle.
            sides.push_back([&, k, t] {
                switch (t.kind) {
                    case 0:
                        YuvToSurfaceWith(*k, t.format, ours.data(), kW * BytesPerPixel(t.format),
                                         picture.data(), kW, kH);
                        break;
                    case 1:
                        YuvToDib24With(*k, ours.data(), picture.data(), kW, kH);
                        break;
                    default:
                        YuvToDib24DoubledWith(*k, ours.data(), picture.data(), kW, kH);
                        break;
                }
            });
        }
        const auto rate = Race(sides, n, runs);
        std::printf("%-16s", t.name);
        for (double r : rate) std::printf(" %10.0f", r);
        std::printf("\n");
    }
    // The reverse step of the AVI export.
    for (const Target& t : targets) {
        // Only surfaces have a reverse step; the other two kinds are 24-bit images already.
        if (t.kind != 0) continue;
        std::vector<uint8_t> surface(kW * kH * BytesPerPixel(t.format));
        // Converted once, outside the timing, so every form reads the same input.
        YuvToSurface(t.format, surface.data(), picture.data(), kW, kH);
        std::vector<std::function<void()>> sides;
        for (const ColourKernels* k : kernels) {
            sides.push_back([&, k, t] {
                SurfaceToDib24With(*k, t.format, ours.data(), surface.data(),
                                   kW * BytesPerPixel(t.format), kW, kH);
            });
        }
        const auto rate = Race(sides, n, runs);
        std::printf("%-16s", (std::string(t.name) + " to dib").c_str());
        for (double r : rate) std::printf(" %10.0f", r);
        std::printf("\n");
    }
    return 0;
}
