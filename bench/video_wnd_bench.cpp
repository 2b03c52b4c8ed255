// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of one picture in the video window: the copy into the channel's buffer, the
// conversion, the scaling into its cell, the label and (accelerated) the copy of the
// changed part of the back buffer to the window picture. Four cells of a 1280 x 960
// window, as a large main window, and 4 or 16 cells of a 1920 x 1080 one, where the
// accelerated path is measured against the plain path in the same run.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "present/video_wnd.h"

namespace {

using namespace quorvan;

std::vector<uint8_t> Picture(int w, int h) {
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2);
    uint32_t x = 1;
    for (auto& b : p) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return p;
}

struct Setup {
    bool accelerated;
    int format;
    bool labels;
    int width = 1280;
    int height = 960;
    int cells = 4;
};

void Present(benchmark::State& state, const Setup& s) {
    CVideoWnd wnd;
    wnd.SetSurfaceFormatOverride(s.format);
    wnd.UseDirectDraw(s.accelerated);
    wnd.SetChannelCount(s.cells);
    wnd.Create(s.width, s.height);
    wnd.SetLayout(s.cells, 0);
    wnd.SetLabelFont(16, 0, 500, false, "Arial");
    wnd.ShowLabels(s.labels);
    const auto picture = Picture(640, 224);
    FrameTime time;
    time.year = 2010, time.month = 3, time.day = 15, time.hour = 16;
    int channel = 0;
    for (auto _ : state) {
        time.second = uint16_t((state.iterations() / s.cells) % 60);
        benchmark::DoNotOptimize(wnd.Present(channel, time, picture.data(), 640, 224));
        channel = (channel + 1) % s.cells;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Plain(benchmark::State& s) {
    Present(s, {false, Rgb32, false});
}
void BM_PlainLabels(benchmark::State& s) {
    Present(s, {false, Rgb32, true});
}
void BM_AccelRgb32(benchmark::State& s) {
    Present(s, {true, Rgb32, false});
}
void BM_AccelRgb32Labels(benchmark::State& s) {
    Present(s, {true, Rgb32, true});
}
void BM_AccelRgb565Labels(benchmark::State& s) {
    Present(s, {true, Rgb565, true});
}
void BM_AccelRgb24Labels(benchmark::State& s) {
    Present(s, {true, Rgb24, true});
}
// Full HD, labels on as in Player mode; the argument is the number of cells.
void BM_FullHdPlain(benchmark::State& s) {
    Present(s, {false, Rgb32, true, 1920, 1080, int(s.range(0))});
}
void BM_FullHdAccelRgb32(benchmark::State& s) {
    Present(s, {true, Rgb32, true, 1920, 1080, int(s.range(0))});
}
void BM_FullHdAccelRgb565(benchmark::State& s) {
    Present(s, {true, Rgb565, true, 1920, 1080, int(s.range(0))});
}

BENCHMARK(BM_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccelRgb32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccelRgb32Labels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccelRgb565Labels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccelRgb24Labels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullHdPlain)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullHdAccelRgb32)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullHdAccelRgb565)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// Processor time of this thread: time spent waiting for a processor is left out.
double ThreadMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The side by side at 1920 x 1080: the two paths measured in alternating batches of
// pictures, the fastest batch of each kept, so that a load that comes and goes on the
// machine weighs on both alike.
struct Window {
    explicit Window(const Setup& s) : setup(s) {
        wnd.SetSurfaceFormatOverride(s.format);
        wnd.UseDirectDraw(s.accelerated);
        wnd.SetChannelCount(s.cells);
        wnd.Create(s.width, s.height);
        wnd.SetLayout(s.cells, 0);
        wnd.SetLabelFont(16, 0, 500, false, "Arial");
        wnd.ShowLabels(s.labels);
        time.year = 2010, time.month = 3, time.day = 15, time.hour = 16;
    }
    // Microseconds per picture over n pictures.
    double Batch(const std::vector<uint8_t>& picture, int n) {
        const double t0 = ThreadMicroseconds();
        for (int i = 0; i < n; ++i, ++count) {
            time.second = uint16_t((count / setup.cells) % 60);
            benchmark::DoNotOptimize(
                wnd.Present(int(count % setup.cells), time, picture.data(), 640, 224));
        }
        return (ThreadMicroseconds() - t0) / n;
    }
    Setup setup;
    CVideoWnd wnd;
    FrameTime time;
    long count = 0;
};

bool SideBySide() {
    constexpr int kRounds = 40;
    constexpr int kBatch = 64;
    const auto picture = Picture(640, 224);
    std::printf(
        "\n1920 x 1080, labels on, processor microseconds per picture, fastest of %d"
        " alternating batches of %d\n",
        kRounds, kBatch);
    std::printf("%-6s %-8s %10s %10s %7s\n", "cells", "format", "accel", "plain", "ratio");
    bool met = false;
    for (int cells : {4, 16}) {
        Window plain({false, Rgb32, true, 1920, 1080, cells});
        for (int format : {Rgb32, Rgb565}) {
            Window accel({true, format, true, 1920, 1080, cells});
            double bestPlain = 1e30, bestAccel = 1e30;
            for (int round = 0; round < kRounds; ++round) {
                bestPlain = std::min(bestPlain, plain.Batch(picture, kBatch));
                bestAccel = std::min(bestAccel, accel.Batch(picture, kBatch));
            }
            const double ratio = bestAccel / bestPlain;
            std::printf("%-6d %-8s %10.1f %10.1f %7.2f\n", cells,
                        format == Rgb32 ? "Rgb32" : "Rgb565", bestAccel, bestPlain, ratio);
            if (cells == 16 && format == Rgb32) met = ratio <= 1.0 && bestAccel < 1000.0;
        }
    }
    std::printf("goal: 16 cells, Rgb32: accelerated <= plain (ratio <= 1.00) and < 1000 us: %s\n",
                met ? "met" : "NOT met");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);  // fonts for the labels
    // A chosen subset of the benchmarks (for profiling one of them) runs alone; with
    // --side-by-side the side by side runs alone.
    bool filtered = false, sideBySideOnly = false;
    for (int i = 1; i < argc; ++i) {
        filtered = filtered || std::strstr(argv[i], "--benchmark_filter");
        sideBySideOnly = sideBySideOnly || std::strcmp(argv[i], "--side-by-side") == 0;
    }
    if (!sideBySideOnly) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (!filtered) SideBySide();
    return 0;
}
