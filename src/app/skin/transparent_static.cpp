// SPDX-License-Identifier: GPL-3.0-or-later
#include "transparent_static.h"

#include <QPainter>

namespace quorvan {

CTransparentStatic::CTransparentStatic(QWidget* parent) : QWidget(parent) {
    // Qt paints the parent under a child without a background, which is the saved image of
    // the parent that such a control needs elsewhere.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CTransparentStatic::SetText(const QString& text) {
    m_text = text;
    setAccessibleName(text);  // drawn, not a label's text: a screen reader reads the name
    repaint();
}

void CTransparentStatic::SetTextColour(const QColor& colour) {
    m_colour = colour;
    update();
}

void CTransparentStatic::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(m_colour);
    // A long path keeps its start and its file name.
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace quorvan
