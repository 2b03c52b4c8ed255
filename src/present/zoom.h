// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The digital zoom of the single view: how much of the picture the cell shows and where.
// Pure arithmetic over fractions of the picture, so that both drawing paths, the mouse and
// the tests share one rule. The view always lies inside the picture: the picture fills the
// cell at every zoom.

#include "present/scaler.h"

namespace quorvan {

constexpr double kMaxZoom = 8.0;
// One wheel notch (120 units) zooms by 2^(1/4): four notches double the size.
constexpr int kWheelNotch = 120;
constexpr double kNotchesPerDoubling = 4.0;

class ZoomView {
  public:
    double Factor() const { return m_factor; }
    bool IsZoomed() const { return m_factor > 1.0; }
    // The part of the picture the cell shows (the whole picture at 1x).
    SourceView View() const;
    // The fraction of the picture's width (height) under a fraction of the cell's.
    double PictureX(double cellX) const { return m_left + cellX / m_factor; }
    double PictureY(double cellY) const { return m_top + cellY / m_factor; }

    // To `factor` (brought into 1..8) about a point of the cell given as fractions of its
    // size: the picture point there stays there, unless the view would leave the picture
    // (zooming out near an edge), where it is moved back in. False when nothing changed.
    bool ZoomAbout(double cellX, double cellY, double factor);
    // By wheel units (120 a notch; negative zooms out) about a point of the cell.
    bool Wheel(double cellX, double cellY, int angleDelta);
    // Moves the picture by fractions of the cell's size, as far as the picture's edges let
    // it. False when nothing changed.
    bool Pan(double cellDx, double cellDy);
    void Reset() { *this = ZoomView{}; }

    // The top-left corner of the view, in fractions of the picture.
    double Left() const { return m_left; }
    double Top() const { return m_top; }
    // Where a pan drag started from.
    void SetOrigin(double left, double top);

  private:
    void Clamp();

    double m_factor = 1.0;
    double m_left = 0.0;
    double m_top = 0.0;
};

}  // namespace quorvan
