// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A frameless dialog drawn from a skin image: the image's quarters become the corners and
// thin strips of it are stretched along the edges; the window is clipped to a rounded
// rectangle and can be dragged by any point of its background.

#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <vector>

namespace quorvan {

struct SkinPatch {
    QRect source;  // in the skin image
    QRect target;  // in the client area
};

// The four corners, then the top, bottom, left and right edges, for a skin of `skin` size
// on a client area of `client` size. The centre is left to the child windows.
std::vector<SkinPatch> SkinPatches(QSize skin, QSize client);

// A rectangle of `size` whose corners are rounded by an ellipse of `ellipse` (a plain
// rectangle for 0 x 0).
QRegion RoundedRegion(QSize size, QSize ellipse);

class CSkinDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CSkinDialog(QWidget* parent = nullptr);

    // Loads ":/skin/<number>.png"; false (and no change) when there is no such image.
    bool SetBackground(int number);
    void SetBackgroundImage(const QImage& skin);
    void SetDragAnywhere(bool on) { m_dragAnywhere = on; }
    void SetCornerEllipse(int width, int height);

    const QImage& Background() const { return m_skin; }
    QSize CornerEllipse() const { return m_ellipse; }
    bool DragAnywhere() const { return m_dragAnywhere; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void UpdateRegion();

    QImage m_skin;
    // The skin composed at the dialog's size, made again only when either changes: a child
    // that repaints over the background (a status text) costs a copy of its area.
    QPixmap m_composed;
    QSize m_ellipse{0, 0};
    bool m_dragAnywhere = true;
};

}  // namespace quorvan
