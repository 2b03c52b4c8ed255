// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/zoom.h"

#include <algorithm>
#include <cmath>

namespace quorvan {

// Keeps the visible part of the picture as a zoom factor and a top-left corner in fractions of the
// picture. Wheel turns notches into a factor for ZoomAbout; there, in Pan and in SetOrigin a new
// corner goes through Clamp, while 1x resets it to zero.
SourceView ZoomView::View() const {
    return SourceView{m_left, m_top, 1.0 / m_factor, 1.0 / m_factor};
}

void ZoomView::Clamp() {
    const double room = 1.0 - 1.0 / m_factor;
    m_left = std::clamp(m_left, 0.0, room);
    m_top = std::clamp(m_top, 0.0, room);
}

bool ZoomView::ZoomAbout(double cellX, double cellY, double factor) {
    const double next = std::isfinite(factor) ? std::clamp(factor, 1.0, kMaxZoom) : 1.0;
    if (next == m_factor) return false;
    // Read before m_factor changes, because PictureX and PictureY divide by it.
    const double x = PictureX(cellX), y = PictureY(cellY);
    m_factor = next;
    if (next == 1.0) {
        m_left = m_top = 0.0;  // the whole picture, exactly as it was never zoomed
        return true;
    }
    // From 1x to 2x about cell 0.5, x is 0.5 and the left edge becomes 0.5 - 0.25 = 0.25.
    m_left = x - cellX / next;
    m_top = y - cellY / next;
    Clamp();
    return true;
}

bool ZoomView::Wheel(double cellX, double cellY, int angleDelta) {
    double factor = m_factor * std::exp2(angleDelta / (kWheelNotch * kNotchesPerDoubling));
    // Four notches out from 2x must land on 1x exactly, not a hair above it.
    if (std::fabs(factor - std::round(factor)) < 1e-9) factor = std::round(factor);
    return ZoomAbout(cellX, cellY, factor);
}

bool ZoomView::Pan(double cellDx, double cellDy) {
    const double left = m_left, top = m_top;
    m_left -= cellDx / m_factor;
    m_top -= cellDy / m_factor;
    Clamp();
    return m_left != left || m_top != top;
}

void ZoomView::SetOrigin(double left, double top) {
    m_left = left;
    m_top = top;
    Clamp();
}

}  // namespace quorvan
