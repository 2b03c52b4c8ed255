// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One viewer's connection to the emulated DVR: the login, then the live stream of the
// recording with status messages, the viewer's commands logged as they come.

#include <atomic>
#include <cstdint>
#include <string>

#include "json_log.h"
#include "options.h"
#include "server.h"

namespace quorvan::dvrsim {

// What all sessions share. Read-only but for the count of sessions.
struct DvrContext {
    const DvrOptions* options = nullptr;
    std::string digestHex;  // of the password
    JsonLog* log = nullptr;
    uint64_t seed = 0;
    std::atomic<int> sessions{0};  // logged in and streaming now
};

// Serves the connection until it ends or a stop is requested; closes its fd.
void ServeDvrConnection(DvrContext& context, Connection& connection);

}  // namespace quorvan::dvrsim
