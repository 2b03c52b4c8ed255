// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text drawn straight onto the parent's skin, with no background of its own.

#include <QColor>
#include <QWidget>

namespace quorvan {

class CTransparentStatic : public QWidget {
    Q_OBJECT
  public:
    explicit CTransparentStatic(QWidget* parent = nullptr);

    // Repaints at once, so a title that changes often never shows an old text.
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    void SetTextColour(const QColor& colour);
    QColor TextColour() const { return m_colour; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_text;
    QColor m_colour{255, 255, 255};
};

}  // namespace quorvan
