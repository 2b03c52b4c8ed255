// SPDX-License-Identifier: GPL-3.0-or-later
#include "region_overlay.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>

#include "present/video_wnd.h"

namespace quorvan {
namespace {

// Lets the user drag a rectangle over the video and paints the one kept. The mouse handlers
// collect two corners in widget pixels, and the release turns them into picture pixels, stores
// them in m_region and calls m_drawn. Painting goes the other way through RegionRect, so the frame
// follows zoom and pan. SingleCamera decides whether there is anything to work on, and a timer
// asks it again and again so that layout changes are noticed.
constexpr int kLayoutPollMs = 150;
// A drag shorter than this either way is a click, not a rectangle.
constexpr int kMinDragPixels = 4;
const QColor kRegionColour(255, 210, 64);

}  // namespace

CRegionOverlay::CRegionOverlay(QWidget* video, CVideoWnd& window, QWidget* parent)
    : QWidget(parent), m_video(video), m_wnd(window) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::CrossCursor);
    m_video->installEventFilter(this);
    FollowVideo();
    FollowLayout();
    m_layoutTimer = startTimer(kLayoutPollMs);
}

// With one cell the page number serves as the camera's index.
int CRegionOverlay::SingleCamera() const {
    const LayoutChoice layout = m_wnd.GetLayout();
    return layout.cells == 1 && m_wnd.IsVisible(layout.page) ? layout.page : -1;
}

void CRegionOverlay::SetRegion(const ActivityArea& region) {
    // A region that covers the whole picture is stored as the default one, which draws no frame.
    m_region = region.Whole() ? ActivityArea{} : region;
    update();
}

QRect CRegionOverlay::RegionRect() const {
    const int camera = SingleCamera();
    if (camera < 0 || m_region.Whole()) return {};
    const int w = m_wnd.PictureWidth(camera), h = m_wnd.PictureHeight(camera);
    if (w <= 0 || h <= 0) return {};
    const CellRect cell = m_wnd.CellRectOf(camera);
    const SourceView view = m_wnd.IsZoomed() ? m_wnd.Zoom().View() : SourceView{};
    // Picture pixels to the cell's, through the part of the picture the cell shows.
    const auto x = [&](double px) {
        // The pixel becomes a fraction of the picture, then of the part shown, then a place in the
        // cell. With w 704, px 352, a view from 0.25 of width 0.5 and a cell 800 wide at 0: (0.5 -
        // 0.25) / 0.5 * 800 = 400.
        return cell.left + int(std::lround((px / w - view.left) / view.width * cell.Width()));
    };
    const auto y = [&](double py) {
        return cell.top + int(std::lround((py / h - view.top) / view.height * cell.Height()));
    };
    // QRect takes its second corner as inside the rectangle, hence the - 1 after mapping the far
    // edge.
    const QRect drawn(
        QPoint(x(m_region.x), y(m_region.y)),
        QPoint(x(m_region.x + m_region.width) - 1, y(m_region.y + m_region.height) - 1));
    // When zoomed, the region may reach past the cell or lie wholly outside it; the latter gives
    // an empty rectangle and nothing is painted.
    return drawn.intersected(QRect(cell.left, cell.top, cell.Width(), cell.Height()));
}

void CRegionOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r;
    if (m_dragging)
        r = QRect(m_from, m_to).normalized();
    else
        r = RegionRect();
    if (r.isEmpty()) return;
    // The picture outside the region dimmed, the region framed.
    const int camera = SingleCamera();
    // No dimming during a drag. Under the odd-even rule the region, covered by both rectangles, is
    // left out of the fill.
    if (camera >= 0 && !m_dragging) {
        const CellRect c = m_wnd.CellRectOf(camera);
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(QRect(c.left, c.top, c.Width(), c.Height()));
        outside.addRect(r);
        p.fillPath(outside, QColor(0, 0, 0, 110));
    }
    p.setPen(QPen(kRegionColour, 2, m_dragging ? Qt::DashLine : Qt::SolidLine));
    p.setBrush(Qt::NoBrush);
    // The pen is 2 pixels wide and centred on its line, so the inset keeps the frame within the
    // rectangle.
    p.drawRect(r.adjusted(1, 1, -1, -1));
}

void CRegionOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || SingleCamera() < 0) {
        event->ignore();
        return;
    }
    int px = 0, py = 0;
    const QPoint at = event->position().toPoint();
    // A press that hits no picture pixel starts no drag.
    if (!m_wnd.PicturePixelAt(at.x(), at.y(), &px, &py)) return;
    m_dragging = true;
    m_from = m_to = at;
    update();
}

void CRegionOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    const int camera = SingleCamera();
    // If the layout turns into a grid during a drag, the corner stays where it was.
    if (camera < 0) return;
    // Kept inside the cell.
    const CellRect c = m_wnd.CellRectOf(camera);
    const QPoint at = event->position().toPoint();
    // The cell's right and bottom are one past its last pixel.
    m_to = QPoint(std::clamp(at.x(), c.left, c.right - 1), std::clamp(at.y(), c.top, c.bottom - 1));
    update();
}

void CRegionOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton) return;
    // The release point gets the same clamping as a move.
    mouseMoveEvent(event);
    m_dragging = false;
    const QRect r = QRect(m_from, m_to).normalized();
    const int camera = SingleCamera();
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (camera >= 0 && r.width() >= kMinDragPixels && r.height() >= kMinDragPixels &&
        m_wnd.PicturePixelAt(r.left(), r.top(), &x0, &y0) &&
        m_wnd.PicturePixelAt(r.right(), r.bottom(), &x1, &y1)) {
        // Both corners belong to the region, hence the + 1: from 100 to 299 is a width of 200.
        m_region = ActivityArea{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        if (m_drawn) m_drawn(camera, m_region);
    }
    // After a click or a failed mapping m_region is unchanged, and this repaint brings the old
    // frame back.
    update();
}

void CRegionOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    // The layout's switch between the single view and the grid, as without the overlay.
    QCoreApplication::sendEvent(m_video, event);
}

void CRegionOverlay::wheelEvent(QWheelEvent* event) {
    QCoreApplication::sendEvent(m_video, event);
    // The wheel may have zoomed the picture; the frame need not wait for the timer.
    update();
}

void CRegionOverlay::FollowVideo() {
    setGeometry(m_video->geometry());
    raise();
}

void CRegionOverlay::FollowLayout() {
    const int camera = SingleCamera();
    // In a grid the mouse falls through to the widgets below.
    setAttribute(Qt::WA_TransparentForMouseEvents, camera < 0);
    // m_shownCamera starts at -2, which SingleCamera does not return for a grid, so the first call
    // counts as a change.
    if (camera != m_shownCamera) {
        m_shownCamera = camera;
        update();
    }
}

void CRegionOverlay::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_layoutTimer) return QWidget::timerEvent(event);
    FollowLayout();
    // A zoom or a pan moves the region with the picture.
    if (!m_region.Whole()) update();
}

bool CRegionOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_video && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        FollowVideo();
    // The event is only watched; the video widget still gets it.
    return QWidget::eventFilter(watched, event);
}

}  // namespace quorvan
