// SPDX-License-Identifier: GPL-3.0-or-later
#include "server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <thread>

#include "json_log.h"
#include "socket_io.h"

namespace quorvan::dvrsim {

namespace {

// The thread holds a pointer to its Worker, so each one lives on the heap at a fixed address and
// may be destroyed only after the join.
struct Worker {
    Connection connection;
    std::thread thread;
    std::atomic<bool> done{false};
};

void ReapFinished(std::list<std::unique_ptr<Worker>>& workers) {
    for (auto it = workers.begin(); it != workers.end();) {
        // done is the last thing the thread sets, so this join does not hold up the accept loop.
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

// A connection that ended without logging in still counts until it is reaped, which is why Serve
// reaps before it accepts.
int CountWaiting(const std::list<std::unique_ptr<Worker>>& workers) {
    int waiting = 0;
    for (const auto& w : workers) waiting += w->connection.waiting.load() ? 1 : 0;
    return waiting;
}

void Refuse(int fd, int number, JsonLog& log, const char* cause) {
    close(fd);
    log.Write(number, JsonFields().Str("type", "refused").Str("cause", cause));
}

}  // namespace

int Serve(const Endpoint& at, double exitAfter, JsonLog& log, const ConnectionHandler& handler) {
    uint16_t port = 0;
    std::string reason;
    const int listener = OpenListener(at, &port, &reason);
    if (listener < 0)
        return Fail({}, "cannot listen on " + at.Dotted() + ":" + std::to_string(at.port) + " (" +
                            reason + ")");
    std::printf("listening %s:%u\n", at.Dotted().c_str(), unsigned(port));
    std::fflush(stdout);

    const int64_t endMs = exitAfter >= 0 ? MonotonicMs() + int64_t(exitAfter * 1000) : -1;
    std::list<std::unique_ptr<Worker>> workers;
    int number = 0;
    while (!StopRequested()) {
        int waitMs = 200;
        if (endMs >= 0) {
            const int64_t left = endMs - MonotonicMs();
            if (left <= 0) {
                // Tells handlers that watch StopRequested() to finish; otherwise the joins at the
                // end could wait on them indefinitely.
                RequestStop();
                break;
            }
            if (left < waitMs) waitMs = int(left);
        }
        pollfd fds[2] = {{listener, POLLIN, 0}, {StopFd(), POLLIN, 0}};
        // The stop descriptor is polled only if there is one. When it alone wakes the poll, the
        // listener has no event and the loop condition ends the loop.
        const int ready = poll(fds, StopFd() >= 0 ? 2 : 1, waitMs);
        ReapFinished(workers);
        if (ready <= 0 || !(fds[0].revents & POLLIN)) continue;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // Out of descriptors and the like: give the running sessions a moment.
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) usleep(10000);
            continue;
        }
        // Pictures leave at once: the latency benchmark times them.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Refused connections use up a number too, so log entries stay distinct.
        const int id = ++number;
        if (CountWaiting(workers) >= kMaxWaitingConnections) {
            Refuse(fd, id, log, "too many connections waiting for their login");
            continue;
        }
        // Under a cap on threads or memory a connection is refused, and the others go on.
        Worker* w = nullptr;
        try {
            workers.push_back(std::make_unique<Worker>());
            w = workers.back().get();
            w->connection.fd = fd;
            w->connection.number = id;
            w->thread = std::thread([&handler, w] {
                handler(w->connection);
                w->done.store(true);
            });
        } catch (const std::exception& e) {
            // w is set only once the worker is in the list. If starting the thread threw, the
            // entry has nothing to join and must go, or the final loop would join a thread that
            // never ran.
            if (w) workers.pop_back();
            Refuse(fd, id, log, e.what());
        }
    }
    close(listener);
    for (auto& w : workers) w->thread.join();
    return kExitOk;
}

}  // namespace quorvan::dvrsim
