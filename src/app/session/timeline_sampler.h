// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Samples an open recording's block times on a thread of its own, over a source of its own,
// so that neither playback nor the window waits for a disk's thousands of probes. The map
// comes back to the GUI thread as a queued call; one for a run that was stopped or replaced
// meanwhile, or for a receiver gone, is dropped.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "media/timeline.h"

namespace quorvan {

class TimelineSampler {
  public:
    // Called on the GUI thread with a complete map.
    using Done = std::function<void(Timeline)>;

    TimelineSampler() = default;
    ~TimelineSampler();
    TimelineSampler(const TimelineSampler&) = delete;
    TimelineSampler& operator=(const TimelineSampler&) = delete;

    // Stops a run still going, then samples path (a file, or with isDrive a drive or disk
    // image) in the block layout of videoFormat. A recording that cannot be opened gives
    // no map.
    void Start(const std::string& path, bool isDrive, int videoFormat, QObject* receiver,
               Done done);
    // Asks the run to end and waits for its thread; its map, if already queued, is dropped.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

  private:
    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_stop;
};

}  // namespace quorvan
