// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/composite_capture.h"

#include <cstring>
#include <new>

#include "codec/colour_convert.h"

namespace quorvan {

void CompositeCapture::SetOn(bool on) {
    m_on = on;
    // A capture starts a round of its own: channels drawn into an earlier one must not
    // emit its old composite as the new file's first frame.
    m_drawn = 0;
    if (!on) return;
    if (!m_frame) m_frame.reset(new (std::nothrow) uint8_t[kCompositeFrameBytes]);
    if (m_frame) std::memset(m_frame.get(), 0, kCompositeFrameBytes);
}

bool CompositeCapture::FrameSize(int* width, int* height) const {
    if (!m_sink || !m_frame) return false;
    const int w = m_sink->FrameWidth();
    const int h = m_sink->FrameHeight();
    if (w <= 0 || h <= 0 || w > kMaxCompositeWidth || h > kMaxCompositeHeight) return false;
    // The OR has its lowest bit set when either side is odd.
    if ((w | h) & 1) return false;
    *width = w;
    *height = h;
    return true;
}

void CompositeCapture::EmitIfDrawn(int channel, const SurfaceSlot& picture) {
    if (!IsDrawn(channel)) return;
    int w = 0, h = 0;
    if (FrameSize(&w, &h) && picture.Exists() && picture.width() == w && picture.height() == h) {
        SurfaceToDib24(picture.format(), m_frame.get(), picture.bits(), picture.pitch(), w, h);
        m_sink->WriteVideo(m_frame.get(), 1);
        ++m_emitted;
    }
    // The round ends even when the checks above dropped the frame.
    m_drawn = 0;
}

bool CompositeCapture::EnsureSurface(SurfaceSlot& slot, int width, int height, int pixelFormat,
                                     bool black) {
    // A matching surface keeps its old pixels; black applies only to a newly created one.
    if (slot.Exists() && slot.width() == width && slot.height() == height &&
        slot.format() == pixelFormat)
        return true;
    if (!slot.Create(width, height, pixelFormat)) return false;
    if (black) slot.Fill(0);
    return true;
}

}  // namespace quorvan
