// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The activity search over a recording or a DVR disk: every video unit of a time range, in
// the order it was recorded (a wrapped disk from its write point round), through the
// activity scanner.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "activity/activity_scan.h"

namespace quorvan {

struct ActivityRequest {
    std::string input;
    int videoFormat = 6;
    bool isDrive = false;
    ActivitySettings settings;
    int64_t fromSeconds = -1;  // field seconds; -1: open
    int64_t toSeconds = -1;    // not included
    // Workers: each takes stretches of the input from a block boundary on and picks up each
    // channel at its first picture; their findings are joined in recorded order, so the
    // result is the one thread's. 0: one per core.
    int threads = 1;
    // Bytes of a worker's stretch; 0: chosen from the input's size and the threads.
    uint64_t stretchBytes = 0;
};

class ActivityObserver {
  public:
    virtual ~ActivityObserver() = default;
    virtual void Progress(uint64_t done, uint64_t total, uint64_t pictures) = 0;
    virtual bool Stop() { return false; }
};

struct ActivityResult {
    std::vector<ActivityEvent> events;
    std::vector<ActivityMapEntry> map;  // settings.mapSeconds above 0
    uint64_t pictures = 0;              // measured or mapped
    uint64_t failed = 0;                // pictures that failed to decode
};

// False with *reason when the input cannot be read or the search was stopped.
bool SearchActivity(const ActivityRequest& request, ActivityObserver* observer,
                    ActivityResult* result, std::string* reason);

// Several inputs, their stretches shared by `threads` workers (0: one per core; the
// requests' own threads are not used). done(index, ok, result, reason) is called on the
// calling thread for each input in order, as soon as it and those before it are finished.
// Progress counts the bytes of all of them. False when stopped.
using ActivityDone =
    std::function<void(size_t index, bool ok, ActivityResult&& result, const std::string& reason)>;
bool SearchActivities(const std::vector<ActivityRequest>& requests, int threads,
                      ActivityObserver* observer, const ActivityDone& done);

// Worker count for a threads setting: 0 is the number of cores.
int ActivityThreads(int threads);

}  // namespace quorvan
