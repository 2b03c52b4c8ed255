// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The TCP services the network client uses: a socket, a non-blocking connect, readiness
// waits, the few options it sets, sends and receives that never raise SIGPIPE, and the
// system's text for an error. IPv4 only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvan {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocket = -1;

// Readiness bits for SocketPoll.
constexpr int kSocketReadable = 1;
constexpr int kSocketWritable = 2;
constexpr int kSocketError = 4;  // error or hang-up reported (result only)

// A new TCP socket, or kInvalidSocket (SocketLastError has why).
SocketHandle SocketCreateTcp();
// Closes the handle if it is valid; sets it to kInvalidSocket.
void SocketClose(SocketHandle& socket);

enum class SocketShutdownHow { Receive, Send, Both };
void SocketShutdown(SocketHandle socket, SocketShutdownHow how);

// 1/0.
int SocketSetNonBlocking(SocketHandle socket, bool nonBlocking);
int SocketSetNoDelay(SocketHandle socket, bool on);
int SocketSetKeepAlive(SocketHandle socket, bool on);
int SocketSetLinger(SocketHandle socket, bool on, int seconds);

enum class ConnectStatus { Connected, InProgress, Failed };
// address in network byte order, port in host order.
ConnectStatus SocketConnect(SocketHandle socket, uint32_t address, uint16_t port);

// Waits for any of the wanted bits (kSocketReadable, kSocketWritable). 1 with *ready set
// to what was seen (kSocketError included), 0 on timeout, -1 on a wait error. A signal
// handled meanwhile does not end the wait: it goes on for the rest of the time.
int SocketPollMs(SocketHandle socket, int wanted, uint32_t timeoutMs, int* ready);
int SocketPollUs(SocketHandle socket, int wanted, uint32_t timeoutUs, int* ready);

// The socket's pending error (0 when none) into *error; 1, or 0 when it cannot be read.
int SocketPendingError(SocketHandle socket, int* error);

// Bytes sent or received, -1 on error; a receive of 0 means the peer closed. With
// dontWait the call never blocks (a full send buffer is an error).
long SocketSend(SocketHandle socket, const void* data, size_t size, bool dontWait = false);
// A message that must reach the peer whole or not at all, without blocking while nothing of
// it has gone: the first send never waits (-1 when it sent nothing), and when only part
// went, the rest is sent within waitMs. size when all went; fewer when the rest could not
// go in time (ETIMEDOUT) or the connection failed, its error in SocketLastError.
long SocketSendWhole(SocketHandle socket, const void* data, size_t size, uint32_t waitMs);
long SocketRecv(SocketHandle socket, void* data, size_t size);

// The error of the calling thread's last failed socket call, and the system's text for an
// error code (empty for 0).
int SocketLastError();
std::string SocketErrorText(int error);

// Dotted IPv4 text ("a.b.c.d", decimal) into a network-order address; false otherwise.
bool ParseDottedIPv4(const std::string& text, uint32_t* address);
// The first IPv4 address a host-name lookup gives; false when there is none.
bool LookupIPv4(const std::string& host, uint32_t* address);
// A network-order address as dotted text, first byte first.
std::string FormatDottedIPv4(uint32_t address);

}  // namespace quorvan
