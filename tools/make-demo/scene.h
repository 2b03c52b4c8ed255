// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Synthetic camera scenes for the demo recording: a static background per camera with
// moving things in front and a running clock drawn into the picture, in planar YUV 4:2:0
// at the recorded size (640x272, shown twice as tall).

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quorvan::demo {

constexpr int kWidth = 640;
constexpr int kHeight = 272;
constexpr size_t kPictureBytes = kWidth * kHeight * 3 / 2;

struct Rgb {
    double r, g, b;
};

// YCbCr of the JFIF equations (full range), as the viewer converts back.
struct Yuv {
    double y, cb, cr;
};
Yuv ToYuv(Rgb c);

// A planar 4:2:0 picture of the recorded size, drawn with coverage-blended shapes.
// Shapes take luma coordinates; chroma is sampled at the centre of each 2x2 luma group.
class Canvas {
  public:
    explicit Canvas(uint8_t* yuv)
        : m_y(yuv), m_cb(yuv + kWidth * kHeight), m_cr(m_cb + kWidth * kHeight / 4) {}

    void Fill(Yuv c);
    void Rect(double x0, double y0, double x1, double y1, Yuv c, double alpha = 1);
    void Disc(double cx, double cy, double rx, double ry, Yuv c, double alpha = 1);
    // A thick line segment with round ends.
    void Line(double x0, double y0, double x1, double y1, double width, Yuv c);
    // Text in a 5x7 pixel font, each font pixel sx wide and sy tall, with a dark outline;
    // digits, ':', '-', '.', ' ' and capital letters.
    void Text(int x, int y, std::string_view text, int sx, int sy, Yuv c);
    static int TextWidth(std::string_view text, int sx) {
        return static_cast<int>(text.size()) * 6 * sx;
    }

    uint8_t* Y() { return m_y; }

  private:
    template <typename Coverage>
    void Shape(double x0, double y0, double x1, double y1, Yuv c, double alpha, Coverage cover);

    uint8_t* m_y;
    uint8_t* m_cb;
    uint8_t* m_cr;
};

class Scene {
  public:
    virtual ~Scene() = default;
    // Draws the picture at `seconds` into the recording, whose wall clock shows
    // `wallClock` (seconds since 1970 UTC, fractional).
    virtual void Render(double seconds, double wallClock, uint8_t* yuv) = 0;
};

// Four different cameras, 0-3.
std::unique_ptr<Scene> MakeScene(int channel);

}  // namespace quorvan::demo
