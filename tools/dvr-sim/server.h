// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The accept loop shared by the DVR and the relay server: one thread per connection.

#include <atomic>
#include <functional>

#include "json_log.h"
#include "options.h"

namespace quorvan::dvrsim {

// Connections that have not logged in yet, beyond which new ones are refused, so that a
// flood of idle connections cannot take every thread.
constexpr int kMaxWaitingConnections = 64;

// One accepted connection. Its handler owns fd (non-blocking) and closes it, and calls
// LoggedIn() once the peer has logged in, which frees its place among the waiting ones.
// Connections are numbered from 1 in the order they were accepted.
struct Connection {
    int fd = -1;
    int number = 0;
    std::atomic<bool> waiting{true};
    void LoggedIn() { waiting.store(false); }
};
using ConnectionHandler = std::function<void(Connection&)>;

// Listens at `at`, prints "listening ADDRESS:PORT" on stdout, then accepts until a stop is
// requested or exitAfter seconds (when not negative) have passed; waits for every
// connection's thread before it returns. A connection over the waiting limit, or one whose
// thread cannot start, is closed at once and logged as refused. The exit code: 0, or 1 when
// it cannot listen.
int Serve(const Endpoint& at, double exitAfter, JsonLog& log, const ConnectionHandler& handler);

}  // namespace quorvan::dvrsim
