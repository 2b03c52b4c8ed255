// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin_button.h"

#include <qdrawutil.h>

#include <QMouseEvent>
#include <QPainter>

#include "skin_image.h"

namespace quorvan {

// Draws push, toggle and radio buttons from a strip of frames laid side by side, one for each
// state. SetBitmap loads a strip and SetStrip cuts it and fixes the button's size; the mouse
// handlers keep the hover flag, and paintEvent draws the frame CurrentFrame picks, then the edge
// and text. Radio groups are kept by SetCheck among the parent's direct children rather than by
// Qt. Mouse tracking is on because hover has to be picked up from moves with no button held.
CSkinButton::CSkinButton(int controlId, Kind kind, QWidget* parent)
    : QAbstractButton(parent), m_id(controlId), m_kind(kind) {
    setCheckable(kind != Push);
    setAutoExclusive(false);  // radio groups are ours, below
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    m_textColour = palette().color(QPalette::ButtonText);
}

bool CSkinButton::SetBitmap(int number, int, bool drawEdge, int inset, bool masked) {
    // The screen's ratio as the button is given its art (QT_SCALE_FACTOR, a HiDPI screen).
    const QImage strip = LoadSkinImage(number, devicePixelRatioF());
    // A failed load returns before anything is changed, so the earlier art and size stay.
    if (strip.isNull()) return false;
    SetStrip(strip, drawEdge, inset, masked);
    m_bitmap = number;
    return true;
}

void CSkinButton::SetStrip(const QImage& strip, bool drawEdge, int inset, bool masked) {
    m_drawEdge = drawEdge;
    m_inset = std::max(0, inset);
    m_masked = masked;
    // Frames are cut in the strip's pixels; the button is as large as a frame at 1x.
    const qreal ratio = strip.devicePixelRatio() > 0 ? strip.devicePixelRatio() : 1.0;
    // A masked strip has a fifth column, the mask. One 400 pixels wide at a ratio of 2 has frames
    // of 80 pixels and gives a button 40 wide.
    const int frameWidth = strip.width() / (masked ? 5 : 4);
    m_frameSize = QSize(qRound(frameWidth / ratio), qRound(strip.height() / ratio));
    // The mask loop below reads and writes pixels as QRgb, which needs this 32-bit format.
    const QImage source = strip.convertToFormat(QImage::Format_ARGB32);
    const QImage mask =
        masked ? source.copy(4 * frameWidth, 0, frameWidth, strip.height()) : QImage();
    for (int f = 0; f < 4; ++f) {
        QImage frame = source.copy(f * frameWidth, 0, frameWidth, strip.height());
        if (masked) {
            for (int y = 0; y < frame.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
                const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
                // The mask's grey level, inverted, replaces the frame's own alpha: black gives
                // 255, opaque, white gives 0, clear, and a grey of 100 gives 155.
                for (int x = 0; x < frame.width(); ++x)
                    line[x] = (line[x] & 0xFFFFFF) | uint32_t(255 - qGray(m[x])) << 24;
            }
        }
        // Lets drawImage paint the frame at its 1x size while keeping the extra pixels on a dense
        // screen.
        frame.setDevicePixelRatio(ratio);
        m_frames[f] = frame;
    }
    // Keep the position and stacking; only the size follows the frame.
    setFixedSize(m_frameSize);
    update();
}

// Drops the part after a tab and the mnemonic marks: "&Save && Exit\tCtrl+S" becomes "Save &
// Exit". Without a tab indexOf gives -1, for which left returns the whole text. A lone & at the
// end is dropped.
QString PlainControlText(const QString& text) {
    const QString shown = text.left(text.indexOf(QLatin1Char('\t')));
    QString plain;
    plain.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('&')) {
            if (i + 1 < shown.size() && shown[i + 1] == QLatin1Char('&')) plain += shown[++i];
            continue;
        }
        plain += shown[i];
    }
    return plain.trimmed();
}

void CSkinButton::SetTooltipText(const QString& text) {
    if (text.isEmpty()) return;
    setToolTip(text);
    // Icon-only: without this the button has no name at all.
    setAccessibleName(PlainControlText(text));
}

void CSkinButton::SetTextColour(const QColor& colour) {
    m_textColour = colour;
    update();
}

// A push button stays unchecked whatever the value. Checking a radio button clears the others of
// its group under the same parent; passing 0 clears only this one, which can leave the group with
// none set.
void CSkinButton::SetCheck(int value) {
    const bool checked = value != 0 && m_kind != Push;
    setChecked(checked);
    if (checked && m_kind == Radio && parentWidget()) {
        for (CSkinButton* other :
             parentWidget()->findChildren<CSkinButton*>(Qt::FindDirectChildrenOnly)) {
            if (other == this || other->m_kind != Radio || other->m_group != m_group) continue;
            other->ClearCheck();
        }
    }
    update();
}

void CSkinButton::ClearCheck() {
    setChecked(false);
    update();
}

// Clicking a radio button that is already set keeps it set, and a push button has no state to
// change.
void CSkinButton::nextCheckState() {
    // A release over the button, or the space bar: a toggle flips, a radio button sets.
    if (m_kind == Toggle) SetCheck(!isChecked());
    if (m_kind == Radio) SetCheck(1);
}

// The order matters: a disabled button looks disabled even when checked, and a checked one keeps
// the pressed frame under the mouse instead of the hover frame.
CSkinButton::Frame CSkinButton::CurrentFrame() const {
    if (!isEnabled()) return Disabled;
    if (isDown() || isChecked()) return Pressed;
    return m_hovered ? Hovered : Normal;
}

void CSkinButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Frame frame = CurrentFrame();
    // Before a strip is set the frames are null, and just the edge and text are drawn.
    if (!m_frames[frame].isNull()) p.drawImage(0, 0, m_frames[frame]);

    QRect textRect = rect().adjusted(m_inset + 2, 0, -(m_inset + 2), 0);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    // The text is drawn twice for an embossed look, the second time one pixel up and to the left.
    // The return skips the focus frame and m_textColour.
    if (frame == Disabled) {
        if (m_drawEdge) qDrawWinPanel(&p, rect(), palette(), false);
        p.setPen(palette().color(QPalette::Highlight));
        p.drawText(textRect, flags, text());
        textRect.translate(-1, -1);
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(textRect, flags, text());
        return;
    }
    if (frame == Pressed) textRect.translate(1, 1);
    if (m_drawEdge) qDrawWinPanel(&p, rect(), palette(), frame == Pressed);
    if (hasFocus() && m_inset > 0) {
        // The extra -1 is there because drawRect with a 1-pixel pen covers one pixel more than the
        // rectangle's width and height.
        p.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(m_inset, m_inset, -m_inset - 1, -m_inset - 1));
    }
    p.setPen(m_textColour);
    p.drawText(textRect, flags, text());
}

void CSkinButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // Coming back in with the button still held must not set the hover flag.
    if (!isDown()) {
        m_hovered = true;
        update();
    }
}

void CSkinButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void CSkinButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    // A press clears the hover flag and no enter event follows while the mouse stays inside, so
    // the first move without the left button sets it again. Testing m_hovered saves a repaint on
    // every further move.
    if (!(event->buttons() & Qt::LeftButton) && !m_hovered && rect().contains(event->pos())) {
        m_hovered = true;
        update();
    }
}

void CSkinButton::mousePressEvent(QMouseEvent* event) {
    // The press shows the pressed frame; hovering starts again with the next move.
    if (event->button() == Qt::LeftButton) m_hovered = false;
    QAbstractButton::mousePressEvent(event);
}

}  // namespace quorvan
