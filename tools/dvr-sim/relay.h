// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The relay server: turns a DVR's name into its address, one query per connection.

#include "json_log.h"
#include "options.h"

namespace quorvan::dvrsim {

// Serves one connection: reads the 12-byte query and answers it (or, with --silent, never
// does); closes fd.
void ServeRelayConnection(const RelayOptions& options, JsonLog& log, int fd, int number);

}  // namespace quorvan::dvrsim
