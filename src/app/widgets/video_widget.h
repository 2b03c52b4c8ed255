#pragma once
// The widget that shows the video window: the window's picture is drawn on whatever thread
// presents (the engine's worker), and this widget paints it on the GUI thread when asked.
// Size and mouse events go to the video window.

#include <QWidget>

namespace quorvan {

class CVideoWnd;

class CVideoWidget : public QWidget {
    Q_OBJECT
  public:
    CVideoWidget(CVideoWnd& window, QWidget* parent);
    ~CVideoWidget() override;

    CVideoWnd& Window() { return m_wnd; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    CVideoWnd& m_wnd;
};

}  // namespace quorvan
