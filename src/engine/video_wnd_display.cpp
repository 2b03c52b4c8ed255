// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/video_wnd_display.h"

namespace quorvan {

bool VideoWndDisplay::Create(Notifier* parent, const DisplayRect& rect) {
    m_wnd.SetNotifier(parent);
    return m_wnd.Create(rect.right - rect.left, rect.bottom - rect.top) != 0;
}

int VideoWndDisplay::WndMouse::ReadMouse(MouseAction& action) const {
    // The oldest action still to send; with none, the last one, not pending.
    MouseState s;
    const bool waiting = m_wnd.NextMouseAction(&s);
    if (!waiting) s = m_wnd.GetMouseState();
    action = {s.state, s.x, s.y, s.width, s.height};
    return waiting ? 1 : 0;
}

DisplayLayout VideoWndDisplay::GetLayout() const {
    const LayoutChoice choice = m_wnd.GetLayout();
    return {choice.cells, choice.page};
}

}  // namespace quorvan
