// SPDX-License-Identifier: GPL-3.0-or-later
#include "socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "json_log.h"

namespace quorvan::dvrsim {

namespace {

// Gives the connections waits with a deadline and ties them to one process-wide stop flag. A
// signal or RequestStop sets the flag and writes a byte to a pipe, so that loops testing the flag
// and threads asleep in poll both notice. ReadExactly and CloseGracefully are built on ReadSome,
// which tests the flag before it waits; SendAll tests it itself. InstallStopHandlers has to run
// before StopFd is of use, since it creates the pipe.
std::atomic<bool> g_stop{false};
int g_stopPipe[2] = {-1, -1};

void OnStopSignal(int) {
    RequestStop();
}

// Caps one wait at 50 ms so that the calling loop gets back to the stop flag: 200 ms left gives
// 50, 20 left gives 20, a passed deadline gives 0.
int Remaining(int64_t deadlineMs) {
    const int64_t left = deadlineMs - MonotonicMs();
    return left <= 0 ? 0 : int(left < 50 ? left : 50);
}

}  // namespace

void InstallStopHandlers() {
    // Made before the handlers go in, because they write to it. It is non-blocking so that a full
    // pipe cannot hang a handler.
    if (g_stopPipe[0] < 0 && pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_stopPipe[0] = g_stopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
    return g_stop.load(std::memory_order_relaxed);
}

void RequestStop() {
    // Only async-signal-safe work: a signal handler calls this.
    g_stop.store(true);
    if (g_stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = write(g_stopPipe[1], &byte, 1);
    }
}

// -1 until InstallStopHandlers has made the pipe; poll skips a negative descriptor.
int StopFd() {
    return g_stopPipe[0];
}

int OpenListener(const Endpoint& at, uint16_t* boundPort, std::string* reason) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(at.port);
    std::memcpy(&address.sin_addr.s_addr, at.address, 4);
    socklen_t length = sizeof address;
    // With port 0 the system picks a port, and getsockname reads the choice back.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        *reason = std::strerror(errno);
        close(fd);
        return -1;
    }
    *boundPort = ntohs(address.sin_port);
    return fd;
}

bool SetNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

IoResult ReadSome(int fd, uint8_t* data, size_t size, int timeoutMs, size_t* got) {
    *got = 0;
    if (StopRequested()) return IoResult::Stopped;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    // An interrupted wait counts as a timeout, so the caller loops and sees the flag the signal
    // may have set.
    if (ready < 0) return errno == EINTR ? IoResult::Timeout : IoResult::Closed;
    if (ready == 0) return IoResult::Timeout;
    const ssize_t n = recv(fd, data, size, 0);
    if (n > 0) {
        *got = size_t(n);
        return IoResult::Ok;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return IoResult::Timeout;
    return IoResult::Closed;
}

IoResult ReadExactly(int fd, uint8_t* data, size_t size, int64_t deadlineMs) {
    size_t have = 0;
    while (have < size) {
        if (MonotonicMs() >= deadlineMs) return IoResult::Timeout;
        size_t got = 0;
        const IoResult r = ReadSome(fd, data + have, size - have, Remaining(deadlineMs), &got);
        if (r == IoResult::Closed || r == IoResult::Stopped) return r;
        // A slice that timed out leaves got at 0, and the loop simply tries again.
        have += got;
    }
    return IoResult::Ok;
}

IoResult SendAll(int fd, const uint8_t* data, size_t size, int64_t deadlineMs) {
    size_t sent = 0;
    while (sent < size) {
        if (StopRequested()) return IoResult::Stopped;
        const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return IoResult::Closed;
        // Looked at only when the socket took nothing, so a message that fits goes out even at a
        // passed deadline.
        if (MonotonicMs() >= deadlineMs) return IoResult::Timeout;
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, Remaining(deadlineMs));
    }
    return IoResult::Ok;
}

void CloseGracefully(int fd, int lingerMs) {
    shutdown(fd, SHUT_WR);
    const int64_t deadline = MonotonicMs() + lingerMs;
    uint8_t sink[4096];
    while (MonotonicMs() < deadline && !StopRequested()) {
        size_t got = 0;
        if (ReadSome(fd, sink, sizeof sink, Remaining(deadline), &got) == IoResult::Closed) break;
    }
    close(fd);
}

void CloseAbruptly(int fd) {
    // Linger on with zero seconds makes close drop unsent data and send a reset.
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(fd);
}

}  // namespace quorvan::dvrsim
