// Cost of one picture in the video window: the copy into the channel's buffer, the
// conversion, the scaling into its cell, the label and (accelerated) the copy of the back
// buffer to the window picture. Four cells of a 1280 x 960 window, as a large main window.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdlib>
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

void Present(benchmark::State& state, bool accelerated, int format, bool labels) {
    CVideoWnd wnd;
    wnd.SetSurfaceFormatOverride(format);
    wnd.UseDirectDraw(accelerated);
    wnd.SetChannelCount(4);
    wnd.Create(1280, 960);
    wnd.SetLayout(4, 0);
    wnd.SetLabelFont(16, 0, 500, false, "Arial");
    wnd.ShowLabels(labels);
    const auto picture = Picture(640, 224);
    FrameTime time;
    time.year = 2010, time.month = 3, time.day = 15, time.hour = 16;
    int channel = 0;
    for (auto _ : state) {
        time.second = uint16_t((state.iterations() / 4) % 60);
        benchmark::DoNotOptimize(wnd.Present(channel, time, picture.data(), 640, 224));
        channel = (channel + 1) & 3;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Plain(benchmark::State& s) {
    Present(s, false, Rgb32, false);
}
void BM_PlainLabels(benchmark::State& s) {
    Present(s, false, Rgb32, true);
}
void BM_AccelRgb32(benchmark::State& s) {
    Present(s, true, Rgb32, false);
}
void BM_AccelRgb32Labels(benchmark::State& s) {
    Present(s, true, Rgb32, true);
}
void BM_AccelRgb565Labels(benchmark::State& s) {
    Present(s, true, Rgb565, true);
}
void BM_AccelRgb24Labels(benchmark::State& s) {
    Present(s, true, Rgb24, true);
}

BENCHMARK(BM_Plain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLabels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccelRgb32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccelRgb32Labels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccelRgb565Labels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccelRgb24Labels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);  // fonts for the labels
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
