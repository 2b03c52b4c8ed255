// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The activity search's region, drawn with the mouse over the single view's picture: laid
// over the video widget while the search dialog is open, it takes a left drag in the cell
// as the rectangle and draws the rectangle kept, in the picture's own pixels, over the
// picture (zoomed or not). In a grid it takes no mouse and draws nothing; the wheel and a
// double-click still go to the video window.

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>

#include "app/settings.h"

namespace quorvan {

class CVideoWnd;

class CRegionOverlay : public QWidget {
    Q_OBJECT
  public:
    // Follows video (place, size) and maps through the window it shows.
    CRegionOverlay(QWidget* video, CVideoWnd& window, QWidget* parent);

    // The camera of the single view, or -1 in a grid.
    int SingleCamera() const;
    void SetRegion(const ActivityArea& region);
    const ActivityArea& Region() const { return m_region; }
    // Called with the camera and the rectangle when a drag has drawn one.
    void SetDrawn(std::function<void(int, ActivityArea)> drawn) { m_drawn = std::move(drawn); }
    // The region's rectangle in this widget's pixels; empty for the whole picture or in a
    // grid.
    QRect RegionRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    void FollowVideo();
    // Takes the mouse only over a single view.
    void FollowLayout();

    QWidget* m_video;
    CVideoWnd& m_wnd;
    ActivityArea m_region;
    std::function<void(int, ActivityArea)> m_drawn;
    bool m_dragging = false;
    QPoint m_from, m_to;
    int m_layoutTimer = 0;
    int m_shownCamera = -2;
};

}  // namespace quorvan
