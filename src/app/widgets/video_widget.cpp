// SPDX-License-Identifier: GPL-3.0-or-later
#include "video_widget.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>

#include "present/video_wnd.h"

namespace quorvan {

// Joins the video window to Qt: its picture is painted here, and size, mouse and wheel input go
// back to it in widget coordinates. A repaint request may come from another thread, so it is
// queued to the GUI thread, which takes the changed region and passes it to update(); painting
// itself happens in paintEvent. The press, release, move and wheel handlers end by refreshing the
// cursor, since each may change the pan or zoom state. m_wnd is held by reference and must outlive
// this widget, whose destructor still calls it.
CVideoWidget::CVideoWidget(CVideoWnd& window, QWidget* parent) : QWidget(parent), m_wnd(window) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // Called from the worker: only queue the repaint; a widget gone by then gets nothing.
    // Only what changed is repainted: a picture for one cell is that cell and its label.
    QPointer<CVideoWidget> self(this);
    m_wnd.SetRepaintRequest([self] {
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self) self->update(self->m_wnd.TakeChangedRegion());
            },
            Qt::QueuedConnection);
    });
}

CVideoWidget::~CVideoWidget() {
    // Ends further requests through this widget; a repaint already queued finds its QPointer null
    // and does nothing.
    m_wnd.SetRepaintRequest(nullptr);
}

void CVideoWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!m_wnd.IsWindow()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    if (!m_stale) {
        m_wnd.Paint(painter, event->region());
        return;
    }
    // The frozen picture in grey, dimmed, so that it is not taken for a live one.
    QImage shown(size(), QImage::Format_RGB32);
    {
        QPainter into(&shown);
        m_wnd.Paint(into, rect());
    }
    const QImage grey = shown.convertToFormat(QImage::Format_Grayscale8);
    // The black underneath is what dims the picture: at 0.55 opacity, white (255) comes out at
    // about 140. Without it the grey would blend with whatever the opaque widget's buffer held.
    painter.fillRect(event->rect(), Qt::black);
    painter.setOpacity(0.55);
    painter.drawImage(event->rect(), grey, event->rect());
}

void CVideoWidget::SetStale(bool stale) {
    if (stale == m_stale) return;
    m_stale = stale;
    // Repaints the whole widget, as the change affects every cell and not just those with a new
    // picture.
    update();
}

void CVideoWidget::resizeEvent(QResizeEvent*) {
    if (m_wnd.IsWindow()) m_wnd.OnSize(width(), height());
}

void CVideoWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) m_wnd.OnLeftButtonDown(p.x(), p.y());
    if (event->button() == Qt::RightButton) m_wnd.OnRightButtonDown(p.x(), p.y());
    UpdateCursor();
}

void CVideoWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) m_wnd.OnLeftButtonUp(p.x(), p.y());
    UpdateCursor();
}

void CVideoWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) m_wnd.OnLeftDoubleClick(p.x(), p.y());
    if (event->button() == Qt::RightButton) m_wnd.OnRightDoubleClick(p.x(), p.y());
    // The double-click belongs to the video (its layout), not to the window's maximize.
    event->accept();
}

void CVideoWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // A move event has no single button of its own, so the held buttons and modifiers are gathered
    // into one mask.
    int buttons = 0;
    if (event->buttons() & Qt::LeftButton) buttons |= kMouseLeftButton;
    if (event->buttons() & Qt::RightButton) buttons |= kMouseRightButton;
    if (event->buttons() & Qt::MiddleButton) buttons |= kMouseMiddleButton;
    if (event->modifiers() & Qt::ShiftModifier) buttons |= kMouseShift;
    if (event->modifiers() & Qt::ControlModifier) buttons |= kMouseControl;
    m_wnd.OnMouseMove(p.x(), p.y(), buttons);
    UpdateCursor();
}

void CVideoWidget::wheelEvent(QWheelEvent* event) {
    const QPoint p = event->position().toPoint();
    // angleDelta is in eighths of a degree, so a common wheel notch gives 120 or -120.
    m_wnd.OnWheel(p.x(), p.y(), event->angleDelta().y());
    UpdateCursor();
    event->accept();
}

void CVideoWidget::UpdateCursor() {
    // Panning is tested first, or a zoomed view being dragged would show the open hand.
    if (m_wnd.IsPanning())
        setCursor(Qt::ClosedHandCursor);
    else if (m_wnd.IsZoomed())
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

}  // namespace quorvan
