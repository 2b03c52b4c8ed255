// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Channel labels burnt into exported pictures: the viewer's own label text, font, colours
// and outlined drawing, blended into a planar 4:2:0 frame. Needs a running QGuiApplication
// (TextAvailable); the export refuses --labels without one.

#include <QImage>
#include <cstdint>

#include "frame/frame_model.h"
#include "present/labels.h"

namespace quorvan {

// The planes of a 4:2:0 frame of width x height (limited-range BT.601).
struct YuvPlanes {
    uint8_t* data[3];
    int pitch[3];
    int width;
    int height;
};

class ExportLabels {
  public:
    // The label look of the running viewer: Arial, height 16, weight 500, text
    // RGB(255,255,128) outlined in RGB(5,5,5).
    ExportLabels();
    // "KAH# <channel+1> " and the time, its top-left corner at (x, y), as the viewer draws
    // it at cell left + 4, top + 2. Parts outside the frame are left out.
    void Draw(const YuvPlanes& frame, int x, int y, int channel, const FrameTime& time);

  private:
    LabelStyle m_style;
    QImage m_text;  // the drawn label, premultiplied, with a one-pixel rim for the outline
    char m_label[kLabelTextCapacity];
};

}  // namespace quorvan
