// SPDX-License-Identifier: GPL-3.0-or-later
// The icons on the buttons: plain geometric shapes, sized to their cell, so that every
// button of a row reads at the same weight.

#include <QPainterPath>
#include <cmath>

#include "art.h"

namespace skinart {

namespace {
// The glyphs below place their shapes at fixed offsets from this point, in painter units with y
// growing downwards. The cell's size doesn't stretch them, so an icon comes out larger only if the
// painter itself is scaled.
QPointF Centre(const QRectF& cell) {
    return cell.center();
}

// Paints the area of the path with no outline, so its size is exactly that of its coordinates. The
// painter is left with no pen and a solid brush: code that strokes a closed shape or a path
// afterwards has to set its own pen and clear the brush.
void Fill(QPainter& p, const QPainterPath& path, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(path);
}

// Round caps reach half the pen width past each end point, so a stroked line is longer than its
// coordinates say: a line from -6 to 6 with width 2 covers -7 to 7.
QPen Stroke(const QColor& colour, double width) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The tip is the fixed point and the base lies `width` behind it: to the left for a triangle
// pointing right, to the right when `backwards`. The height is split evenly above and below the
// tip.
QPainterPath Triangle(QPointF tip, double width, double height, bool backwards) {
    QPainterPath path;
    const double dx = backwards ? width : -width;
    path.moveTo(tip);
    path.lineTo(tip.x() + dx, tip.y() - height / 2);
    path.lineTo(tip.x() + dx, tip.y() + height / 2);
    path.closeSubpath();
    return path;
}
}  // namespace

// Builds the row from left to right in one path, with x as the running left edge. For two forward
// triangles and a bar the total is 6.5 * 2 + 3 = 16, so they start at -8 from the centre, meet at
// -1.5 and end at 5, and the bar fills 5.8 to 8. Backwards mirrors this, with the bar from -8 to
// -5.8.
Glyph Triangles(int count, bool backwards, bool bar) {
    // The arguments are captured by copy because the glyph is run after this call has returned;
    // captured references would dangle.
    return [=](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        const double h = 11, w = count == 1 ? 9.5 : 6.5;
        // The 3.0 for the bar is its width of 2.2 plus a space of 0.8 to the nearest triangle; the
        // offsets used when it is added must keep to the same sum or the icon goes off centre.
        double total = w * count + (bar ? 3.0 : 0.0);
        // Optical centre: a lone play triangle sits a little right of the box centre.
        double left = c.x() - total / 2 + (count == 1 && !bar ? (backwards ? -0.5 : 0.5) : 0);
        QPainterPath path;
        double x = left;
        if (bar && backwards) {
            path.addRect(QRectF(x, c.y() - h / 2, 2.2, h));
            x += 3.0;
        }
        for (int i = 0; i < count; ++i) {
            // Either direction fills x to x + w; only the side holding the tip differs, which is
            // why the forward tip is passed as x + w.
            path.addPath(backwards ? Triangle(QPointF(x, c.y()), w, h, true)
                                   : Triangle(QPointF(x + w, c.y()), w, h, false));
            x += w;
        }
        if (bar && !backwards) path.addRect(QRectF(x + 0.8, c.y() - h / 2, 2.2, h));
        path.setFillRule(Qt::WindingFill);
        Fill(p, path, colour);
    };
}

Glyph PauseBars() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        QPainterPath path;
        path.addRoundedRect(QRectF(c.x() - 4.5, c.y() - 5.5, 3.4, 11), 0.8, 0.8);
        path.addRoundedRect(QRectF(c.x() + 1.1, c.y() - 5.5, 3.4, 11), 0.8, 0.8);
        Fill(p, path, colour);
    };
}

Glyph StopSquare() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        QPainterPath path;
        path.addRoundedRect(QRectF(c.x() - 5, c.y() - 5, 10, 10), 1.5, 1.5);
        Fill(p, path, colour);
    };
}

// Keeps its red whatever colour is passed in, except when disabled, where it takes the passed
// colour like the other icons. The pressed frame is a slightly lighter red.
Glyph RecordDot() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State state) {
        const QPointF c = Centre(cell);
        const QColor red = state == State::Disabled ? colour : kRed;
        QPainterPath path;
        path.addEllipse(c, 5.5, 5.5);
        Fill(p, path, state == State::Pressed ? red.lighter(115) : red);
    };
}

Glyph CameraGrid(int side) {
    return [=](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        const double size = 14, gap = side == 1 ? 0 : side <= 3 ? 1.6 : 1.2;
        // The tiles and the gaps between them add up to `size` across: for side 2, (14 - 1.6) / 2
        // = 6.2, and for side 4, (14 - 3.6) / 4 = 2.6. Heights and row steps are both multiplied
        // by 0.86, so the grid is 12.04 tall, and the extra 1 in y brings it from -6 to 6.04 about
        // the centre.
        const double tile = (size - gap * (side - 1)) / side;
        QPainterPath path;
        for (int row = 0; row < side; ++row)
            for (int col = 0; col < side; ++col)
                path.addRoundedRect(
                    QRectF(c.x() - size / 2 + col * (tile + gap),
                           c.y() - size / 2 + 1 + row * (tile + gap) * 0.86, tile, tile * 0.86),
                    0.8, 0.8);
        if (side == 1) {
            // One picture: an outlined screen reads better than a solid block.
            p.setPen(Stroke(colour, 1.6));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(c.x() - 6.5, c.y() - 5, 13, 10), 1.5, 1.5);
            // The outline's pen has to go before the inner block is drawn, or the block would grow
            // by half the pen width on each side.
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRect(QRectF(c.x() - 3.5, c.y() - 2, 7, 4));
            return;
        }
        Fill(p, path, colour);
    };
}

Glyph Speaker() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State state) {
        // The origin is moved left to make room for the waves: the cone then spans -7 to 0 from
        // the cell's centre and the outer wave reaches 9.
        const QPointF c = Centre(cell) + QPointF(-2.5, 0);
        QPainterPath body;
        body.moveTo(c.x() - 4.5, c.y() - 2.5);
        body.lineTo(c.x() - 1.5, c.y() - 2.5);
        body.lineTo(c.x() + 2.5, c.y() - 6);
        body.lineTo(c.x() + 2.5, c.y() + 6);
        body.lineTo(c.x() - 1.5, c.y() + 2.5);
        body.lineTo(c.x() - 4.5, c.y() + 2.5);
        body.closeSubpath();
        Fill(p, body, colour);
        p.setBrush(Qt::NoBrush);
        if (state == State::Pressed) {
            // Pressed is also the checked look: muted.
            p.setPen(Stroke(kRed, 1.7));
            p.drawLine(QPointF(c.x() + 5, c.y() - 3), QPointF(c.x() + 10, c.y() + 3));
            p.drawLine(QPointF(c.x() + 10, c.y() - 3), QPointF(c.x() + 5, c.y() + 3));
            return;
        }
        p.setPen(Stroke(colour, 1.5));
        // Qt takes arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // each wave runs from 50 degrees below the horizontal to 50 above it.
        p.drawArc(QRectF(c.x() - 1, c.y() - 4, 8, 8), -50 * 16, 100 * 16);
        p.drawArc(QRectF(c.x() - 2.5, c.y() - 7, 14, 14), -50 * 16, 100 * 16);
    };
}

Glyph Folder() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State state) {
        const QPointF c = Centre(cell);
        QPainterPath back;
        back.moveTo(c.x() - 8, c.y() + 6);
        back.lineTo(c.x() - 8, c.y() - 6);
        back.lineTo(c.x() - 3, c.y() - 6);
        back.lineTo(c.x() - 1.5, c.y() - 4);
        back.lineTo(c.x() + 7, c.y() - 4);
        back.lineTo(c.x() + 7, c.y() + 6);
        back.closeSubpath();
        // The darker back with its tab goes first, since the slanted front is painted over its
        // lower part and the difference in shade is what separates the two.
        Fill(p, back, colour.darker(135));
        QPainterPath front;
        front.moveTo(c.x() - 8, c.y() + 6);
        front.lineTo(c.x() - 5.5, c.y() - 1.5);
        front.lineTo(c.x() + 9.5, c.y() - 1.5);
        front.lineTo(c.x() + 7, c.y() + 6);
        front.closeSubpath();
        Fill(p, front, state == State::Disabled ? colour : colour);
    };
}

Glyph Camera() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell) + QPointF(0, 0.5);
        QPainterPath body;
        body.addRoundedRect(QRectF(c.x() - 9, c.y() - 5, 18, 12), 2.5, 2.5);
        body.addRoundedRect(QRectF(c.x() - 3.5, c.y() - 7.5, 7, 4), 1, 1);
        QPainterPath lens;
        lens.addEllipse(QPointF(c.x(), c.y() + 1), 4.2, 4.2);
        // The lens is cut out of the body, so what lies under the icon shows through as a ring
        // between radius 2.2 and 4.2. The pupil is added after the cut, because the subtraction
        // would remove it too.
        body = body.subtracted(lens);
        QPainterPath pupil;
        pupil.addEllipse(QPointF(c.x(), c.y() + 1), 2.2, 2.2);
        body.addPath(pupil);
        Fill(p, body, colour);
    };
}

Glyph Plug(bool connected) {
    return [=](QPainter& p, const QRectF& cell, const QColor& colour, State state) {
        const QPointF c = Centre(cell);
        // Two halves of a connector: joined and lit while connected (the press disconnects),
        // apart with a gap while not (the press connects).
        const double gap = connected ? 0 : 2.5;
        // The accent replaces the passed colour only while connected; a disabled button falls back
        // to the passed colour so that it doesn't look lit.
        const QColor ink = connected && state != State::Disabled ? kAccent : colour;
        QPainterPath plug;
        plug.addRoundedRect(QRectF(c.x() - 7 - gap, c.y() - 4.5, 6, 9), 1.5, 1.5);
        plug.addRect(QRectF(c.x() - 1.5 - gap, c.y() - 3, 2.5, 1.8));
        plug.addRect(QRectF(c.x() - 1.5 - gap, c.y() + 1.2, 2.5, 1.8));
        plug.addRect(QRectF(c.x() - 11.5 - gap, c.y() - 1, 5, 2));
        QPainterPath socket;
        // Each half moves outwards by `gap`. With 0 the prongs end at 1, exactly where the socket
        // begins; with 2.5 they end at -1.5 and the socket starts at 3.5, leaving 5 between them.
        socket.addRoundedRect(QRectF(c.x() + 1 + gap, c.y() - 4.5, 6, 9), 1.5, 1.5);
        socket.addRect(QRectF(c.x() + 6.5 + gap, c.y() - 1, 5, 2));
        // The prongs and cables overlap their housings by 0.5 so that no seam shows. Under the
        // default odd-even rule those overlaps would turn into holes; the winding rule fills them.
        plug.setFillRule(Qt::WindingFill);
        socket.setFillRule(Qt::WindingFill);
        Fill(p, plug, ink);
        Fill(p, socket, ink);
    };
}

Glyph Digit(int digit) {
    return [=](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        p.setPen(Stroke(colour, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 6.5, 14, 13), 2.5, 2.5);
        QFont font(QStringLiteral("Liberation Sans"));
        // A size in pixels keeps the digit in proportion to its frame, where a point size would
        // change with the resolution of the paint device.
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(c.x() - 7, c.y() - 6.5, 14, 13), Qt::AlignCenter, QString::number(digit));
    };
}

Glyph Cycle() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        p.setPen(Stroke(colour, 1.8));
        p.setBrush(Qt::NoBrush);
        // Starts at 30 degrees and sweeps 280 counterclockwise to 310, leaving an opening of 80
        // degrees on the right for the arrow head.
        p.drawArc(QRectF(c.x() - 5.5, c.y() - 5.5, 11, 11), 30 * 16, 280 * 16);
        QPainterPath head;
        // The arc's starting point at 30 degrees, nudged 0.5 to the right. The sine is subtracted
        // because arc angles run counterclockwise while y grows downwards. If the start angle
        // changes, this must change with it.
        const QPointF tip(c.x() + 5.5 * std::cos(M_PI / 6) + 0.5, c.y() - 5.5 * std::sin(M_PI / 6));
        head.moveTo(tip + QPointF(-4.5, -1.5));
        head.lineTo(tip + QPointF(1.5, -3.5));
        head.lineTo(tip + QPointF(0.5, 2.5));
        head.closeSubpath();
        Fill(p, head, colour);
    };
}

Glyph MenuLines() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        p.setPen(Stroke(colour, 2));
        for (int i = -1; i <= 1; ++i)
            p.drawLine(QPointF(c.x() - 6, c.y() + i * 4.5), QPointF(c.x() + 6, c.y() + i * 4.5));
    };
}

Glyph Chevron(bool up) {
    return [=](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        // The sign flips the drawing vertically: for down the ends lie at -3 and the middle at 3,
        // for up the other way round.
        const double s = up ? -1 : 1;
        p.setPen(Stroke(colour, 2.4));
        // drawPath fills an open path as if it were closed, so a brush left by earlier drawing
        // would turn the chevron into a solid triangle.
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(c.x() - 6, c.y() - s * 3);
        path.lineTo(c.x(), c.y() + s * 3);
        path.lineTo(c.x() + 6, c.y() - s * 3);
        p.drawPath(path);
    };
}

Glyph Check() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        p.setPen(Stroke(colour, 2.4));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(c.x() - 6, c.y());
        path.lineTo(c.x() - 2, c.y() + 4.5);
        path.lineTo(c.x() + 6.5, c.y() - 5);
        p.drawPath(path);
    };
}

Glyph MinimizeBar() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        p.setPen(Stroke(colour, 2));
        p.drawLine(QPointF(c.x() - 4.5, c.y() + 3), QPointF(c.x() + 4.5, c.y() + 3));
    };
}

Glyph CloseCross() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        p.setPen(Stroke(colour, 2));
        p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
        p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
    };
}

Glyph FilmStrip() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        QPainterPath film;
        film.addRoundedRect(QRectF(c.x() - 7, c.y() - 6, 14, 12), 1.5, 1.5);
        QPainterPath holes;
        // Four perforations on each edge, 3 apart and 1.6 tall: they start at -5, -2, 1 and 4 and
        // end at 5.6, just inside the film's edge at 6.
        for (int i = 0; i < 4; ++i) {
            holes.addRect(QRectF(c.x() - 6, c.y() - 5 + i * 3, 1.8, 1.6));
            holes.addRect(QRectF(c.x() + 4.2, c.y() - 5 + i * 3, 1.8, 1.6));
        }
        holes.addRect(QRectF(c.x() - 3, c.y() - 4.5, 6, 9));
        Fill(p, film.subtracted(holes), colour);
        // Drawn after the cut, inside the window that spans -3 to 3: the triangle runs from -1.6
        // to its tip at 2.2.
        Fill(p, Triangle(QPointF(c.x() + 2.2, c.y()), 3.8, 5, false), colour);
    };
}

Glyph Globe() {
    return [](QPainter& p, const QRectF& cell, const QColor& colour, State) {
        const QPointF c = Centre(cell);
        p.setPen(Stroke(colour, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 6.5, 6.5);
        p.drawEllipse(c, 2.8, 6.5);
        p.drawLine(c + QPointF(-6.5, 0), c + QPointF(6.5, 0));
    };
}

// The mark left of the text tells the two forms apart by shape as well as colour: a rounded square
// with red text while recording, a dot with text in the passed colour otherwise. Disabled drops
// the red from both.
Glyph AviLabel(bool recording) {
    return [=](QPainter& p, const QRectF& cell, const QColor& colour, State state) {
        const QPointF c = Centre(cell);
        const QColor red = state == State::Disabled ? colour : kRed;
        QPainterPath mark;
        if (recording)
            mark.addRoundedRect(QRectF(c.x() - 13, c.y() - 4, 8, 8), 1.2, 1.2);
        else
            mark.addEllipse(QPointF(c.x() - 9, c.y()), 4.2, 4.2);
        Fill(p, mark, red);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        font.setBold(true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        p.setFont(font);
        p.setPen(recording && state != State::Disabled ? red : colour);
        // The text starts at -3, about 2 to the right of either mark, and takes the cell's full
        // height so that vertical centring lines it up with the mark.
        p.drawText(QRectF(c.x() - 3, cell.top(), 18, cell.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("AVI"));
    };
}

}  // namespace skinart
