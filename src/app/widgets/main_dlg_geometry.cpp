// SPDX-License-Identifier: GPL-3.0-or-later
// The window's geometry: the controls laid out by the placement table, the size for a video
// area, the corner that resizes, maximize by double-click, and staying on top.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "app/skin/skin_button.h"
#include "app/skin/skin_slider.h"
#include "app/skin/status_panel.h"
#include "app/skin/transparent_static.h"
#include "app/widgets/commands.h"
#include "app/widgets/main_layout.h"
#include "app/widgets/video_widget.h"
#include "main_dlg.h"

namespace quorvan {
namespace {

// Keeps the controls and the video in step with the window's size and mode. Relayout does the
// placing: it optionally sizes the window for a wanted video area, then walks the placement table
// and shows, moves or hides the widgets. A plain resize only marks a layout as pending, while
// dragging the corner lays out at once. In full screen the table is bypassed and LayOutFullScreen
// places the video alone.
constexpr int kTitleWidthEnd = 356;  // the title stops short of the AVI button

}  // namespace

// With setSize, w and h are the size of the video area, not of the window; without it they are
// ignored and the present window size is used. A size asked for in full screen is dropped.
void CMainDlg::Relayout(bool setSize, int w, int h) {
    if (m_fullScreen) {
        LayOutFullScreen();
        return;
    }
    int W = width(), H = height();
    if (setSize) {
        W = WindowSizeFor(w, h).width();
        H = WindowSizeFor(w, h).height();
        const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
        const QRect area = scr ? scr->geometry() : QRect(0, 0, W, H);
        const QRect fitted = FitWindowRect(w, h, area, scr ? scr->availableGeometry() : area);
        setGeometry(fitted);
        W = fitted.width();
        H = fitted.height();
    }
    // The same size as the video widget's rectangle but with its origin at zero: a 608 x 300
    // window gives 603 x 198.
    m_videoArea = QRect(0, 0, W - 5, H - 102);
    ApplyTopmost();
    m_video->setGeometry(VideoAreaOf(W, H));

    m_title->show();
    const int mode = Mode();
    for (const Placement& row : PlacementTable()) {
        // The title, the two bars and the volume slider are not taken from Button, so the tests
        // below replace its result for their ids. An id without a widget is skipped.
        QWidget* widget = Button(row.id);
        if (row.id == control::kTitle) widget = m_title;
        if (row.id == control::kStatusBar) widget = m_status;
        if (row.id == control::kPositionBar) widget = m_position;
        if (row.id == control::kVolume) widget = m_volume;
        if (!widget) continue;
        // Hidden explicitly, since the widget may still be showing from the other mode or from a
        // wider window.
        if (!IsShown(row, mode, W)) {
            widget->hide();
            continue;
        }
        if (row.id == control::kStatusBar) {
            widget->setGeometry(StatusBarRect(W, H));
        } else if (row.id == control::kPositionBar) {
            widget->setGeometry(PositionBarRect(W, H, widget->height()));
        } else if (row.id == control::kTitle) {
            // From x = 22 in the table the title gets 356 - 22 = 334 pixels, whatever the window's
            // width.
            widget->setGeometry(row.x, row.y, kTitleWidthEnd - row.x, 20);
        } else {
            // Moved only, so these widgets keep their own size.
            widget->move(PlaceOf(row, W, H));
        }
        widget->show();
    }
    update();
    // Only a size asked for becomes the standard one; dragging the corner does not change it.
    if (setSize) m_standardRect = geometry();
    m_laidOut = true;
}

// Runs on each windowed Relayout, also for every step of a corner drag. m_topmost holds the state
// last applied, so the window is hidden and shown again only when the setting has really changed.
void CMainDlg::ApplyTopmost() {
    const bool on = m_settings.alwaysOnTop != 0;
    if (on == m_topmost) return;
    m_topmost = on;
    // Changing a flag hides the window; show it again where it was.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) show();
}

void CMainDlg::resizeEvent(QResizeEvent* event) {
    CSkinDialog::resizeEvent(event);
    if (m_fullScreen) LayOutFullScreen();  // at once: nothing else is on the screen
    // Resize events that come before the first Relayout leave no layout pending.
    if (m_laidOut) m_relayoutPending = true;
}

// The flags are kept by hand beside Qt's own state; ToggleFullScreen reads m_maximized to know
// which state to return to.
void CMainDlg::Maximize() {
    showMaximized();
    m_maximized = true;
    m_standardSize = false;
}

void CMainDlg::Restore() {
    showNormal();
    m_standardSize = true;
    m_maximized = false;
}

void CMainDlg::mousePressEvent(QMouseEvent* event) {
    if (m_fullScreen) return;  // the black around the picture neither moves nor sizes
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton && p.x() > width() - kCornerGrip &&
        p.y() > height() - kCornerGrip) {
        m_resizing = true;
        // The distance from the pointer to the corner is kept, so the window does not jump when
        // the drag starts: a press at x = 600 in a 608 wide window stores 8, and moving to 650
        // gives a width of 658.
        m_resizeOffset = QPoint(width() - p.x(), height() - p.y());
        return;
    }
    CSkinDialog::mousePressEvent(event);
}

void CMainDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_fullScreen) return;
    const QPoint p = event->position().toPoint();
    const bool inCorner = p.x() > width() - kCornerGrip && p.y() > height() - kCornerGrip;
    // During a drag the cursor stays even when the pointer leaves the corner, as it does when the
    // minimum size stops the window.
    if (inCorner || m_resizing)
        setCursor(Qt::SizeFDiagCursor);
    else
        unsetCursor();
    if (!m_resizing) return;
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    // Without a screen the empty rectangle yields the fixed minimum size.
    const QSize minimum = MinimumWindowSize(scr ? scr->availableGeometry() : QRect());
    const int W = std::max(minimum.width(), p.x() + m_resizeOffset.x());
    const int H = std::max(minimum.height(), p.y() + m_resizeOffset.y());
    resize(W, H);
    Relayout();
}

void CMainDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (m_resizing && event->button() == Qt::LeftButton) m_resizing = false;
    CSkinDialog::mouseReleaseEvent(event);
}

void CMainDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_fullScreen) return;
    const QScreen* scr = screen() ? screen() : QGuiApplication::primaryScreen();
    // Decided by the real width and not by m_maximized: a window already as wide as the screen is
    // restored, however it got that wide.
    if (scr && width() < scr->geometry().width())
        Maximize();
    else
        Restore();
}

}  // namespace quorvan
