// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/no_video_picture.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "present/labels.h"

namespace quorvan {

namespace {

const QColor kAmber(255, 184, 28);
const QColor kLight(236, 236, 236);
const QColor kGrey(140, 140, 140);

// A video camera seen from the side: body with a lens hood and a tape reel on top.
void DrawCamera(QPainter& p, QRectF body) {
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawRoundedRect(body, 2.5, 2.5);
    const qreal hoodX = body.right() + 1;
    const QPolygonF hood({QPointF(hoodX, body.top() + body.height() * 0.35),
                          QPointF(hoodX + body.height() * 0.55, body.top()),
                          QPointF(hoodX + body.height() * 0.55, body.bottom()),
                          QPointF(hoodX, body.bottom() - body.height() * 0.35)});
    p.drawPolygon(hood);
    const qreal reel = body.height() * 0.5;
    p.drawEllipse(QRectF(body.left() + 1, body.top() - reel - 1, reel, reel));
    p.drawEllipse(QRectF(body.left() + reel + 2, body.top() - reel - 1, reel, reel));
    // Lens and recording light cut into the body.
    p.setBrush(Qt::black);
    const qreal lens = body.height() * 0.45;
    p.drawEllipse(QRectF(body.center().x() - lens / 2, body.center().y() - lens / 2, lens, lens));
    p.setBrush(QColor(230, 40, 30));
    p.drawEllipse(QRectF(body.left() + 2.5, body.top() + 2.5, 3, 3));
}

// The largest bold pixel size at which `text` fits into `width`.
QFont FittingFont(const QString& text, int width, int largest, QFont::Weight weight) {
    QFont font(QStringLiteral("Arial"));
    font.setWeight(weight);
    for (int size = largest; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width) break;
    }
    return font;
}

}  // namespace

QImage MakeNoVideoPicture() {
    QImage picture(kNoVideoWidth, kNoVideoHeight, QImage::Format_RGB888);
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    DrawCamera(p, QRectF(7, 15, 20, 14));
    if (!TextAvailable()) {  // the camera alone without fonts
        p.end();
        return picture;
    }

    const QString first = QStringLiteral("Quorvan");
    const QString second = QStringLiteral("Pro");
    const int wordLeft = 43;
    const QFont word = FittingFont(first + second, kNoVideoWidth - wordLeft - 4, 22, QFont::Bold);
    const QFontMetrics wordMetrics(word);
    const int baseline = 30;
    p.setFont(word);
    p.setPen(kLight);
    p.drawText(QPoint(wordLeft, baseline), first);
    p.setPen(kAmber);
    p.drawText(QPoint(wordLeft + wordMetrics.horizontalAdvance(first), baseline), second);

    // A rule under the wordmark and the caption that says why the cell is empty.
    p.setPen(QPen(QColor(70, 70, 70), 1));
    p.drawLine(QPointF(7.5, 36.5), QPointF(kNoVideoWidth - 7.5, 36.5));
    QFont caption(QStringLiteral("Arial"));
    caption.setPixelSize(9);
    caption.setWeight(QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 2.0);
    p.setFont(caption);
    p.setPen(kGrey);
    p.drawText(QRect(0, 38, kNoVideoWidth, 13), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("NO VIDEO"));
    p.end();
    return picture;
}

}  // namespace quorvan
