// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The widget that shows the video window: the window's picture is drawn on whatever thread
// presents (the engine's worker), and this widget paints it on the GUI thread when asked.
// Size, mouse and wheel events go to the video window (the wheel and a left drag zoom and
// pan the single view there).

#include <QWidget>

namespace quorvan {

class CVideoWnd;

class CVideoWidget : public QWidget {
    Q_OBJECT
  public:
    CVideoWidget(CVideoWnd& window, QWidget* parent);
    ~CVideoWidget() override;

    CVideoWnd& Window() { return m_wnd; }
    // Shows the pictures greyed and dimmed: they are no longer live.
    void SetStale(bool stale);
    bool IsStale() const { return m_stale; }
    // An open hand over a zoomed view, a closed one while it is dragged.
    void UpdateCursor();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    CVideoWnd& m_wnd;
    bool m_stale = false;
};

}  // namespace quorvan
