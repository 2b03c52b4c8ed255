// SPDX-License-Identifier: GPL-3.0-or-later
#include "scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numbers>

namespace quorvan::demo {

namespace {

// Draws the synthetic pictures of the four demo cameras as planar YUV with chroma at half size
// both ways. MakeScene picks the scene; its Render copies a background painted on the first call
// and draws the moving parts over the copy through a Canvas. Paint fills a whole picture from a
// function of position, while canvas shapes blend with what is already there, so the order of
// drawing decides what is in front. Apart from the cached background a scene keeps no state
// between calls: the same two times give the same picture, in whatever order they are asked for.
constexpr double kPi = std::numbers::pi;

// Rounds first and limits afterwards: 254.6 becomes 255, 293.75 also 255, and -3 becomes 0. Colour
// sums may therefore overshoot until they are stored.
uint8_t Clamp8(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb a, double f) {
    return {a.r * f, a.g * f, a.b * f};
}

// Deterministic lattice noise in [0, 1) for textures.
double Hash01(int x, int y, uint32_t seed) {
    // The casts to unsigned make the products wrap with a defined result, for negative cells too.
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
                 seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Division by 2^32 keeps even the largest h just below 1.
    return h / 4294967296.0;
}

// Blends the hashes of the four lattice corners around the point, so neighbouring cells meet
// without a step. With cell 6, x = 15 lies halfway between lattice columns 2 and 3.
double SmoothNoise(double x, double y, double cell, uint32_t seed) {
    const double fx = x / cell, fy = y / cell;
    // floor, not a bare cast, so that a negative position belongs to the cell on its left and tx
    // and ty stay within 0 and 1.
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    // Flattens the slope at the lattice lines, which would otherwise show as creases: a weight of
    // 0.25 becomes about 0.156, while 0.5 stays 0.5.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
    const double c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

// Triangle wave between 0 and 1 with the given period (a bouncing position).
double Bounce(double t, double period) {
    // With period 8, t = 2 and t = 6 both give 0.5, once going out and once coming back. t must
    // not be negative: fmod keeps the sign and the result would drop below 0.
    const double p = std::fmod(t / period, 1.0);
    return p < 0.5 ? 2 * p : 2 - 2 * p;
}

// 5x7 font: seven rows of five bits, most significant bit on the left.
struct Glyph {
    char c;
    // Top row first. 0x11 is 10001 in binary, so it sets the leftmost and the rightmost column.
    uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
};

// Null for a character without an entry, such as the space or a lower-case letter; Text leaves a
// gap for it.
const Glyph* FindGlyph(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return &g;
    return nullptr;
}

// "2026-01-15 10:00:07" and the like, in UTC (the recording's wall clock).
void FormatClock(double wallClock, char* date, char* time, bool tenths) {
    // Both buffers must hold 16 bytes, the size given to snprintf below. Whole seconds go to
    // gmtime_r; the fraction is used only for the tenths.
    const time_t whole = static_cast<time_t>(std::floor(wallClock));
    struct tm t;
    gmtime_r(&whole, &t);
    std::snprintf(date, 16, "%04d-%02d-%02d", (t.tm_year + 1900) % 10000, (t.tm_mon + 1) % 100,
                  t.tm_mday % 100);
    // Tenths are cut off, not rounded: 7.97 seconds reads 07.9, and the digit cannot become 10.
    if (tenths)
        std::snprintf(time, 16, "%02d:%02d:%02d.%d", t.tm_hour, t.tm_min, t.tm_sec,
                      static_cast<int>((wallClock - std::floor(wallClock)) * 10));
    else
        std::snprintf(time, 16, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

const Yuv kWhite = ToYuv({245, 245, 245});
const Yuv kBlack = ToYuv({10, 10, 10});
const Yuv kAmber = ToYuv({255, 200, 60});

// Paints every sample from a colour function of the luma position.
template <typename F>
void Paint(uint8_t* yuv, F colour) {
    uint8_t* y = yuv;
    // The planes lie back to back: all luma, then Cb, then Cr, each chroma plane a quarter of the
    // luma's size.
    uint8_t* cb = yuv + kWidth * kHeight;
    uint8_t* cr = cb + kWidth * kHeight / 4;
    for (int j = 0; j < kHeight; ++j)
        for (int i = 0; i < kWidth; ++i)
            y[j * kWidth + i] = Clamp8(ToYuv(colour(i + 0.5, j + 0.5)).y);
    for (int j = 0; j < kHeight / 2; ++j)
        for (int i = 0; i < kWidth / 2; ++i) {
            // One chroma sample serves two by two luma samples and takes the colour at their
            // common corner: i = 10 covers columns 20 and 21, which meet at 21.
            const Yuv c = ToYuv(colour(2 * i + 1.0, 2 * j + 1.0));
            cb[j * kWidth / 2 + i] = Clamp8(c.cb);
            cr[j * kWidth / 2 + i] = Clamp8(c.cr);
        }
}

// A scene with a background drawn once and moving parts drawn over a copy of it.
class BackdropScene : public Scene {
  public:
    void Render(double seconds, double wallClock, uint8_t* yuv) override {
        // The empty vector doubles as the mark that nothing is drawn yet. The first call writes to
        // it, so two threads must not render the same scene object at once.
        if (m_backdrop.empty()) {
            m_backdrop.resize(kPictureBytes);
            DrawBackdrop(m_backdrop.data());
        }
        std::memcpy(yuv, m_backdrop.data(), kPictureBytes);
        Canvas canvas(yuv);
        DrawMoving(canvas, seconds, wallClock);
    }

  protected:
    // Called once per scene object, so whatever depends on the time belongs in DrawMoving.
    virtual void DrawBackdrop(uint8_t* yuv) = 0;
    // seconds drives the movement; wallClock is the time of day to display.
    virtual void DrawMoving(Canvas& canvas, double seconds, double wallClock) = 0;

  private:
    std::vector<uint8_t> m_backdrop;
};

// Camera 1: a gate onto a road under an open sky; a car passes, clouds drift, the sun
// climbs.
class GateScene : public BackdropScene {
    void DrawBackdrop(uint8_t* yuv) override {
        Paint(yuv, [](double x, double y) -> Rgb {
            const double hills = 150 + 18 * std::sin(x / 90) + 10 * std::sin(x / 37 + 1);
            if (y < hills) return Mix({70, 120, 200}, {195, 215, 235}, y / 150);
            if (y < 210) {
                // Coarse and fine noise, weighted to a sum of 1 so that n stays a valid share for
                // Mix.
                const double n = SmoothNoise(x, y, 6, 3) * 0.6 + SmoothNoise(x, y, 2, 4) * 0.4;
                // Grass is darkest at the ridge, with a factor of 0.75, and reaches 1.0 sixty
                // lines below it.
                return Scale(Mix({60, 120, 50}, {95, 150, 60}, n), 0.75 + 0.25 * (y - hills) / 60);
            }
            if (y < 214 || y > 262) return {150, 145, 130};  // kerbs
            const double n = SmoothNoise(x, y, 3, 9);
            Rgb asphalt = Mix({70, 70, 74}, {95, 95, 98}, n);
            // Lane dashes: 44 of every 80 columns, on the four lines from 236 to 239.
            if (y > 236 && y < 240 && std::fmod(x, 80) < 44) asphalt = {230, 230, 220};
            return asphalt;
        });
        Canvas c(yuv);
        // Gate posts and a sign.
        c.Rect(40, 120, 54, 212, ToYuv({120, 110, 100}));
        c.Rect(586, 120, 600, 212, ToYuv({120, 110, 100}));
        c.Rect(404, 150, 520, 176, ToYuv({20, 70, 150}));
        c.Text(416, 156, "EXIT", 2, 2, kWhite);
    }
    void DrawMoving(Canvas& c, double t, double wallClock) override {
        // Sun on a slow arc.
        const double sx = 470 + 60 * std::sin(t / 40), sy = 40 - 14 * std::sin(t / 30);
        // Drawn before the clouds so that they pass in front of it.
        c.Disc(sx, sy, 22, 11, ToYuv({255, 240, 170}));
        // Two clouds drifting right.
        for (int i = 0; i < 2; ++i) {
            // cx runs from -60 up to 700 and jumps back, a round of about 84 seconds at 9 columns
            // a second. At t = 0 the clouds start at 0 and 260.
            const double cx = std::fmod(60 + 260 * i + 9 * t, 760) - 60, cy = 30 + 22 * i;
            for (int k = 0; k < 4; ++k)
                c.Disc(cx + 24 * k, cy + (k % 2) * 4, 26, 11, ToYuv({245, 248, 252}), 0.85);
        }
        // A car crosses every 8 seconds, alternating directions.
        const double phase = std::fmod(t, 8.0) / 8.0;
        const bool right = static_cast<int>(t / 8.0) % 2 == 0;
        // x is the car's left edge. It starts and ends beyond the picture, so the change of
        // direction is not seen. At t = 2 a car going right is at 90; at t = 10 one going left is
        // at 550.
        const double x = right ? -140 + 920 * phase : 780 - 920 * phase;
        // Each direction has its own lane, on either side of the dashes.
        const double y = right ? 240 : 222;
        const Yuv body = right ? ToYuv({200, 30, 30}) : ToYuv({240, 240, 235});
        // Later parts cover earlier ones: body, cabin, two windows, then the wheels over the lower
        // edge of the body.
        c.Rect(x, y - 12, x + 120, y + 8, body);
        c.Rect(x + 24, y - 24, x + 92, y - 12, body);
        c.Rect(x + 30, y - 22, x + 56, y - 13, ToYuv({120, 170, 210}));
        c.Rect(x + 60, y - 22, x + 86, y - 13, ToYuv({120, 170, 210}));
        c.Disc(x + 26, y + 9, 11, 6, kBlack);
        c.Disc(x + 94, y + 9, 11, 6, kBlack);
        // A warning light on the gate post blinks once a second.
        if (std::fmod(t, 1.0) < 0.5) c.Disc(47, 114, 8, 4, kAmber);

        // The captions come last so that no moving part hides them.
        char date[16], time[16];
        FormatClock(wallClock, date, time, true);
        c.Text(12, 8, "CAM 1 GATE", 2, 1, kWhite);
        c.Text(12, 244, date, 2, 2, kWhite);
        // A character takes 12 columns at this scale, so the ten of the date end at 132 and the
        // time starts clear of them.
        c.Text(152, 244, time, 2, 2, kWhite);
    }
};

// Camera 2: coloured balls bouncing in a box and a turning bar over a gradient.
class ShapesScene : public BackdropScene {
    void DrawBackdrop(uint8_t* yuv) override {
        Paint(yuv, [](double x, double y) -> Rgb {
            // The mean of both fractions makes the gradient run diagonally, from the top left
            // corner to the bottom right.
            Rgb c = Mix({60, 30, 110}, {20, 130, 140}, (x / kWidth + y / kHeight) / 2);
            // Luma is sampled at half positions, so these limits pick one column in 64 and one
            // line in 32 for the brighter grid.
            if (std::fmod(x, 64) < 1.5 || std::fmod(y, 32) < 1) c = Scale(c, 1.25);
            return c;
        });
    }
    void DrawMoving(Canvas& c, double t, double wallClock) override {
        struct Ball {
            // Periods are the seconds for a trip there and back; rx is the horizontal radius.
            double periodX, periodY, rx;
            Rgb colour;
        };
        const Ball balls[] = {{5.3, 3.1, 34, {240, 80, 60}},
                              {7.9, 2.3, 24, {250, 220, 60}},
                              {4.1, 4.7, 18, {90, 220, 110}},
                              {9.7, 3.7, 44, {80, 150, 250}}};
        for (const Ball& b : balls) {
            // The range is shortened by the radius at both ends, so the ball turns when its edge
            // touches the side: with rx 34 the centre goes from 34 to kWidth - 34.
            const double x = b.rx + Bounce(t, b.periodX) * (kWidth - 2 * b.rx);
            const double ry = b.rx / 2;
            const double y = 40 + ry + Bounce(t + 1, b.periodY) * (kHeight - 60 - 2 * ry);
            c.Disc(x, y, b.rx, ry, ToYuv(b.colour));
            // A small lighter disc up and to the left serves as the highlight.
            c.Disc(x - b.rx / 3, y - ry / 3, b.rx / 4, ry / 4,
                   ToYuv(Mix(b.colour, {255, 255, 255}, 0.6)));
        }
        // A bar turning once every six seconds around the centre.
        const double a = t * 2 * kPi / 6;
        // The two ends lie opposite each other on an ellipse half as high as it is wide, so the
        // bar's length in samples changes as it turns.
        c.Line(320 - 90 * std::cos(a), 136 - 45 * std::sin(a), 320 + 90 * std::cos(a),
               136 + 45 * std::sin(a), 8, ToYuv({250, 250, 250}));
        c.Disc(320, 136, 10, 5, ToYuv({40, 40, 40}));

        char date[16], time[16];
        FormatClock(wallClock, date, time, false);
        c.Text(12, 8, "CAM 2 YARD", 2, 1, kWhite);
        // TextWidth needs the same horizontal scale as Text, or the right margin is no longer 12.
        c.Text(kWidth - 12 - Canvas::TextWidth(time, 4), 8, time, 4, 2, kAmber);
        c.Text(kWidth - 12 - Canvas::TextWidth(date, 2), 28, date, 2, 1, kWhite);
    }
};

// Camera 3: a store hall with a tiled floor in perspective, shelves, a ceiling fan and a
// cart going up and down the aisle.
class HallScene : public BackdropScene {
    void DrawBackdrop(uint8_t* yuv) override {
        Paint(yuv, [](double x, double y) -> Rgb {
            const double horizon = 120;
            if (y < horizon) {
                // Back wall with shelves of boxes.
                Rgb wall = Mix({170, 165, 150}, {140, 135, 125}, y / horizon);
                // Shelves repeat every 36 lines; the first 3 lines of each are the board.
                const double shelf = std::fmod(y, 36);
                if (shelf < 3) return {90, 70, 50};
                if (y > 20 && x > 40 && x < 600) {
                    // Numbers each box place by column and row. The wall has rows 0 to 3, so a
                    // factor of 7 keeps the numbers apart: x = 100, y = 50 is column 3, row 1,
                    // number 22.
                    const int box = static_cast<int>(x / 28) * 7 + static_cast<int>(y / 36);
                    const double h = Hash01(box, 1, 5);
                    // Leaves a gap of 3 columns between boxes and puts a box's top 12 to 26 lines
                    // below the top of its board. The second hash makes the colour independent of
                    // the height.
                    if (std::fmod(x, 28) > 3 && shelf > 12 + 14 * h)
                        return Mix({180, 120, 60}, {90, 120, 170}, Hash01(box, 2, 5));
                }
                return wall;
            }
            // Floor tiles in perspective, fading to their average colour where they become
            // smaller than a few pixels (as a camera's optics would blur them).
            const double d = y - horizon + 8;
            const double depth = 60.0 / d;
            const double u = (x - 320) * depth / 20, v = depth * 20;
            // Left of the centre the sum can be negative, and an odd one leaves -1, which still
            // counts as true, so the chequered pattern carries on.
            const bool dark =
                (static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) % 2;
            const double tile = std::min(20 / depth, d * d / 1200);  // pixels per tile
            const Rgb light{200, 195, 185}, shade{120, 110, 100};
            const Rgb c = Mix(Mix(light, shade, 0.5), dark ? shade : light,
                              std::clamp((tile - 2) / 6, 0.0, 1.0));
            // Brightens the floor from 0.7 at the horizon to about 1 at the bottom line.
            return Scale(c, 0.7 + 0.3 * (y - horizon) / 152);
        });
        Canvas c(yuv);
        c.Rect(300, 0, 340, 6, ToYuv({60, 60, 60}));
    }
    void DrawMoving(Canvas& c, double t, double wallClock) override {
        // Ceiling fan: four blades around a hub.
        const double a = t * 2 * kPi / 1.7;
        for (int k = 0; k < 4; ++k) {
            const double b = a + k * kPi / 2;
            // The circle of the blade tips is 70 columns wide each way but only 9 lines high, as
            // if seen from nearly level with the fan.
            c.Line(320, 14, 320 + 70 * std::cos(b), 14 + 9 * std::sin(b), 6, ToYuv({70, 60, 50}));
        }
        c.Disc(320, 14, 8, 4, ToYuv({40, 40, 40}));
        // A cart moving along the aisle, growing as it comes closer.
        const double p = Bounce(t, 14);
        const double y = 130 + 120 * p, scale = 0.4 + 0.9 * p;
        const double x = 320 + (p - 0.5) * 160;
        c.Rect(x - 40 * scale, y - 40 * scale, x + 40 * scale, y, ToYuv({40, 90, 200}));
        c.Rect(x - 36 * scale, y - 36 * scale, x + 36 * scale, y - 26 * scale,
               ToYuv({230, 230, 230}));
        // Offsets and radii carry the same scale as the body, so the wheels stay in place as the
        // cart grows.
        c.Disc(x - 28 * scale, y + 3 * scale, 7 * scale, 4 * scale, kBlack);
        c.Disc(x + 28 * scale, y + 3 * scale, 7 * scale, 4 * scale, kBlack);

        char date[16], time[16];
        FormatClock(wallClock, date, time, true);
        c.Text(12, 28, "CAM 3 HALL", 2, 1, kWhite);
        c.Text(12, 8, date, 2, 1, kWhite);
        c.Text(140, 8, time, 2, 1, kWhite);
    }
};

// Camera 4: a test card: colour bars, a sweep line, a level meter and an analogue clock
// driven by the wall clock.
class TestCardScene : public BackdropScene {
    void DrawBackdrop(uint8_t* yuv) override {
        Paint(yuv, [](double x, double y) -> Rgb {
            static const Rgb bars[] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235},
                                       {16, 235, 16},   {235, 16, 235}, {235, 16, 16},
                                       {16, 16, 235}};
            // Seven equal bars; min keeps the index inside the table should the division round up
            // at the right edge.
            if (y < 150) return bars[std::min(static_cast<int>(x / (kWidth / 7.0)), 6)];
            if (y < 170) {
                // Every 40 columns the grey rises by a fifteenth of the range: x = 100 is step 2,
                // a level of 45.2, and step 15 reaches 235.
                const double g = std::floor(x / 40) / 15;  // grey steps
                return {16 + 219 * g, 16 + 219 * g, 16 + 219 * g};
            }
            return {30, 30, 36};
        });
        Canvas c(yuv);
        // The larger disc shows only as a rim around the face drawn over it.
        c.Disc(540, 220, 44, 22, ToYuv({230, 230, 225}));
        c.Disc(540, 220, 40, 20, ToYuv({250, 250, 245}));
        for (int h = 0; h < 12; ++h) {
            // Sine for x and minus cosine for y put zero at the top and run clockwise: h = 3 lands
            // to the right of the centre. Vertical lengths are half the horizontal ones, like the
            // face.
            const double a = h * kPi / 6;
            c.Line(540 + 34 * std::sin(a), 220 - 17 * std::cos(a), 540 + 39 * std::sin(a),
                   220 - 19.5 * std::cos(a), 2, kBlack);
        }
    }
    void DrawMoving(Canvas& c, double t, double wallClock) override {
        // A soft line sweeping over the bars.
        const double sx = Bounce(t, 10) * kWidth;
        c.Rect(sx - 3, 0, sx + 3, 150, ToYuv({255, 255, 255}), 0.7);
        // Level meter: segments lit by a beat.
        const double level = 0.5 + 0.45 * std::sin(t * 2 * kPi / 2.5) * std::sin(t * 2 * kPi / 0.9);
        for (int s = 0; s < 20; ++s) {
            // level stays between 0.05 and 0.95, so from one to nineteen segments are lit; 0.5
            // lights ten.
            const bool lit = s < level * 20;
            const Rgb on = s < 13   ? Rgb{40, 220, 60}
                           : s < 17 ? Rgb{240, 220, 40}
                                    : Rgb{240, 50, 40};
            // Unlit segments keep a fifth of their colour, so the whole scale stays visible.
            c.Rect(24 + 18 * s, 236, 38 + 18 * s, 256, ToYuv(lit ? on : Scale(on, 0.2)));
        }
        // Analogue clock hands.
        const double secs = std::fmod(wallClock, 86400.0);
        // Angle, length and width of each hand. At 10:00 secs is 36000, five sixths of a turn for
        // the hour hand, which is the tenth mark. The fraction of a second is kept, so the hands
        // glide.
        const double hands[3][3] = {{secs / 43200 * 2 * kPi, 20, 4},  // hour
                                    {secs / 3600 * 2 * kPi, 30, 3},   // minute
                                    {secs / 60 * 2 * kPi, 34, 1.5}};  // second
        // The width also selects the colour: only the second hand is thinner than 2, and it is
        // red. It comes last, over the other two.
        for (const auto& h : hands)
            c.Line(540, 220, 540 + h[1] * std::sin(h[0]), 220 - h[1] / 2 * std::cos(h[0]), h[2],
                   h[2] < 2 ? ToYuv({200, 20, 20}) : kBlack);
        c.Disc(540, 220, 4, 2, kBlack);

        char date[16], time[16];
        FormatClock(wallClock, date, time, true);
        c.Text(24, 182, "CAM 4 LAB", 2, 1, kWhite);
        c.Text(200, 182, date, 2, 2, kWhite);
        c.Text(200, 204, time, 3, 2, kAmber);
    }
};

}  // namespace

Yuv ToYuv(Rgb c) {
    // Full-range values, not yet rounded. The chroma weights add up to zero, so greys give 128 in
    // both. Pure blue reaches a Cb of 255.5, which Clamp8 brings back to 255 when it is stored.
    return {0.299 * c.r + 0.587 * c.g + 0.114 * c.b,
            128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b,
            128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b};
}

// Blends c over the samples of a bounding box, luma first, then chroma. cover receives a sample's
// position in luma coordinates and returns its share from 0 to 1. The box has to include the soft
// edge, because nothing outside it is touched.
template <typename Coverage>
void Canvas::Shape(double x0, double y0, double x1, double y1, Yuv c, double alpha,
                   Coverage cover) {
    // Widened to whole samples and cut to the picture. A shape that lies wholly outside leaves an
    // empty range, so callers may draw past the edges.
    const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int ix1 = std::min(kWidth, static_cast<int>(std::ceil(x1)));
    const int iy1 = std::min(kHeight, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y < iy1; ++y)
        for (int x = ix0; x < ix1; ++x) {
            const double a = alpha * cover(x + 0.5, y + 0.5);
            if (a <= 0) continue;
            uint8_t& s = m_y[y * kWidth + x];
            // Moves the sample towards the colour by the share a: 100 towards 200 at 0.25 gives
            // 125.
            s = Clamp8(s + (c.y - s) * a);
        }
    // The end is rounded up so that a chroma sample only partly inside the box is considered too:
    // luma columns 5 to 7 give chroma columns 2 and 3.
    for (int y = iy0 / 2; y < (iy1 + 1) / 2; ++y)
        for (int x = ix0 / 2; x < (ix1 + 1) / 2; ++x) {
            const double a = alpha * cover(2 * x + 1.0, 2 * y + 1.0);
            if (a <= 0) continue;
            uint8_t& b = m_cb[y * kWidth / 2 + x];
            uint8_t& r = m_cr[y * kWidth / 2 + x];
            b = Clamp8(b + (c.cb - b) * a);
            r = Clamp8(r + (c.cr - r) * a);
        }
}

void Canvas::Fill(Yuv c) {
    std::memset(m_y, Clamp8(c.y), kWidth * kHeight);
    std::memset(m_cb, Clamp8(c.cb), kWidth * kHeight / 4);
    std::memset(m_cr, Clamp8(c.cr), kWidth * kHeight / 4);
}

void Canvas::Rect(double x0, double y0, double x1, double y1, Yuv c, double alpha) {
    Shape(x0, y0, x1, y1, c, alpha, [&](double x, double y) {
        // Distance to the nearer edge plus one half. An edge at 10 leaves the sample at 10.5 fully
        // covered; an edge at 10.5 leaves it half covered, so shapes can move by fractions without
        // jumping.
        const double cx = std::clamp(std::min(x - x0, x1 - x) + 0.5, 0.0, 1.0);
        const double cy = std::clamp(std::min(y - y0, y1 - y) + 0.5, 0.0, 1.0);
        return cx * cy;
    });
}

void Canvas::Disc(double cx, double cy, double rx, double ry, Yuv c, double alpha) {
    Shape(cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1, c, alpha, [&](double x, double y) {
        // Distance from the centre as a share of the radius, 1 on the outline. Both radii must be
        // above zero.
        const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
        // Scaling by the smaller radius makes the soft edge about one sample wide along the short
        // axis and wider along the long one.
        return std::clamp((1 - d) * std::min(rx, ry) + 0.5, 0.0, 1.0);
    });
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, Yuv c) {
    const double half = width / 2;
    Shape(std::min(x0, x1) - half - 1, std::min(y0, y1) - half - 1, std::max(x0, x1) + half + 1,
          std::max(y0, y1) + half + 1, c, 1, [&](double x, double y) {
              const double dx = x1 - x0, dy = y1 - y0;
              const double len2 = dx * dx + dy * dy;
              // How far along the line the nearest point lies, limited to its ends, which makes
              // the ends round. Equal end points would divide by zero; with t = 0 they give a dot.
              const double t =
                  len2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0) : 0;
              const double d = std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
              // With width 8, samples up to 3.5 from the line are full, and one at distance 4 is
              // half covered.
              return std::clamp(half - d + 0.5, 0.0, 1.0);
          });
}

void Canvas::Text(int x, int y, std::string_view text, int sx, int sy, Yuv c) {
    // Outline first, so neighbouring glyph pixels do not cover each other's bright parts.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < text.size(); ++i) {
            const Glyph* g = FindGlyph(text[i]);
            // The position comes from i, so a skipped character still takes up its width; this is
            // how spaces work.
            if (!g) continue;
            // Five columns of glyph and one of spacing, each sx wide.
            const int gx = x + static_cast<int>(i) * 6 * sx;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    // The shift brings column 0, the highest of the five bits, down to the lowest
                    // place.
                    if (!(g->rows[row] >> (4 - col) & 1)) continue;
                    const double px = gx + col * sx, py = y + row * sy;
                    if (pass == 0)
                        Rect(px - 1, py - 1, px + sx + 1, py + sy + 1, kBlack);
                    else
                        Rect(px, py, px + sx, py + sy, c);
                }
        }
}

std::unique_ptr<Scene> MakeScene(int channel) {
    // The two low bits choose, so channel 4 starts again with the gate and default is reached only
    // by 3.
    switch (channel & 3) {
        case 0:
            return std::make_unique<GateScene>();
        case 1:
            return std::make_unique<ShapesScene>();
        case 2:
            return std::make_unique<HallScene>();
        default:
            return std::make_unique<TestCardScene>();
    }
}

}  // namespace quorvan::demo
