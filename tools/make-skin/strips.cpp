// SPDX-License-Identifier: GPL-3.0-or-later
// Button strips and the program's icons.

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include "art.h"

namespace skinart {

namespace {

// Paints horizontal strips of five equal frames, four looks of a button and then a black and white
// mask, and square icons of a chosen size. ButtonStrip moves the painter to each frame in turn and
// lets DrawFrame paint it at the origin. Outline gives both the button's face and its mask, so the
// two keep the same shape. The icons come from DrawMark, which AppIcon calls directly and
// WindowIconStrip reuses through AppIcon.
QPainterPath Outline(const QRectF& rect, Shape shape) {
    QPainterPath path;
    switch (shape) {
        case Shape::Key:
            path.addRoundedRect(rect, 5, 5);
            break;
        case Shape::Round:
            path.addEllipse(rect);
            break;
        case Shape::Pill:
            // Half the height as radius turns both ends into half circles: the 47 x 21 mask
            // outline of a 48 x 22 frame gets 10.5.
            path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
            break;
    }
    return path;
}

void DrawFrame(QPainter& p, QSize size, Shape shape, State state, const Glyph& glyph, bool danger) {
    const QRectF outer(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
    // The face is one pixel smaller on each side than the outer shape, which leaves a ring of
    // outline colour around it. A 26 x 27 frame has a 23 x 24 face starting at 1.5.
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    // The whole frame starts as the outline colour, so that the mask's soft edge blends the
    // outline, not stray pixels, into the background.
    p.fillRect(QRect(QPoint(0, 0), size), kOutline);

    QColor top, bottom, rim, ink;
    switch (state) {
        case State::Normal:
            top = QColor(58, 65, 77), bottom = QColor(35, 39, 47), rim = QColor(255, 255, 255, 34);
            ink = kIcon;
            break;
        case State::Hovered:
            top = QColor(70, 79, 94), bottom = QColor(43, 49, 59), rim = QColor(120, 200, 255, 90);
            ink = QColor(150, 215, 255);
            break;
        case State::Pressed:
            // The gradient runs from dark to lighter here, the reverse of the other states, so the
            // key looks pushed in.
            top = QColor(22, 26, 32), bottom = QColor(36, 41, 50), rim = QColor(0, 0, 0, 70);
            ink = kAccent;
            break;
        case State::Disabled:
            top = QColor(37, 41, 48), bottom = QColor(31, 34, 40), rim = QColor(255, 255, 255, 10);
            ink = kIconDisabled;
            break;
    }
    if (danger && (state == State::Hovered || state == State::Pressed)) {
        // The close button warns before it is let go.
        top = state == State::Hovered ? QColor(214, 68, 68) : QColor(150, 36, 36);
        bottom = state == State::Hovered ? QColor(160, 40, 40) : QColor(190, 52, 52);
        rim = QColor(255, 255, 255, 50);
        ink = Qt::white;
    }
    QLinearGradient fill(inner.topLeft(), inner.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(Outline(inner, shape));
    // A thin light line along the top edge, the way lit hardware keys look.
    const double inset = shape == Shape::Key ? 4.5 : inner.width() * 0.3;
    // The inset keeps the line clear of the curved corners. A 22 x 22 round button has a 19 wide
    // face and an inset of 5.7, so the line runs from 7.2 to 14.8.
    p.setPen(QPen(rim, 1));
    p.drawLine(QPointF(inner.left() + inset, inner.top() + 0.5),
               QPointF(inner.right() - inset, inner.top() + 0.5));
    if (state == State::Pressed && shape == Shape::Key) {
        // The lit bar of a selected console key.
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(inner.left() + 6, inner.bottom() - 3, inner.width() - 12, 1.6),
                          0.8, 0.8);
    }
    QRectF cell = inner;
    // Room for the lit bar is kept in every state, not just when pressed, so the glyph moves only
    // by the half pixel added below.
    if (shape == Shape::Key) cell.adjust(0, 0, 0, -1.5);
    if (state == State::Pressed) cell.translate(0, 0.5);
    glyph(p, cell, ink, state);
}

}  // namespace

QImage ButtonStrip(QSize frame, Shape shape, const Glyph& glyph, bool danger, int scale) {
    QImage strip(frame.width() * 5 * scale, frame.height() * scale, QImage::Format_ARGB32);
    strip.fill(kOutline);
    QPainter p(&strip);
    // Drawn in the 1x frame's coordinates: at 2x the same shapes get twice the pixels.
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const State order[4] = {State::Normal, State::Pressed, State::Hovered, State::Disabled};
    for (int f = 0; f < 4; ++f) {
        p.save();
        p.translate(f * frame.width(), 0);
        p.setClipRect(QRect(QPoint(0, 0), frame));
        DrawFrame(p, frame, shape, order[f], glyph, danger);
        p.restore();
    }
    // The mask: black where the button is, white where the skin shows, grey on the edge.
    p.translate(4 * frame.width(), 0);
    p.fillRect(QRect(QPoint(0, 0), frame), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(Outline(QRectF(0.5, 0.5, frame.width() - 1.0, frame.height() - 1.0), shape));
    return strip;
}

namespace {

// The program's mark: a camera lens with a play triangle, on a dark tile.
void DrawMark(QPainter& p, double size, bool tile) {
    const QPointF c(size / 2, size / 2);
    if (tile) {
        QLinearGradient back(0, 0, 0, size);
        back.setColorAt(0, QColor(44, 52, 64));
        back.setColorAt(1, QColor(14, 17, 22));
        p.setPen(Qt::NoPen);
        p.setBrush(back);
        p.drawRoundedRect(QRectF(size * 0.03, size * 0.03, size * 0.94, size * 0.94), size * 0.2,
                          size * 0.2);
    }
    // Without a tile the lens takes nearly the whole image: at 16 the radius is 7.52, just inside
    // the edge at 8.
    const double r = size * (tile ? 0.34 : 0.47);
    QRadialGradient ring(c, r);
    ring.setColorAt(0.78, QColor(20, 110, 170));
    ring.setColorAt(0.9, kAccent);
    ring.setColorAt(1.0, QColor(20, 110, 170));
    p.setBrush(ring);
    p.drawEllipse(c, r, r);
    QRadialGradient glass(c - QPointF(r * 0.25, r * 0.3), r * 0.9);
    glass.setColorAt(0, QColor(38, 48, 62));
    glass.setColorAt(1, QColor(6, 8, 12));
    p.setBrush(glass);
    p.drawEllipse(c, r * 0.76, r * 0.76);
    QPainterPath play;
    const double t = r * (size <= 16 ? 0.5 : 0.42);
    // The uneven factors put the triangle's centre of mass, not its box, close to the lens centre:
    // (-0.6 - 0.6 + 1.05) / 3 is -0.05 of t.
    play.moveTo(c.x() - t * 0.6, c.y() - t);
    play.lineTo(c.x() + t * 1.05, c.y());
    play.lineTo(c.x() - t * 0.6, c.y() + t);
    play.closeSubpath();
    p.setBrush(QColor(240, 245, 250));
    p.drawPath(play);
}

}  // namespace

QImage AppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawMark(p, size, size > 16);
    return image;
}

QImage WindowIconStrip(int scale) {
    // 16 x 16 frames over the title bar: the mark, brighter when hovered, shifted when pressed.
    const int s = 16;
    QImage strip(s * 5 * scale, s * scale, QImage::Format_ARGB32);
    strip.fill(kOutline);
    QPainter p(&strip);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    for (int f = 0; f < 4; ++f) {
        // The mark drawn at the strip's pixels, placed in its 1x coordinates.
        QImage mark = AppIcon(s * scale);
        mark.setDevicePixelRatio(scale);
        if (f == 3)
            mark = mark.convertToFormat(QImage::Format_Grayscale8)
                       .convertToFormat(QImage::Format_ARGB32);
        p.save();
        p.translate(f * s, 0);
        p.fillRect(QRect(0, 0, s, s), kTitleTop);
        p.setOpacity(f == 3 ? 0.5 : 1.0);
        p.drawImage(f == 1 ? QPoint(0, 1) : QPoint(0, 0), mark);
        if (f == 2) {
            p.setOpacity(0.25);
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.drawImage(0, 0, mark);
        }
        p.restore();
    }
    p.translate(4 * s, 0);
    p.fillRect(QRect(0, 0, s, s), Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(0, 0, s, s));
    return strip;
}

}  // namespace skinart
