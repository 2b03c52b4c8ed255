// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin_dialog.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "skin_image.h"

namespace quorvan {

// Draws a frameless dialog from one skin image and cuts the window to a rounded outline. A new
// image goes through SetBackgroundImage, which drops the composed picture; the next paintEvent
// builds it again from SkinPatches at the dialog's size, and later paints copy from it. The window
// mask is separate state: UpdateRegion derives it from the size and the corner ellipse, and it is
// renewed for a new skin, a new ellipse or a resize.
std::vector<SkinPatch> SkinPatches(QSize skin, QSize client) {
    const int w = skin.width(), h = skin.height();
    const int cw = client.width(), ch = client.height();
    const int hw = w / 2, hh = h / 2;
    const int right = cw - hw - 1, bottom = ch - hh - 1;
    // With a 58 x 200 skin on a 300 x 400 client, the top edge takes 5 columns of the skin (58 /
    // 10) and stretches them over 242 pixels (300 - 58).
    return {
        {{0, 0, hw, hh}, {0, 0, hw, hh}},
        {{hw, 0, hw, hh}, {right, 0, hw, hh}},
        {{0, hh, hw, hh}, {0, bottom, hw, hh}},
        {{hw, hh, hw, hh}, {right, bottom, hw, hh}},
        {{hw, 0, w / 10, hh}, {hw, 0, cw - w, hh}},
        {{hw, hh, w / 10, hh}, {hw, bottom, cw - w, hh}},
        {{0, hh, hw, h / 10}, {0, hh, hw, ch - h}},
        {{hw, hh, hw, h / 10}, {right, hh, hw, ch - h}},
    };
}

QRegion RoundedRegion(QSize size, QSize ellipse) {
    const QRect rect(QPoint(0, 0), size);
    const int rx = ellipse.width() / 2, ry = ellipse.height() / 2;
    if (rx <= 0 || ry <= 0 || size.isEmpty()) return QRegion(rect);
    // Row by row, so the edge is exact and the same on every platform.
    QRegion region;
    for (int y = 0; y < size.height(); ++y) {
        int inset = 0;
        const int fromEdge = y < ry                    ? ry - y
                             : y >= size.height() - ry ? y - (size.height() - ry) + 1
                                                       : 0;
        if (fromEdge > 0) {
            // Half a row is taken off to measure at the row's centre: for a 20 x 20 ellipse, row 0
            // has dy 0.95 and an inset of 7, row 9 has dy 0.05 and an inset of 0.
            const double dy = (fromEdge - 0.5) / ry;
            inset = int(rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy)) + 0.5);
        }
        region += QRect(inset, y, size.width() - 2 * inset, 1);
    }
    return region;
}

CSkinDialog::CSkinDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The background paints every pixel itself; Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CSkinDialog::SetBackground(int number) {
    QImage skin = LoadSkinImage(number);
    if (skin.isNull()) return false;
    SetBackgroundImage(skin);
    return true;
}

void CSkinDialog::SetBackgroundImage(const QImage& skin) {
    m_skin = skin;
    // paintEvent compares sizes only, so at an unchanged size the old skin would stay on screen if
    // this were kept.
    m_composed = QPixmap();
    UpdateRegion();
    update();
}

void CSkinDialog::SetCornerEllipse(int width, int height) {
    m_ellipse = QSize(std::max(0, width), std::max(0, height));
    UpdateRegion();
}

void CSkinDialog::paintEvent(QPaintEvent* event) {
    if (m_skin.isNull()) {
        QPainter(this).fillRect(rect(), palette().window());
        return;
    }
    // Composed off-screen and shown in one copy, so resizing does not flicker.
    if (m_composed.size() != size()) {
        QPixmap buffer(size());
        buffer.fill(Qt::black);
        {
            QPainter p(&buffer);
            // A client smaller than the skin gives edges of negative size, which count as empty
            // and are skipped.
            for (const SkinPatch& patch : SkinPatches(m_skin.size(), size()))
                if (!patch.target.isEmpty()) p.drawImage(patch.target, m_skin, patch.source);
        }
        m_composed = buffer;
    }
    QPainter painter(this);
    for (const QRect& area : event->region()) painter.drawPixmap(area, m_composed, area);
}

void CSkinDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    UpdateRegion();
}

void CSkinDialog::UpdateRegion() {
    // An ellipse set before there is a skin is only stored; the mask follows when the skin
    // arrives.
    if (m_skin.isNull()) return;
    update();
    setMask(RoundedRegion(size(), m_ellipse));
}

void CSkinDialog::mousePressEvent(QMouseEvent* event) {
    if (m_dragAnywhere && event->button() == Qt::LeftButton && windowHandle()) {
        // The window manager moves the window, as if its caption had been pressed.
        windowHandle()->startSystemMove();
    }
    QDialog::mousePressEvent(event);
}

}  // namespace quorvan
