// SPDX-License-Identifier: GPL-3.0-or-later
// The demo recording's four cameras drawn by the video window through both paths and every
// surface format, written as PNGs into <build>/test-artifacts for people to look at, and
// compared with each other: the paths must show the same pictures.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/video_decoder.h"
#include "media/record_reader.h"
#include "present/video_wnd.h"
#include "present_test_support.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 720;
constexpr int kHeight = 544;

std::string ArtifactsDir() {
    const fs::path dir = fs::path(QUORVAN_SAMPLES_DIR).parent_path() / "test-artifacts";
    fs::create_directories(dir);
    return dir.string();
}

class CompositeRecorder final : public VideoFrameSink {
  public:
    int FrameWidth() const override { return 640; }
    int FrameHeight() const override { return 448; }
    int WriteVideo(const uint8_t* pixels, int) override {
        last.assign(pixels, pixels + 640 * 448 * 3);
        ++frames;
        return 0;
    }
    QImage Image() const {
        QImage image(640, 448, QImage::Format_RGB32);
        for (int y = 0; y < 448; ++y)
            for (int x = 0; x < 640; ++x) {
                const uint8_t* p = last.data() + (size_t(447 - y) * 640 + x) * 3;
                image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
            }
        return image;
    }
    std::vector<uint8_t> last;
    int frames = 0;
};

struct Variant {
    const char* name;
    bool accelerated;
    int format;
};

const Variant kVariants[] = {
    {"plain", false, Rgb32},        {"accel_rgb32", true, Rgb32},   {"accel_rgb24", true, Rgb24},
    {"accel_rgb565", true, Rgb565}, {"accel_bgr565", true, Bgr565}, {"accel_rgb555", true, Rgb555},
};

// A window set up as the program runs it in Player mode.
std::unique_ptr<CVideoWnd> PlayerWindow(const Variant& v, int width = kWidth, int height = kHeight,
                                        int channels = 4, int cells = 4) {
    auto wnd = std::make_unique<CVideoWnd>();
    wnd->SetSurfaceFormatOverride(v.format);
    wnd->UseDirectDraw(v.accelerated);
    wnd->SetChannelCount(channels);
    wnd->Create(width, height);
    wnd->SetNoVideoBitmap(347);
    wnd->SetLabelFont(16, 0, 500, false, "Arial");
    wnd->SetTextColour(ColourRef(255, 255, 128));
    wnd->SetOutlineColour(0);
    wnd->SetLayout(cells, 0);
    wnd->SetMode(1);
    wnd->ShowLabels(true);
    return wnd;
}

// Plays the demo into every window until each camera has shown `perChannel` pictures.
void PlayDemo(const std::vector<CVideoWnd*>& windows, int perChannel) {
    CRecordReader reader;
    ASSERT_EQ(reader.Open(std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf", 0), 1);
    VideoDecoder decoder;
    decoder.Reset(reader.Format());
    auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    std::vector<uint8_t> pictures(size_t(kMaxChannels) * kChannelPictureBytes, 0);
    int shown[kMaxChannels] = {};
    for (int reads = 0; reads < 100000; ++reads) {
        const uint32_t length = reader.ReadNext(unit.get());
        ASSERT_NE(length, 0u) << "the demo ended early";
        if (reader.Audio() || decoder.ParseHeader(unit.get(), length) == 0) continue;
        const int channel = decoder.Channel() & 15;
        uint8_t* picture = pictures.data() + size_t(channel) * kChannelPictureBytes;
        if (!decoder.Decode(unit.get(), length, picture)) continue;
        FrameTime time;
        reader.CurrentTime(&time);
        for (CVideoWnd* wnd : windows)
            ASSERT_EQ(
                wnd->Present(channel, time, picture, int(decoder.Width()), int(decoder.Height())),
                1);
        ++shown[channel];
        if (shown[0] >= perChannel && shown[1] >= perChannel && shown[2] >= perChannel &&
            shown[3] >= perChannel)
            return;
    }
    FAIL() << "not every camera appeared";
}

// Share of pixels whose colours differ by more than `tolerance`.
double DifferingShare(const QImage& a, const QImage& b, int tolerance) {
    size_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += test::ColourDistance(QColor(a.pixel(x, y)), QColor(b.pixel(x, y))) > tolerance;
    return double(n) / (double(a.width()) * a.height());
}

// Standard deviation of the green channel: a picture, not a flat fill or an empty cell.
double Detail(const QImage& image, const CellRect& cell) {
    double sum = 0, square = 0;
    int n = 0;
    for (int y = cell.top + 30; y < cell.bottom; y += 2)
        for (int x = cell.left; x < cell.right; x += 2) {
            const double g = qGreen(image.pixel(x, y));
            sum += g;
            square += g * g;
            ++n;
        }
    const double mean = sum / n;
    return std::sqrt(square / n - mean * mean);
}

TEST(Screenshots, DemoCamerasThroughEveryPath) {
    std::vector<std::unique_ptr<CVideoWnd>> owned;
    std::vector<CVideoWnd*> windows;
    for (const Variant& v : kVariants) {
        owned.push_back(PlayerWindow(v));
        windows.push_back(owned.back().get());
        ASSERT_EQ(owned.back()->PathState(),
                  v.accelerated ? DrawPathState::Ready : DrawPathState::Off)
            << v.name;
    }
    CompositeRecorder composite;
    windows[1]->SetAviWriter(&composite);
    windows[1]->SetCompositeCapture(true);

    const std::string dir = ArtifactsDir();
    ASSERT_EQ(windows[0]->Clear(), 1);  // as after opening a recording
    ASSERT_TRUE(windows[0]->Grab().save(QString::fromStdString(dir + "/video_wnd_no_video.png")));
    PlayDemo(windows, 40);
    ASSERT_GT(composite.frames, 30);

    const QImage plain = windows[0]->Grab().convertToFormat(QImage::Format_RGB32);
    for (size_t i = 0; i < windows.size(); ++i) {
        const QImage shown = windows[i]->Grab().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
        const std::string file = dir + "/video_wnd_demo_" + kVariants[i].name + ".png";
        ASSERT_TRUE(shown.save(QString::fromStdString(file))) << file;
        for (int c = 0; c < 4; ++c) {
            const CellRect cell = windows[i]->CellRectOf(c);
            EXPECT_GT(Detail(shown, cell), 8.0) << kVariants[i].name << " channel " << c;
        }
        if (i == 0) continue;
        const int format = kVariants[i].format;
        if (format == Rgb32) {
            // The same conversion and the same sampling: the very same pixels.
            EXPECT_TRUE(shown == plain) << kVariants[i].name;
        } else {
            EXPECT_LT(DifferingShare(shown, plain, test::FormatTolerance(format)), 0.01)
                << kVariants[i].name;
        }
    }
    ASSERT_TRUE(composite.Image().save(QString::fromStdString(dir + "/video_wnd_composite.png")));
}

// Every grid at the main window's start size, 16 channels as on a 16-camera recorder: the
// four cameras and twelve empty cells, each labelled. Nine and sixteen cells are too narrow
// for the whole label at this size; a label must never reach into the cell beside it.
TEST(Screenshots, DemoCamerasInEveryGridAtTheStartSize) {
    const std::string dir = ArtifactsDir();
    for (int cells : {1, 4, 9, 16}) {
        SCOPED_TRACE(cells);
        auto plain = PlayerWindow(kVariants[0], 640, 448, 16, cells);
        auto accelerated = PlayerWindow(kVariants[1], 640, 448, 16, cells);
        ASSERT_EQ(accelerated->PathState(), DrawPathState::Ready);
        ASSERT_EQ(plain->Clear(), 1);
        ASSERT_EQ(accelerated->Clear(), 1);
        PlayDemo({plain.get(), accelerated.get()}, 10);
        const QImage shown = plain->Grab().convertToFormat(QImage::Format_RGB32);
        const std::string file = dir + "/video_wnd_layout_" + std::to_string(cells) + ".png";
        ASSERT_TRUE(shown.save(QString::fromStdString(file))) << file;
        EXPECT_TRUE(shown == accelerated->Grab().convertToFormat(QImage::Format_RGB32));
        for (int c = 0; c < std::min(cells, 4); ++c)
            EXPECT_GT(Detail(shown, plain->CellRectOf(c)), 8.0) << "channel " << c;
    }
}

}  // namespace
}  // namespace quorvan
