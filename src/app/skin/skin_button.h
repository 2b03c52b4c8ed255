// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A push, toggle or radio button drawn from a horizontal strip of equal frames: 0 normal,
// 1 pressed (and checked), 2 hovered, 3 disabled, and in a five-frame strip a mask in frame
// 4 (white shows the background, black the frame; grey blends the two).

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <array>

namespace quorvan {

// A menu or tooltip text as spoken: "&&" kept as "&", other "&" marks dropped, and nothing
// from the tab on ("&Выход\tAlt+F4" reads "Выход").
QString PlainControlText(const QString& text);

class CSkinButton : public QAbstractButton {
    Q_OBJECT
  public:
    enum Kind { Push = 0, Toggle = 2, Radio = 4 };
    enum Frame { Normal = 0, Pressed = 1, Hovered = 2, Disabled = 3 };

    explicit CSkinButton(int controlId, Kind kind = Push, QWidget* parent = nullptr);

    // How a strip is drawn: with an edge, inset by some pixels, or with a fifth frame that
    // masks the other four (transparent where the mask is white).
    struct StripLook {
        bool drawEdge = false;
        int inset = 0;
        bool masked = false;
    };

    // Loads the strip ":/skin/<number>.png" and resizes the button to one frame; false (and
    // no change) when there is no such image. `unused` is kept for callers' symmetry.
    bool SetBitmap(int number, int unused = 0, bool drawEdge = false, int inset = 0,
                   bool masked = false);
    // The same, its look named: SetBitmap(number, {.masked = true}).
    bool SetBitmap(int number, const StripLook& look) {
        return SetBitmap(number, 0, look.drawEdge, look.inset, look.masked);
    }
    void SetStrip(const QImage& strip, bool drawEdge = false, int inset = 0, bool masked = false);
    // An empty text leaves the tooltip as it is. The tooltip, without its mnemonic marks and
    // its shortcut, is also the name a screen reader says for the button.
    void SetTooltipText(const QString& text);
    void SetTextColour(const QColor& colour);

    // Checked state as a check box or radio button keeps it; a push button stays unchecked.
    // Checking a radio button clears the other radio buttons of its group (same parent, same
    // group number) at once: a posted clear would also undo a check made after it was sent.
    void SetCheck(int value);
    int GetCheck() const { return isChecked() ? 1 : 0; }
    void SetRadioGroup(int group) { m_group = group; }

    int ControlId() const { return m_id; }
    // The number of the strip SetBitmap loaded last; 0 before.
    int BitmapNumber() const { return m_bitmap; }
    Kind GetKind() const { return m_kind; }
    QSize FrameSize() const { return m_frameSize; }
    bool IsMasked() const { return m_masked; }
    bool IsHovered() const { return m_hovered; }
    // The strip frame the current state draws.
    Frame CurrentFrame() const;

    QSize sizeHint() const override { return m_frameSize.isEmpty() ? QSize(24, 24) : m_frameSize; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void nextCheckState() override;

  private:
    void ClearCheck();

    int m_id;
    int m_bitmap = 0;
    Kind m_kind;
    int m_group = 0;
    std::array<QImage, 4> m_frames;
    QSize m_frameSize;
    bool m_masked = false;
    bool m_drawEdge = false;
    int m_inset = 0;
    bool m_hovered = false;
    QColor m_textColour;
};

}  // namespace quorvan
