// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The video window's mouse actions as the network session reads them for the DVR's remote
// mouse. The window writes them on the user-interface thread; the session reads the next
// one and consumes it once sent.

#include "platform/event.h"

namespace quorvan {

struct MouseAction {
    int state = 0;  // 0 none, 1 left down/left drag, 2 right drag, 3 left dbl, 4 right dbl
    int x = 0;
    int y = 0;
    int width = 0;  // client size at the event
    int height = 0;
    friend bool operator==(const MouseAction&, const MouseAction&) = default;
};

class MouseSource {
  public:
    virtual ~MouseSource() = default;
    // 1 when an action was recorded and not yet consumed; action gets the oldest of those
    // (a source may keep only the last one).
    virtual int ReadMouse(MouseAction& action) const = 0;
    // Consumes the action ReadMouse gave.
    virtual void ClearMousePending() = 0;
    // An event the source sets whenever it records an action, so that the session sleeps
    // until one comes; the session resets it before it reads. It lives as long as the
    // source. Null when the source has none: the session then looks every kMouseLookMs.
    virtual Event* RecordedEvent() { return nullptr; }
};

}  // namespace quorvan
