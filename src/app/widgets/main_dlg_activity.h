// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window keeps of "Поиск движения...": its dialog, the region drawn over the
// picture, the search running and the events of the last one.

#include <QPointer>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/dialogs/activity_dlg.h"
#include "app/session/activity_job.h"
#include "app/widgets/region_overlay.h"

class QTimer;

namespace quorvan {

struct ActivityPanel {
    QPointer<CActivityDlg> dialog;
    QPointer<CRegionOverlay> overlay;
    QTimer* poll = nullptr;
    std::unique_ptr<ActivityJob> job;
    // The last search's events in time order, and the one gone to last (-1: none).
    std::vector<ActivityHit> hits;
    int current = -1;
    // Where playback was when the jump to it was asked for: until the seek has been taken
    // the position still says so.
    uint64_t positionAtJump = 0;
};

// The search's threshold, in changed macroblocks, for a sensitivity of 1-10.
int ActivityThreshold(int sensitivity);

}  // namespace quorvan
