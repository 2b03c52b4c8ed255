// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The little of POSIX sockets the emulator needs. Connections are non-blocking; every wait
// is short so that a stop request is noticed soon.

#include <cstddef>
#include <cstdint>
#include <string>

#include "options.h"

namespace quorvan::dvrsim {

// Set by SIGINT, SIGTERM or the end of --exit-after; every loop looks at it.
void InstallStopHandlers();
bool StopRequested();
void RequestStop();
// Readable once a stop has been requested (for poll).
int StopFd();

// A listening TCP socket bound to `at`; the port it got in *boundPort. -1 with the reason.
int OpenListener(const Endpoint& at, uint16_t* boundPort, std::string* reason);

bool SetNonBlocking(int fd);

enum class IoResult { Ok, Timeout, Closed, Stopped };

// Waits up to timeoutMs for data and reads what is there (at most size bytes) into data.
// Closed covers an orderly end and an error alike.
IoResult ReadSome(int fd, uint8_t* data, size_t size, int timeoutMs, size_t* got);
// Reads until `size` bytes are there or the deadline (MonotonicMs) passes.
IoResult ReadExactly(int fd, uint8_t* data, size_t size, int64_t deadlineMs);
// Sends all bytes of a small message, waiting for room up to the deadline.
IoResult SendAll(int fd, const uint8_t* data, size_t size, int64_t deadlineMs);

// Ends our side with a FIN, then reads and drops what the peer still sends until it closes
// (at most lingerMs), so that our last bytes are not lost to a reset, and closes.
void CloseGracefully(int fd, int lingerMs = 1000);
// Closes with a reset, as a crashing peer would.
void CloseAbruptly(int fd);

}  // namespace quorvan::dvrsim
