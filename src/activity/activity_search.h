// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The activity search over a recording or a DVR disk: every video unit of a time range, in
// the order it was recorded (a wrapped disk from its write point round), through the
// activity scanner.

#include <cstdint>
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
};

class ActivityObserver {
  public:
    virtual ~ActivityObserver() = default;
    virtual void Progress(uint64_t done, uint64_t total, uint64_t pictures) = 0;
    virtual bool Stop() { return false; }
};

struct ActivityResult {
    std::vector<ActivityEvent> events;
    uint64_t pictures = 0;  // measured or mapped
    uint64_t failed = 0;    // pictures that failed to decode
};

// False with *reason when the input cannot be read or the search was stopped.
bool SearchActivity(const ActivityRequest& request, ActivityObserver* observer,
                    ActivityResult* result, std::string* reason);

}  // namespace quorvan
