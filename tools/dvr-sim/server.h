#pragma once
// The accept loop shared by the DVR and the relay server: one thread per connection.

#include <functional>

#include "options.h"

namespace quorvan::dvrsim {

// Serves one connection; owns fd (non-blocking) and closes it. Connections are numbered
// from 1 in the order they were accepted.
using ConnectionHandler = std::function<void(int fd, int number)>;

// Listens at `at`, prints "listening ADDRESS:PORT" on stdout, then accepts until a stop is
// requested or exitAfter seconds (when not negative) have passed; waits for every
// connection's thread before it returns. The exit code: 0, or 1 when it cannot listen.
int Serve(const Endpoint& at, double exitAfter, const ConnectionHandler& handler);

}  // namespace quorvan::dvrsim
