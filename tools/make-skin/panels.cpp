// SPDX-License-Identifier: GPL-3.0-or-later
// The window's skin, the sliders and the status bar's sprite.

#include <QLinearGradient>
#include <QPainterPath>

#include "art.h"

namespace skinart {

namespace {
QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// The window's left and right edges are the strip of rows from half the height down a tenth
// of it, stretched: the skin is tall enough that the strip lies above the control panel, so
// the edges run on unbroken beside the video.
constexpr int kSkinWidth = 58, kSkinHeight = 200;
constexpr int kTitleRows = 27;               // the video starts below the title bar
constexpr int kPanelRow = kSkinHeight - 74;  // ... and ends above the control panel
static_assert(kPanelRow >= kSkinHeight / 2 + kSkinHeight / 10);
}  // namespace

QColor SkinRowColour(int row) {
    if (row < kTitleRows - 1) return Mix(kTitleTop, kTitleBottom, row / double(kTitleRows - 2));
    if (row < kPanelRow) return kFrame;
    if (row == kPanelRow) return kOutline;
    if (row == kPanelRow + 1) return QColor(44, 50, 60);
    return Mix(QColor(31, 35, 42), QColor(19, 22, 27),
               (row - kPanelRow - 2) / double(kSkinHeight - kPanelRow - 2));
}

QImage SkinBackground() {
    QImage skin(kSkinWidth, kSkinHeight, QImage::Format_ARGB32);
    for (int y = 0; y < kSkinHeight; ++y)
        for (int x = 0; x < kSkinWidth; ++x) skin.setPixelColor(x, y, SkinRowColour(y));
    QPainter p(&skin);
    // Outside the rounded frame the window region cuts the skin away; where a platform keeps
    // it, it shows as the frame's own dark line.
    QPainterPath outside;
    outside.addRect(QRectF(0, 0, kSkinWidth, kSkinHeight));
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, kSkinWidth + 1, kSkinHeight + 1), 6, 6);
    p.fillPath(outside.subtracted(frame), kOutline);
    // The right column and bottom row of the window are the dialog's own dark fill, so the
    // frame is drawn as if the skin were one pixel wider and taller.
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.setBrush(Qt::NoBrush);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawRoundedRect(QRectF(1.5, 1.5, kSkinWidth - 2.0, kSkinHeight - 2.0), 5, 5);
    p.setPen(QPen(kOutline, 1));
    p.drawRoundedRect(QRectF(0.5, 0.5, kSkinWidth, kSkinHeight), 6, 6);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Separator between the title bar and the video.
    p.setPen(kOutline);
    p.drawLine(2, kTitleRows - 1, kSkinWidth - 1, kTitleRows - 1);
    p.setPen(QColor(63, 181, 255, 70));
    p.drawLine(2, kTitleRows - 2, kSkinWidth - 1, kTitleRows - 2);
    // Corner grip, in the 16 x 16 square the window resizes from.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) {
            const int x = 53 - 4 * j, y = kSkinHeight - 5 - 4 * (i - j);
            p.fillRect(x, y, 2, 2, QColor(90, 100, 114));
            p.fillRect(x + 1, y + 1, 1, 1, QColor(10, 12, 15));
        }
    return skin;
}

namespace {

// The position bar's track: a groove across the panel rows the bar sits on.
constexpr int kPositionFirstRow = kSkinHeight - 51;

QImage PositionTrack(bool filled) {
    QImage image(16, 10, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QColor c = SkinRowColour(kPositionFirstRow + y);
        if (y == 2) c = kOutline;
        if (y >= 3 && y <= 6)
            c = filled ? Mix(QColor(110, 205, 255), QColor(30, 120, 190), (y - 3) / 3.0)
                       : QColor(14, 16, 20);
        if (y == 7) c = QColor(52, 58, 68);
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, c);
    }
    return image;
}

QImage PositionThumb(bool pressed, int scale = 1) {
    QImage image(14 * scale, 10 * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(0, 0, 0, 10);
    body.setColorAt(0, pressed ? QColor(170, 225, 255) : QColor(236, 240, 245));
    body.setColorAt(1, pressed ? QColor(50, 150, 220) : QColor(150, 160, 174));
    p.setPen(QPen(kOutline, 1));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(0.5, 0.5, 13, 9), 4.5, 4.5);
    p.setPen(QPen(pressed ? QColor(20, 70, 110) : QColor(90, 100, 114), 1));
    p.drawLine(QPointF(7, 3), QPointF(7, 7));
    return image;
}

// The volume slider: rising bars on the colour key, drawn without smoothing so the key
// leaves no fringe.
QImage VolumeTrack(bool filled) {
    QImage image(62, 13, QImage::Format_ARGB32);
    image.fill(kKey);
    QPainter p(&image);
    const int bars = 11;
    for (int i = 0; i < bars; ++i) {
        const int x = 5 + i * 5;
        const int h = 3 + (i * 9) / (bars - 1);
        const QRect bar(x, 12 - h, 3, h);
        p.fillRect(bar, kOutline);
        const QRect inside = bar.adjusted(0, 1, 0, 0);
        if (filled)
            p.fillRect(inside,
                       Mix(QColor(40, 140, 210), QColor(120, 210, 255), i / double(bars - 1)));
        else
            p.fillRect(inside, QColor(58, 65, 77));
    }
    return image;
}

QImage VolumeThumb(bool pressed) {
    QImage image(10, 11, QImage::Format_ARGB32);
    image.fill(kKey);
    QPainter p(&image);
    const QColor edge = kOutline;
    const QColor light = pressed ? QColor(160, 220, 255) : QColor(232, 236, 242);
    const QColor dark = pressed ? QColor(45, 140, 210) : QColor(150, 160, 174);
    p.fillRect(QRect(1, 0, 8, 11), edge);
    p.fillRect(QRect(0, 1, 10, 9), edge);
    for (int y = 1; y < 10; ++y) p.fillRect(QRect(1, y, 8, 1), Mix(light, dark, (y - 1) / 8.0));
    p.fillRect(QRect(4, 3, 2, 5), pressed ? QColor(20, 70, 110) : QColor(100, 110, 124));
    return image;
}

}  // namespace

void Sliders(std::map<int, QImage>& out) {
    out[271] = PositionTrack(false);
    out[272] = PositionTrack(true);
    out[273] = PositionThumb(false);
    out[274] = PositionThumb(true);
    out[275] = VolumeTrack(false);
    out[276] = VolumeTrack(true);
    out[277] = VolumeThumb(false);
    out[278] = VolumeThumb(true);
}

void SlidersAtTwoTimes(std::map<int, QImage>& out) {
    out[273] = PositionThumb(false, 2);
    out[274] = PositionThumb(true, 2);
}

namespace {

void PlayIcon(QPainter& p, int row, int kind) {
    const QPointF c(8, row * 16 + 8);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    QPainterPath path;
    switch (kind) {
        case 0:  // no state
            p.setPen(QPen(kAccentDark, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c, 4, 4);
            return;
        case 1:  // forwards
            path.moveTo(c.x() - 3.5, c.y() - 5.5);
            path.lineTo(c.x() + 5, c.y());
            path.lineTo(c.x() - 3.5, c.y() + 5.5);
            break;
        case 2:  // backwards
            path.moveTo(c.x() + 3.5, c.y() - 5.5);
            path.lineTo(c.x() - 5, c.y());
            path.lineTo(c.x() + 3.5, c.y() + 5.5);
            break;
        case 3:  // paused
            path.addRect(QRectF(c.x() - 4.5, c.y() - 5, 3, 10));
            path.addRect(QRectF(c.x() + 1.5, c.y() - 5, 3, 10));
            break;
        case 4:  // stopped
            path.addRect(QRectF(c.x() - 4.5, c.y() - 4.5, 9, 9));
            break;
        case 5:  // seeking
            p.setPen(QPen(kAccent, 1.8));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(c + QPointF(-1, -1), 3.8, 3.8);
            p.drawLine(c + QPointF(2, 2), c + QPointF(5.5, 5.5));
            return;
    }
    path.closeSubpath();
    p.drawPath(path);
}

void Monitor(QPainter& p, QPointF at, const QColor& colour) {
    p.setPen(QPen(colour, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(at.x(), at.y() + 2.5, 13, 8.5), 1, 1);
    p.drawLine(at + QPointF(4.5, 13.5), at + QPointF(8.5, 13.5));
}

void Recorder(QPainter& p, QPointF at, const QColor& colour) {
    p.setPen(QPen(colour, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(at.x(), at.y() + 4.5, 14, 7), 1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(at + QPointF(11, 8), 1.2, 1.2);
    p.drawRect(QRectF(at.x() + 2.5, at.y() + 7.5, 5, 1.2));
}

void Cloud(QPainter& p, QPointF c, const QColor& colour) {
    QPainterPath cloud;
    cloud.addEllipse(c + QPointF(-3.5, 1), 3.5, 3);
    cloud.addEllipse(c + QPointF(0.5, -1), 4, 4);
    cloud.addEllipse(c + QPointF(4, 1.5), 3, 2.5);
    cloud.addRect(QRectF(c.x() - 3.5, c.y() + 1, 7.5, 3));
    cloud.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(cloud.simplified());
}

// The connection strip of one network state, 102 x 16 at (16, 16 x state).
void ConnectionRow(QPainter& p, int state) {
    const double top = state * 16;
    const QPointF local(18, top + 1);
    const QPointF dvr(100, top + 1);
    const bool connected = state == 3;
    const bool relay = state >= 4;
    Monitor(p, local, state == 0 ? kAccentDark : kAccent);
    Recorder(p, dvr, connected ? kAccent : kAccentDark);
    // Seven steps between the two ends; lit steps show how far the session got.
    const int lit = state == 1 ? 2 : state == 2 ? 5 : connected ? 7 : relay ? 2 : 0;
    for (int i = 0; i < 7; ++i) {
        const double x = 38 + i * 8.5;
        const bool on = i < lit;
        if (relay && i >= 2 && i <= 4) continue;  // the relay server sits in the middle
        p.setPen(Qt::NoPen);
        p.setBrush(on ? kAccent : kAccentDark);
        if (connected)
            p.drawRect(QRectF(x - 4.25, top + 7.2, 8.5, 1.6));
        else
            p.drawEllipse(QPointF(x, top + 8), 1.6, 1.6);
    }
    if (relay) Cloud(p, QPointF(38 + 3 * 8.5, top + 8), state == 5 ? kAccent : kAccentDark);
    if (state == 0) {
        // Idle: the line is cut.
        p.setPen(QPen(kAccentDark, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(61, top + 4), QPointF(68, top + 12));
        p.drawLine(QPointF(68, top + 4), QPointF(61, top + 12));
    }
}

void Lamp(QPainter& p, QRectF box, bool on, const QString& label) {
    p.setPen(QPen(on ? kAccent : kAccentDark, 1));
    p.setBrush(on ? kAccent : Qt::black);
    p.drawRoundedRect(box, 2.5, 2.5);
    if (label.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(on ? Qt::black : kAccentDark);
        p.drawEllipse(box.center(), 2.2, 2.2);
        return;
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(on ? Qt::black : kAccentDark);
    p.drawText(box, Qt::AlignCenter, label);
}

}  // namespace

QImage StatusSprite(int scale) {
    QImage sprite(380 * scale, 96 * scale, QImage::Format_ARGB32);
    sprite.fill(Qt::black);
    QPainter p(&sprite);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Play-state icons, column 0: none, forwards, backwards, paused, stopped, seeking.
    for (int row = 0; row < 6; ++row) PlayIcon(p, row, row);
    for (int state = 0; state < 6; ++state) ConnectionRow(p, state);
    // Channel lamps 1-4 at 128 + 24 i and the link lamp at 356; off in row 0, on in row 1.
    for (int on = 0; on < 2; ++on) {
        for (int i = 0; i < 4; ++i)
            Lamp(p, QRectF(128 + 24 * i + 2.5, on * 16 + 1.5, 19, 13), on, QString::number(i + 1));
        Lamp(p, QRectF(356 + 2.5, on * 16 + 1.5, 16, 13), on, QString());
    }
    return sprite;
}

}  // namespace skinart
