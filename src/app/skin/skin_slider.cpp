// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin_slider.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/notify.h"
#include "skin_image.h"
#include "skin_slider_accessible.h"

namespace quorvan {

// Draws a horizontal slider from skin images and turns mouse and keyboard input into integer
// positions. SliderGeometry converts between a position and the pixel of the thumb's centre, and
// dragging uses both directions. Input reaches SetPos, which clamps the value and repaints but
// sends no Notify. Its callers do that: DragTo sends WM_SLIDER_TRACK while the thumb moves, and a
// mouse release or MoveTo, used for the keys, sends WM_SLIDER_DONE.
int SliderGeometry::PixelOfPos(int p) const {
    // Taken in double because the difference of two ints can overflow, as with a range from
    // INT32_MIN to INT32_MAX.
    const double span = double(maximum) - minimum;
    const double travel = double(length) - marginRight - thumbWidth - marginLeft;
    const double share = span > 0 ? (double(p) - minimum) / span : double(p) - minimum;
    // An empty range scales by the raw offset; keep the pixel representable.
    return marginLeft + int(std::clamp(share * travel, -1e6, 1e6)) + thumbWidth / 2;
}

int SliderGeometry::PosOfPixel(int x) const {
    const double span = double(maximum) - minimum;
    const double travel = double(length) - marginRight - marginLeft - thumbWidth;
    // The thumb and margins fill the whole length, so there is nothing to divide by.
    if (travel == 0) return minimum;
    // The inverse of PixelOfPos: with range 0 to 100, length 200, a 20 pixel thumb and no margins,
    // the travel is 180, position 50 lies at pixel 90 + 10 = 100, and pixel 100 gives 90 / 180 *
    // 100 = 50.
    const double pos = minimum + (double(x) - thumbWidth / 2 - marginLeft) / travel * span;
    // Converting a double outside the int range is undefined, hence the clamp before the cast.
    return int(std::clamp(pos, double(INT32_MIN), double(INT32_MAX)));
}

namespace {
QImage Keyed(const QImage& image, bool transparent, uint32_t key, int keyX, int keyY) {
    if (image.isNull()) return {};
    return transparent ? WithColourKey(image, key, keyX, keyY)
                       : image.convertToFormat(QImage::Format_ARGB32);
}
}  // namespace

CSkinSlider::CSkinSlider(int controlId, QWidget* parent) : QWidget(parent), m_id(controlId) {
    setFocusPolicy(Qt::StrongFocus);
    InstallSkinSliderAccessibility();
}

bool CSkinSlider::SetTrackBitmaps(int track, int filledTrack, bool transparent, uint32_t key,
                                  int keyX, int keyY) {
    // Both images are loaded before either is stored, so a failure leaves the slider as it was.
    // Track number 0 removes the track, and the filled one with it.
    QImage image, filled;
    if (track != 0) {
        image = LoadSkinImage(track);
        if (image.isNull()) return false;
        if (filledTrack != 0) {
            filled = LoadSkinImage(filledTrack);
            if (filled.isNull()) return false;
        }
    }
    SetTrackImages(image, filled, transparent, key, keyX, keyY);
    return true;
}

bool CSkinSlider::SetThumbBitmaps(int thumb, int pressedThumb, bool transparent, uint32_t key,
                                  int keyX, int keyY) {
    QImage image, pressed;
    if (thumb != 0) {
        // A thumb is small round art: taken at the screen's ratio, like the buttons'.
        image = LoadSkinImage(thumb, devicePixelRatioF());
        if (image.isNull()) return false;
        if (pressedThumb != 0) {
            pressed = LoadSkinImage(pressedThumb, devicePixelRatioF());
            if (pressed.isNull()) return false;
        }
    }
    SetThumbImages(image, pressed, transparent, key, keyX, keyY);
    return true;
}

void CSkinSlider::SetTrackImages(const QImage& track, const QImage& filledTrack, bool transparent,
                                 uint32_t key, int keyX, int keyY) {
    m_transparentTrack = transparent;
    m_track = Keyed(track, transparent, key, keyX, keyY);
    m_filledTrack = m_track.isNull() ? QImage() : Keyed(filledTrack, transparent, key, keyX, keyY);
    // The slider takes the track's size; in fill mode its width stays the owner's.
    if (!m_track.isNull()) resize(m_fillMode ? width() : m_track.width(), m_track.height());
    update();
}

void CSkinSlider::SetThumbImages(const QImage& thumb, const QImage& pressedThumb, bool transparent,
                                 uint32_t key, int keyX, int keyY) {
    m_transparentThumb = transparent;
    m_thumb = Keyed(thumb, transparent, key, keyX, keyY);
    m_pressedThumb =
        m_thumb.isNull() ? QImage() : Keyed(pressedThumb, transparent, key, keyX, keyY);
    update();
}

void CSkinSlider::SetRange(int minimum, int maximum, bool redraw) {
    // The stored position is not touched; the next SetPos brings it within the new limits.
    m_min = minimum;
    m_max = maximum;
    if (redraw) update();
}

void CSkinSlider::SetPos(int value) {
    // Not std::clamp, which is undefined when the maximum is below the minimum; this order then
    // yields the minimum.
    const int pos = std::max(std::min(value, m_max), m_min);
    const bool moved = pos != m_pos;
    // The window sets the position on every tick of its fastest timer: what is drawn changes
    // only when the thumb moves by a pixel.
    const int before = ThumbPixel();
    m_pos = pos;
    if (ThumbPixel() != before) update();
    // Tested by value, not by pixel: with 10000 positions over 180 pixels, about 55 share one
    // pixel, and a screen reader still hears of each change.
    if (moved && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_pos);
        QAccessible::updateAccessibility(&event);
    }
}

void CSkinSlider::MoveTo(int value) {
    SetPos(value);
    // Sent even when clamping left the position where it was, and with the clamped value.
    emit Notify(WM_SLIDER_DONE, m_id, m_pos);
}

void CSkinSlider::SetMargins(int left, int top, int right, int bottom) {
    m_marginLeft = left;
    m_marginTop = top;
    m_marginRight = right;
    m_marginBottom = bottom;
    update();
}

void CSkinSlider::SetShowFocus(bool on, bool redraw) {
    m_showFocus = on;
    if (redraw) update();
}

void CSkinSlider::SetFillMode(bool on) {
    // The width is not changed here. Turn the mode on before setting the track images, or the
    // slider will already have taken the track's width.
    m_fillMode = on;
    update();
}

void CSkinSlider::SetTooltipText(const QString& text) {
    if (!text.isEmpty()) setToolTip(text);
}

int CSkinSlider::ThumbWidth() const {
    // Counted in logical pixels like the rest of the geometry: a 40 pixel image at ratio 2 is 20
    // wide.
    return m_thumb.isNull() ? 0 : qRound(m_thumb.deviceIndependentSize().width());
}

SliderGeometry CSkinSlider::Geometry() const {
    SliderGeometry g;
    g.minimum = m_min;
    g.maximum = m_max;
    g.length = m_fillMode || m_track.isNull() ? width() : m_track.width();
    g.thumbWidth = ThumbWidth();
    g.marginLeft = m_marginLeft;
    g.marginRight = m_marginRight;
    return g;
}

void CSkinSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An opaque track is drawn on the window colour; a keyed one shows the parent through.
    if (!m_transparentTrack && !m_track.isNull()) p.fillRect(rect(), palette().window());
    const int thumbPixel = ThumbPixel();
    if (!m_track.isNull()) {
        if (m_fillMode) {
            // Both parts are stretched to their side of the thumb; without a filled image the
            // plain track serves for both.
            const QImage& left = m_filledTrack.isNull() ? m_track : m_filledTrack;
            p.drawImage(QRect(0, 0, thumbPixel, height()), left);
            p.drawImage(QRect(thumbPixel, 0, width() - thumbPixel, height()), m_track);
        } else if (!m_filledTrack.isNull() && isEnabled()) {
            // The thumb's pixel can lie far outside the track when the range is empty, so the
            // split is kept within the image.
            const int split = std::clamp(thumbPixel, 0, m_track.width());
            p.drawImage(QPoint(0, 0), m_filledTrack, QRect(0, 0, split, m_filledTrack.height()));
            p.drawImage(QPoint(split, 0), m_track,
                        QRect(split, 0, m_track.width() - split, m_track.height()));
        } else {
            p.drawImage(0, 0, m_track);
        }
    }
    const QImage& thumb = m_dragging && !m_pressedThumb.isNull() ? m_pressedThumb : m_thumb;
    if (!thumb.isNull()) p.drawImage(thumbPixel - ThumbWidth() / 2, m_marginTop, thumb);
    if (m_showFocus && hasFocus() && isEnabled()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void CSkinSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    m_dragging = true;
    const int x = event->position().toPoint().x();
    // A press on the thumb keeps the grab point; elsewhere the centre jumps to the pointer.
    const int d = x - ThumbPixel();
    // With the thumb's centre at 100 and a width of 20, a press at 106 stores 6 and the thumb
    // stays put; a press at 150 stores 0 and the centre goes there.
    m_grab = std::abs(d) <= ThumbWidth() / 2 ? d : 0;
    DragTo(x);
    // DragTo may return without a repaint, yet the pressed thumb has to appear.
    update();
}

void CSkinSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging) DragTo(event->position().toPoint().x());
}

void CSkinSlider::DragTo(int x) {
    const SliderGeometry g = Geometry();
    const int low = g.marginLeft + g.thumbWidth / 2;
    const int high = g.length - g.marginRight - g.thumbWidth / 2;
    // The lower bound is applied last, so it wins when the thumb is wider than the room for it.
    const int c = std::max(low, std::min(x - m_grab, high));
    // Keeps a position finer than a pixel: in a range of 0 to 10000 with 180 pixels of travel,
    // 5010 is drawn at the same pixel as 5000, and a plain click on the thumb must not round it.
    if (c == g.PixelOfPos(m_pos)) return;
    SetPos(g.PosOfPixel(c));
    // In a short range, several pixels give one position, so the same value can be sent repeatedly
    // during a drag.
    emit Notify(WM_SLIDER_TRACK, m_id, m_pos);
}

void CSkinSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    update();
    emit Notify(WM_SLIDER_DONE, m_id, m_pos);
}

void CSkinSlider::keyPressEvent(QKeyEvent* event) {
    int pos = m_pos;
    switch (event->key()) {
        case Qt::Key_PageUp:
            pos -= m_page;
            break;
        case Qt::Key_PageDown:
            pos += m_page;
            break;
        case Qt::Key_End:
            pos = m_max;
            break;
        case Qt::Key_Home:
            pos = m_min;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            pos += 1;
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            pos -= 1;
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    // Steps past either end need no check above, since SetPos clamps them.
    MoveTo(pos);
}

void CSkinSlider::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The dotted focus frame is drawn in paintEvent, so a change of focus needs a repaint.
    update();
}

void CSkinSlider::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace quorvan
