// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A horizontal slider drawn from a track image and a thumb image. It tells its owner of
// changes with WM_SLIDER_TRACK while the thumb is dragged and WM_SLIDER_DONE when the drag
// ends or a key moved it, each with the control id and the new position.

#include <QImage>
#include <QMargins>
#include <QWidget>
#include <cstdint>

namespace quorvan {

// Where the thumb's centre is for position p, and the position under pixel x, for a control
// of length L with a thumb of width T between margins m1 (left) and m2 (right).
struct SliderGeometry {
    int minimum = 0;
    int maximum = 100;
    int length = 0;
    int thumbWidth = 0;
    int marginLeft = 0;
    int marginRight = 0;

    int PixelOfPos(int p) const;
    int PosOfPixel(int x) const;
};

class CSkinSlider : public QWidget {
    Q_OBJECT
  public:
    explicit CSkinSlider(int controlId, QWidget* parent = nullptr);

    // Images by skin number; a track (or thumb) number of 0 removes those images. Key colours
    // are 0x00BBGGRR, or kKeyFromPixel for the image's colour at (keyX, keyY). False when a
    // named image is missing (nothing changes then).
    bool SetTrackBitmaps(int track, int filledTrack, bool transparent, uint32_t key, int keyX,
                         int keyY);
    bool SetThumbBitmaps(int thumb, int pressedThumb, bool transparent, uint32_t key, int keyX,
                         int keyY);
    // The same with images in hand; a null filled (pressed) image means none.
    void SetTrackImages(const QImage& track, const QImage& filledTrack, bool transparent,
                        uint32_t key, int keyX, int keyY);
    void SetThumbImages(const QImage& thumb, const QImage& pressedThumb, bool transparent,
                        uint32_t key, int keyX, int keyY);

    void SetRange(int minimum, int maximum, bool redraw = true);
    void SetPos(int value);
    // The thumb moved by the user other than by mouse or key (a screen reader's value): as a
    // key's move, told with WM_SLIDER_DONE.
    void MoveTo(int value);
    int GetPos() const { return m_pos; }
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    void SetPage(int page) { m_page = page; }
    void SetMargins(int left, int top, int right, int bottom);
    void SetShowFocus(bool on, bool redraw = true);
    void SetFillMode(bool on);
    void SetTooltipText(const QString& text);

    // Left, top, right and bottom; the bottom one is kept but a horizontal slider needs none.
    QMargins Margins() const { return {m_marginLeft, m_marginTop, m_marginRight, m_marginBottom}; }
    int ControlId() const { return m_id; }
    bool IsDragging() const { return m_dragging; }
    int GrabOffset() const { return m_grab; }
    SliderGeometry Geometry() const;
    int ThumbPixel() const { return Geometry().PixelOfPos(m_pos); }

  signals:
    void Notify(uint32_t message, int controlId, int position);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void DragTo(int x);
    // In the slider's coordinates, whatever the pixel ratio of the thumb's art.
    int ThumbWidth() const;

    int m_id;
    int m_min = 0, m_max = 100, m_pos = 0, m_page = 20;
    QImage m_track, m_filledTrack, m_thumb, m_pressedThumb;
    bool m_transparentTrack = false, m_transparentThumb = false;
    int m_marginLeft = 0, m_marginTop = 0, m_marginRight = 0, m_marginBottom = 0;
    bool m_fillMode = false;
    bool m_showFocus = true;
    bool m_dragging = false;
    int m_grab = 0;
};

}  // namespace quorvan
