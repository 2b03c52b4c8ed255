// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared pieces of the video window tests: the GUI application that fonts, painters on
// text and the clipboard need (offscreen), pictures of known colours, the colours they must
// show as (from the JFIF equations, computed here in floating point) and pixel checks.

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/colour_convert.h"
#include "frame/frame_model.h"

namespace quorvan::test {

// One QGuiApplication for the whole program; test_main has chosen the offscreen platform.
class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!QCoreApplication::instance()) m_app = new QGuiApplication(m_argc, m_argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

  private:
    int m_argc = 1;
    char m_name[16] = "present_tests";
    char* m_argv[2] = {m_name, nullptr};
    QGuiApplication* m_app = nullptr;
};

struct Yuv {
    uint8_t y, cb, cr;
};

// What a YUV triple shows as: full-range JFIF, clamped to 1..255 as the converters do.
inline QColor ExpectedColour(Yuv c) {
    auto clamp = [](double v) { return std::clamp(int(std::floor(v + 0.5)), 1, 255); };
    const double y = c.y, u = c.cb - 128.0, v = c.cr - 128.0;
    return QColor(clamp(y + 1.402 * v), clamp(y - 0.344 * u - 0.714 * v), clamp(y + 1.772 * u));
}

// A picture of four quadrants: top-left, top-right, bottom-left, bottom-right.
inline std::vector<uint8_t> QuadrantPicture(int w, int h, const Yuv (&q)[4]) {
    std::vector<uint8_t> p(size_t(w) * h * 3 / 2);
    uint8_t* y = p.data();
    uint8_t* cb = y + size_t(w) * h;
    uint8_t* cr = cb + size_t(w / 2) * (h / 2);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) y[size_t(r) * w + c] = q[(r >= h / 2) * 2 + (c >= w / 2)].y;
    for (int r = 0; r < h / 2; ++r)
        for (int c = 0; c < w / 2; ++c) {
            const Yuv& s = q[(r >= h / 4) * 2 + (c >= w / 4)];
            cb[size_t(r) * (w / 2) + c] = s.cb;
            cr[size_t(r) * (w / 2) + c] = s.cr;
        }
    return p;
}

inline std::vector<uint8_t> UniformPicture(int w, int h, Yuv c) {
    const Yuv q[4] = {c, c, c, c};
    return QuadrantPicture(w, h, q);
}

// Largest channel difference between two colours.
inline int ColourDistance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue())});
}

// How far a surface format may move a colour: 5-bit fields lose up to 7, plus rounding.
inline int FormatTolerance(int pixelFormat) {
    return (pixelFormat == Rgb555 || pixelFormat == Rgb565 || pixelFormat == Bgr565) ? 9 : 2;
}

// A time stamp of year to second.
inline FrameTime Time(int year, int month, int day, int hour, int minute, int second) {
    FrameTime t;
    t.year = uint16_t(year);
    t.month = uint16_t(month);
    t.day = uint16_t(day);
    t.hour = uint16_t(hour);
    t.minute = uint16_t(minute);
    t.second = uint16_t(second);
    return t;
}

inline QColor PixelAt(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

}  // namespace quorvan::test
