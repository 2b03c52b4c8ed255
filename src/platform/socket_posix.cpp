// SPDX-License-Identifier: GPL-3.0-or-later
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/socket.h"

namespace quorvan {

namespace {

#if defined(MSG_NOSIGNAL)
// Wraps the POSIX calls for IPv4 TCP sockets and turns their results into plain returns: 1 or 0
// for options, 1, 0 or -1 for polls, byte counts for transfers. No state is kept between calls
// except the system's errno, which callers read through SocketLastError right after a failure. A
// non-blocking connect reports InProgress, is then waited for with a poll for writability, and is
// settled by SocketPendingError. Both public polls and SocketSendWhole wait through the same Poll
// helper, which measures time on the monotonic clock.
constexpr int kNoSignal = MSG_NOSIGNAL;
#else
constexpr int kNoSignal = 0;  // SO_NOSIGPIPE is set on each socket instead
#endif

int SetIntOption(SocketHandle socket, int level, int name, int value) {
    return setsockopt(socket, level, name, &value, sizeof value) == 0 ? 1 : 0;
}

// Error and hang-up bits are reported even if the caller did not ask for them, since poll sets
// them regardless of the requested events. A peer that hangs up with data still unread can give
// readable and error together.
int ReadyBits(short revents) {
    int ready = 0;
    if (revents & POLLIN) ready |= kSocketReadable;
    if (revents & POLLOUT) ready |= kSocketWritable;
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= kSocketError;
    return ready;
}

// The monotonic clock does not jump when the wall clock is set, so deadlines built from it keep
// their length.
int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Splits into seconds and a remainder because ppoll rejects a nanosecond part of a full second or
// more: 1500000000 ns becomes 1 s and 500000000 ns.
timespec FromNs(int64_t ns) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
}

// ppoll takes nanoseconds, so the waits of SocketPollUs are not rounded to whole milliseconds.
// Returns 1 with the bits in *ready, 0 on timeout and -1 with errno set; *ready is written only
// for 1.
int Poll(SocketHandle socket, int wanted, int64_t timeoutNs, int* ready) {
    pollfd p{};
    p.fd = socket;
    if (wanted & kSocketReadable) p.events |= POLLIN;
    if (wanted & kSocketWritable) p.events |= POLLOUT;
    // A signal handled during the wait is no failure of it: the wait goes on for the rest
    // of its time.
    const int64_t deadline = MonotonicNs() + timeoutNs;
    int n;
    for (int64_t left = timeoutNs;;) {
        const timespec t = FromNs(left > 0 ? left : 0);
        n = ppoll(&p, 1, &t, nullptr);
        // Only an interrupted wait goes round again; any other failure leaves the loop with n
        // negative.
        if (n >= 0 || errno != EINTR) break;
        left = deadline - MonotonicNs();
        // Signals used up the whole time, which counts as an ordinary timeout.
        if (left <= 0) return 0;
    }
    if (n < 0) return -1;
    if (n == 0) return 0;
    if (ready) *ready = ReadyBits(p.revents);
    return 1;
}

}  // namespace

// The new socket is blocking until SocketSetNonBlocking changes it. The close-on-exec flag is set
// in the same call, so a program started by another thread cannot inherit the descriptor in
// between.
SocketHandle SocketCreateTcp() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) return kInvalidSocket;
#if !defined(MSG_NOSIGNAL) && defined(SO_NOSIGPIPE)
    SetIntOption(s, SOL_SOCKET, SO_NOSIGPIPE, 1);
#endif
    return s;
}

// Takes the handle by reference and marks it invalid, so a second close does nothing instead of
// closing a descriptor number that the system has since reused.
void SocketClose(SocketHandle& socket) {
    if (socket == kInvalidSocket) return;
    const int saved = errno;  // closing must not hide the error that led here
    ::close(socket);
    errno = saved;
    socket = kInvalidSocket;
}

// Ends one or both directions but keeps the descriptor, which still needs SocketClose. errno is
// kept here as well.
void SocketShutdown(SocketHandle socket, SocketShutdownHow how) {
    if (socket == kInvalidSocket) return;
    const int saved = errno;
    ::shutdown(socket, how == SocketShutdownHow::Receive ? SHUT_RD
                       : how == SocketShutdownHow::Send  ? SHUT_WR
                                                         : SHUT_RDWR);
    errno = saved;
}

int SocketSetNonBlocking(SocketHandle socket, bool nonBlocking) {
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) return 0;
    // Changes one bit of the flags just read, so the other status flags of the socket survive.
    const int wanted = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return fcntl(socket, F_SETFL, wanted) == 0 ? 1 : 0;
}

int SocketSetNoDelay(SocketHandle socket, bool on) {
    return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

int SocketSetKeepAlive(SocketHandle socket, bool on) {
    return SetIntOption(socket, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0);
}

// On with 0 seconds makes the close drop unsent data and reset the connection; off gives the
// system's usual background delivery.
int SocketSetLinger(SocketHandle socket, bool on, int seconds) {
    linger l{};
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    return setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l) == 0 ? 1 : 0;
}

// The address is in network byte order, as ParseDottedIPv4 and LookupIPv4 return it, while the
// port is in host order and is converted here.
ConnectStatus SocketConnect(SocketHandle socket, uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return ConnectStatus::Connected;
    // An interrupted connect goes on in the background like a non-blocking one, so it must be
    // waited for, not called again.
    if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR)
        return ConnectStatus::InProgress;
    return ConnectStatus::Failed;
}

int SocketPollMs(SocketHandle socket, int wanted, uint32_t timeoutMs, int* ready) {
    // Widened before multiplying: 5000 ms is 5000000000 ns, too much for 32 bits.
    return Poll(socket, wanted, static_cast<int64_t>(timeoutMs) * 1000000, ready);
}

int SocketPollUs(SocketHandle socket, int wanted, uint32_t timeoutUs, int* ready) {
    return Poll(socket, wanted, static_cast<int64_t>(timeoutUs) * 1000, ready);
}

// The return value tells whether the query worked, not whether the socket is well: a refused
// connect gives 1 with the reason in *error. Reading SO_ERROR also clears it, so a second query no
// longer shows the same error.
int SocketPendingError(SocketHandle socket, int* error) {
    int value = 0;
    socklen_t size = sizeof value;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &value, &size) != 0) return 0;
    if (error) *error = value;
    return 1;
}

long SocketSend(SocketHandle socket, const void* data, size_t size, bool dontWait) {
    const int flags = kNoSignal | (dontWait ? MSG_DONTWAIT : 0);
    for (;;) {
        const ssize_t n = ::send(socket, data, size, flags);
        // send reports EINTR only when no byte was taken, so the retry cannot send data twice.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

// Sends at once what fits, then waits up to waitMs in total for the rest. A negative result means
// the first send took nothing. A count below size means the stream holds a partial block: with
// 1000 bytes, 400 taken at once and 350 later before time runs out, it returns 750 with errno
// ETIMEDOUT.
long SocketSendWhole(SocketHandle socket, const void* data, size_t size, uint32_t waitMs) {
    const char* bytes = static_cast<const char*>(data);
    const long first = SocketSend(socket, bytes, size, true);
    // A first send that would block comes back as -1 without any wait, so the caller can still put
    // off the whole block.
    if (first < 0 || static_cast<size_t>(first) == size) return first;
    size_t sent = static_cast<size_t>(first);
    const int64_t deadline = MonotonicNs() + static_cast<int64_t>(waitMs) * 1000000;
    while (sent < size) {
        const int64_t left = deadline - MonotonicNs();
        int ready = 0;
        // The ready bits are not looked at: on a socket error the send below fails and leaves the
        // reason in errno.
        const int polled = left > 0 ? Poll(socket, kSocketWritable, left, &ready) : 0;
        if (polled == 0) errno = ETIMEDOUT;
        if (polled <= 0) break;
        const long n = SocketSend(socket, bytes + sent, size - sent, true);
        // Room reported by the poll can be gone again by the time of the send; wait on within the
        // same deadline.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    return static_cast<long>(sent);
}

// Returns what has arrived, which may be less than size. For a nonzero size, 0 means the peer has
// ended its sending side.
long SocketRecv(SocketHandle socket, void* data, size_t size) {
    for (;;) {
        const ssize_t n = ::recv(socket, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

int SocketLastError() {
    return errno;
}

std::string SocketErrorText(int error) {
    if (error == 0) return {};
    char buffer[256] = {};
    // The GNU form may return a static text instead of filling the buffer.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strerror_r(error, buffer, sizeof buffer);
#else
    if (strerror_r(error, buffer, sizeof buffer) != 0)
        return "Unknown error " + std::to_string(error);
    return buffer;
#endif
}

// inet_pton wants all four decimal numbers, so "127.1" is refused. *address is written only on
// success and may be null for a mere check.
bool ParseDottedIPv4(const std::string& text, uint32_t* address) {
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    if (address) *address = a.s_addr;
    return true;
}

// Takes the first IPv4 result in the resolver's order. The call blocks while names are resolved.
bool LookupIPv4(const std::string& host, uint32_t* address) {
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver may list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    bool found = false;
    for (const addrinfo* p = result; p; p = p->ai_next) {
        if (p->ai_family != AF_INET || !p->ai_addr) continue;
        if (address) *address = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        found = true;
        break;
    }
    freeaddrinfo(result);
    return found;
}

std::string FormatDottedIPv4(uint32_t address) {
    // Copying the bytes gives the same text on either host byte order: 7F 00 00 01 in memory is
    // 127.0.0.1.
    uint8_t b[4];
    std::memcpy(b, &address, 4);  // network order: the first byte is the first number
    return std::to_string(b[0]) + '.' + std::to_string(b[1]) + '.' + std::to_string(b[2]) + '.' +
           std::to_string(b[3]);
}

}  // namespace quorvan
