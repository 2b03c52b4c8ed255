// SPDX-License-Identifier: GPL-3.0-or-later
// The TCP layer on loopback: connect, readiness, send and receive, refusal, address texts,
// and the wait on a socket and events together.

#include "platform/socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/socket_event_wait.h"
#include "support/signal_storm.h"

namespace quorvan {
namespace {

// A listening socket on 127.0.0.1 with a port the system picked.
struct Listener {
    // -1 stands for no listener: the destructor then closes nothing, and the tests check for it
    // before they connect.
    int fd = -1;
    uint16_t port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        // The zeroed address leaves sin_port at 0, which asks bind for a free port. getsockname
        // below tells which one it was.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Once listen has succeeded, the kernel completes connects into the backlog by itself.
        // That is why a test can connect first and call accept afterwards on the same thread.
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        // Kept in host byte order, unlike the address in kLoopback; SocketConnect is given the two
        // in just these forms.
        port = ntohs(a.sin_port);
    }
    ~Listener() {
        if (fd >= 0) ::close(fd);
    }
    // Closes the listener, leaving a port on which nothing listens.
    void Close() {
        ::close(fd);
        // Without this the destructor would close the same number again, which by then could
        // belong to another descriptor.
        fd = -1;
    }
};

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

TEST(Socket, NonBlockingConnectBecomesWritableThenCarriesBytesBothWays) {
    Listener listener;
    ASSERT_GE(listener.fd, 0);
    SocketHandle s = SocketCreateTcp();
    ASSERT_NE(s, kInvalidSocket);
    ASSERT_EQ(SocketSetNonBlocking(s, true), 1);
    // A non-blocking connect may finish at once or still be under way, so the test rules out only
    // Failed and leaves the rest to the poll.
    ASSERT_NE(SocketConnect(s, kLoopback, listener.port), ConnectStatus::Failed);
    int ready = 0;
    ASSERT_EQ(SocketPollMs(s, kSocketReadable | kSocketWritable, 2000, &ready), 1);
    EXPECT_TRUE(ready & kSocketWritable);
    EXPECT_FALSE(ready & kSocketReadable);  // the peer has sent nothing
    // Starts at -1 so that the 0 checked below can only come from the call, not from the initial
    // value.
    int pending = -1;
    ASSERT_EQ(SocketPendingError(s, &pending), 1);
    EXPECT_EQ(pending, 0);
    ASSERT_EQ(SocketSetNonBlocking(s, false), 1);
    EXPECT_EQ(SocketSetNoDelay(s, true), 1);
    EXPECT_EQ(SocketSetKeepAlive(s, true), 1);
    EXPECT_EQ(SocketSetLinger(s, true, 1), 1);

    const int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Nothing to read yet: a short wait in microseconds times out.
    EXPECT_EQ(SocketPollUs(s, kSocketReadable, 500, &ready), 0);

    EXPECT_EQ(SocketSend(s, "hello", 5), 5);
    char got[16] = {};
    // TCP keeps no message boundaries; MSG_WAITALL makes the peer wait for all 5 bytes instead of
    // returning with a part.
    ASSERT_EQ(recv(peer, got, 5, MSG_WAITALL), 5);
    EXPECT_EQ(std::string(got, 5), "hello");
    ::close(peer);
    SocketClose(s);
}

TEST(Socket, SendAndReceiveOnLoopback) {
    Listener listener;
    ASSERT_GE(listener.fd, 0);
    SocketHandle s = SocketCreateTcp();
    // The socket is still in blocking mode here, so the connect has to be complete on return.
    ASSERT_EQ(SocketConnect(s, kLoopback, listener.port), ConnectStatus::Connected);
    const int peer = accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    EXPECT_EQ(SocketSend(s, "abcdef", 6, true), 6);
    char got[8] = {};
    ASSERT_EQ(recv(peer, got, 6, MSG_WAITALL), 6);
    EXPECT_EQ(std::string(got, 6), "abcdef");

    ASSERT_EQ(send(peer, "xyz", 3, 0), 3);
    int ready = 0;
    ASSERT_EQ(SocketPollMs(s, kSocketReadable, 2000, &ready), 1);
    EXPECT_TRUE(ready & kSocketReadable);
    char back[8] = {};
    // The buffer has room for 8 bytes, but the receive returns with the 3 that are there instead
    // of waiting to fill it.
    EXPECT_EQ(SocketRecv(s, back, sizeof back), 3);
    EXPECT_EQ(std::string(back, 3), "xyz");

    // The peer closes: readable, and the receive reports the end with 0.
    ::close(peer);
    ASSERT_EQ(SocketPollMs(s, kSocketReadable, 2000, &ready), 1);
    EXPECT_EQ(SocketRecv(s, back, sizeof back), 0);
    // Sending on into the closed connection fails with an error, never a signal.
    long last = 0;
    // The first send after the peer's close can still succeed, because the kernel only queues the
    // byte. The peer's reset comes back afterwards and makes a later send fail, hence the retries
    // with 2 ms between them, about 100 ms at the most.
    for (int i = 0; i < 50 && last >= 0; ++i) {
        last = SocketSend(s, "x", 1);
        if (last >= 0) usleep(2000);
    }
    EXPECT_EQ(last, -1);
    // Which of the two errors shows up depends on when the reset arrives relative to the send, so
    // both are accepted.
    EXPECT_TRUE(SocketLastError() == EPIPE || SocketLastError() == ECONNRESET) << SocketLastError();

    SocketShutdown(s, SocketShutdownHow::Both);
    SocketClose(s);
    // SocketClose resets the caller's handle itself, which is what lets the second close below
    // find nothing to close.
    EXPECT_EQ(s, kInvalidSocket);
    SocketClose(s);  // closing a closed handle is harmless
}

TEST(Socket, RefusedConnectReportsItsErrorAndText) {
    Listener listener;
    ASSERT_GE(listener.fd, 0);
    const uint16_t port = listener.port;
    listener.Close();

    SocketHandle s = SocketCreateTcp();
    ASSERT_EQ(SocketSetNonBlocking(s, true), 1);
    const ConnectStatus status = SocketConnect(s, kLoopback, port);
    int error = 0;
    // On loopback the refusal may come straight from the connect call or only later as the
    // socket's pending error. Both ways end in the same variable, so the checks below hold for
    // either.
    if (status == ConnectStatus::Failed) {
        error = SocketLastError();
    } else {
        int ready = 0;
        ASSERT_EQ(SocketPollMs(s, kSocketReadable | kSocketWritable, 2000, &ready), 1);
        EXPECT_TRUE(ready & kSocketError);
        ASSERT_EQ(SocketPendingError(s, &error), 1);
    }
    EXPECT_EQ(error, ECONNREFUSED);
    EXPECT_EQ(SocketErrorText(error), std::string(strerror(ECONNREFUSED)));
    EXPECT_FALSE(SocketErrorText(error).empty());
    // 0 means no error and has an empty text, not the system's wording for success.
    EXPECT_EQ(SocketErrorText(0), "");
    SocketClose(s);
}

// Uses the steady clock, so a change of the wall clock cannot disturb a measurement. Part
// milliseconds are cut off: 399.9 ms counts as 399 and fails a check for at least 400.
int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// A connected pair on loopback: s is ours, peer the other end.
struct Connection {
    Listener listener;
    SocketHandle s = kInvalidSocket;
    int peer = -1;
    // A constructor cannot use ASSERT, so a failed connect or accept just leaves peer at -1. Each
    // test checks peer before it goes on.
    Connection() {
        s = SocketCreateTcp();
        if (SocketConnect(s, kLoopback, listener.port) == ConnectStatus::Connected)
            peer = accept(listener.fd, nullptr, nullptr);
    }
    ~Connection() {
        SocketClose(s);
        if (peer >= 0) ::close(peer);
    }
};

TEST(Socket, AWaitGoesOnThroughSignalsForAllOfItsTime) {
    struct Case {
        const char* what;
        int sendAfterMs;  // -1: nothing comes
        int result;
    } cases[] = {{"nothing comes", -1, 0}, {"data comes after the signals", 250, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection connection;
        ASSERT_GE(connection.peer, 0);
        constexpr uint32_t kWaitMs = 400;
        // -2 marks a wait that has not returned; it differs from both results the cases expect,
        // and the main thread loops on it below.
        std::atomic<int> result{-2};
        int64_t elapsed = 0;
        std::thread waiter([&] {
            const auto start = std::chrono::steady_clock::now();
            int ready = 0;
            result = SocketPollMs(connection.s, kSocketReadable, kWaitMs, &ready);
            // Not atomic and written after result is stored, so seeing a new result is not enough:
            // elapsed may be read only after the join.
            elapsed = MsSince(start);
        });
        {
            // The signals go to the waiting thread itself. The inner scope ends the storm before
            // the join, after which the native handle no longer names a thread.
            fixtures::SignalStorm storm(waiter.native_handle(), 5);
            if (c.sendAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.sendAfterMs));
                ASSERT_EQ(send(connection.peer, "x", 1, 0), 1);
            }
            while (result == -2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Makes sure that signals really were sent during the wait; without them the case
            // would pass and prove nothing.
            EXPECT_GT(storm.Sent(), 10);
        }
        waiter.join();
        EXPECT_EQ(result, c.result);
        if (c.result == 0) {
            EXPECT_GE(elapsed, kWaitMs);  // the whole wait, not cut short
        }
    }
}

TEST(Socket, SendWholeFinishesAPartlySentMessageWithinItsWait) {
    constexpr size_t kSize = 4 << 20;  // far more than the two small buffers take
    const std::vector<uint8_t> message = [] {
        std::vector<uint8_t> m(kSize);
        // i * 7 alone repeats every 256 bytes, so a lost or swapped block could go unnoticed. i >>
        // 12 adds one more for each 4096 bytes: byte 0 is 0, while byte 4096 is 28672 + 1, which
        // is 1 after the cast.
        for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
        return m;
    }();
    struct Case {
        const char* what;
        int readAfterMs;  // -1: the peer never reads
        bool fullBefore;  // the send buffer is full before the call
    } cases[] = {
        {"the peer reads after a while", 50, false},
        {"the peer never reads", -1, false},
        {"no room at all", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection connection;
        ASSERT_GE(connection.peer, 0);
        const int small = 64 * 1024;
        setsockopt(connection.s, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(connection.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // Has to come before the filling loop, which ends only when a send finds no room; on a
        // blocking socket that send would wait for ever, as nobody reads.
        ASSERT_EQ(SocketSetNonBlocking(connection.s, true), 1);
        if (c.fullBefore)
            while (SocketSend(connection.s, message.data(), 4096, true) > 0) {
            }

        std::vector<uint8_t> received;
        std::thread reader;
        if (c.readAfterMs >= 0)
            reader = std::thread([&] {
                // The delay lets the sender run into full buffers first, so the call has to wait
                // for room and carry on from where it stopped.
                std::this_thread::sleep_for(std::chrono::milliseconds(c.readAfterMs));
                uint8_t buffer[65536];
                // The connection stays open, so the reader stops by count; another recv after the
                // last byte would block and the join would never return.
                while (received.size() < kSize) {
                    const ssize_t n = recv(connection.peer, buffer, sizeof buffer, 0);
                    if (n <= 0) break;
                    received.insert(received.end(), buffer, buffer + n);
                }
            });
        constexpr uint32_t kWaitMs = 300;
        const auto start = std::chrono::steady_clock::now();
        // The case that should succeed gets a generous limit, so a slow machine does not fail it.
        // The other two use the short one, which the checks below compare with the elapsed time.
        const long sent = SocketSendWhole(connection.s, message.data(), kSize,
                                          c.readAfterMs >= 0 ? 10000 : kWaitMs);
        // Fetched before anything else runs, since a later call could replace the last error.
        const int error = SocketLastError();
        const int64_t elapsed = MsSince(start);
        // received is filled by the reader thread alone, so the join has to come before the
        // comparison below.
        if (reader.joinable()) reader.join();

        if (c.readAfterMs >= 0) {
            EXPECT_EQ(sent, static_cast<long>(kSize));
            EXPECT_TRUE(received == message);
        } else if (c.fullBefore) {
            EXPECT_EQ(sent, -1);  // nothing went, and it did not wait
            EXPECT_TRUE(error == EAGAIN || error == EWOULDBLOCK) << error;
            EXPECT_LT(elapsed, static_cast<int64_t>(kWaitMs));
        } else {
            EXPECT_GT(sent, 0);  // part went, the rest found no room in time
            EXPECT_LT(sent, static_cast<long>(kSize));
            // A partly sent message returns the count of bytes that went, not -1. A caller has to
            // compare it with the size and can then find the timeout in the last error.
            EXPECT_EQ(error, ETIMEDOUT);
            EXPECT_GE(elapsed, static_cast<int64_t>(kWaitMs));
        }
    }
}

TEST(Socket, DottedTextParsesAndFormatsInNetworkOrder) {
    uint32_t a = 0;
    ASSERT_TRUE(ParseDottedIPv4("192.0.2.10", &a));
    uint8_t b[4];
    // Looks at the bytes as they lie in memory: network order puts 192 first whatever the byte
    // order of the machine.
    std::memcpy(b, &a, 4);
    EXPECT_EQ(b[0], 192);
    EXPECT_EQ(b[3], 10);
    EXPECT_EQ(FormatDottedIPv4(a), "192.0.2.10");
    EXPECT_EQ(FormatDottedIPv4(0), "0.0.0.0");
    // The parser wants exactly four numbers of up to 255 and nothing after them: the short form
    // 1.2.3 and a single trailing blank are refused as well.
    for (const char* junk : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "a.b.c.d", "1.2.3.4 ", "host"})
        EXPECT_FALSE(ParseDottedIPv4(junk, &a)) << junk;
}

TEST(Socket, LookupFindsLoopbackAndRejectsJunk) {
    uint32_t a = 0;
    ASSERT_TRUE(LookupIPv4("127.0.0.1", &a));
    EXPECT_EQ(a, kLoopback);
    // Cleared so that the result of the first lookup cannot satisfy the check on the second.
    a = 0;
    ASSERT_TRUE(LookupIPv4("localhost", &a));
    EXPECT_EQ(a, kLoopback);
    EXPECT_FALSE(LookupIPv4("", &a));
    // The top-level name "invalid" is reserved and never resolves, so this fails with or without a
    // network.
    EXPECT_FALSE(LookupIPv4("zz-not-a-host.invalid", &a));
}

TEST(SocketEventWait, EndsOnDataOnAWatchedEventOrAtItsTime) {
    enum class Cause { Nothing, Data, EventLater, EventBefore, EventBeforeWithData };
    struct Case {
        const char* what;
        Cause cause;
        bool socket;  // false: the events alone
        // 0 when the time ran out, 1 when the socket is ready, kSocketWaitEvent when a watched
        // event is set.
        int result;
    } cases[] = {
        {"nothing comes", Cause::Nothing, true, 0},
        {"data comes", Cause::Data, true, 1},
        {"an event is set meanwhile", Cause::EventLater, true, kSocketWaitEvent},
        {"an event was set before", Cause::EventBefore, true, kSocketWaitEvent},
        {"the event wins over waiting data", Cause::EventBeforeWithData, true, kSocketWaitEvent},
        {"events alone, one set meanwhile", Cause::EventLater, false, kSocketWaitEvent},
        {"events alone, nothing comes", Cause::Nothing, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection connection;
        ASSERT_GE(connection.peer, 0);
        // Only the second event is ever set, so the cases also show that the wait looks beyond the
        // first one watched. Both are declared before the sleeper and therefore outlive it.
        Event stop, other;
        SocketEventWait sleeper;
        ASSERT_TRUE(sleeper.Watch(stop));
        ASSERT_TRUE(sleeper.Watch(other));
        if (c.cause == Cause::EventBefore || c.cause == Cause::EventBeforeWithData) other.Set();
        if (c.cause == Cause::EventBeforeWithData) {
            ASSERT_EQ(send(connection.peer, "x", 1, 0), 1);
        }
        // Started in every case; where the event was set beforehand or nothing is to come, it just
        // sleeps and ends.
        std::thread cause([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (c.cause == Cause::Data) send(connection.peer, "x", 1, 0);
            if (c.cause == Cause::EventLater) other.Set();
        });
        constexpr uint32_t kWaitMs = 300;
        const auto start = std::chrono::steady_clock::now();
        int ready = 0;
        // With kInvalidSocket the wait is on the events alone. Cases that should be woken get 10
        // seconds, so a late thread on a busy machine is not taken for a timeout.
        const int result = sleeper.Wait(c.socket ? connection.s : kInvalidSocket, kSocketReadable,
                                        c.result == 0 ? kWaitMs : 10000, &ready);
        const int64_t elapsed = MsSince(start);
        cause.join();
        EXPECT_EQ(result, c.result);
        if (result == 1) {
            EXPECT_EQ(ready & kSocketReadable, kSocketReadable);
        }
        if (c.result == 0) {
            EXPECT_GE(elapsed, kWaitMs);
        }
    }
}

TEST(SocketEventWait, NoSetIsMissedHoweverItMeetsTheWait) {
    // The setter runs as soon as it is asked, so its Set falls anywhere in the waiter's look
    // at the events, the descriptor's drain and the poll itself.
    Connection connection;
    ASSERT_GE(connection.peer, 0);
    Event event;
    SocketEventWait sleeper;
    ASSERT_TRUE(sleeper.Watch(event));
    // The number of the round the setter should serve. The setter counts what it has done in
    // served and calls Set once for each step of asked.
    std::atomic<int> asked{0};
    std::atomic<bool> done{false};
    std::thread setter([&] {
        int served = 0;
        while (!done.load()) {
            if (asked.load() == served) {
                std::this_thread::yield();
                continue;
            }
            ++served;
            event.Set();
        }
    });
    constexpr int kRounds = 2000;
    int missed = 0;
    // Rounds start at 1 because served starts at 0; asking for round 0 would look already served
    // and no Set would come.
    for (int i = 1; i <= kRounds; ++i) {
        // Has to come before asked changes: once the setter has been asked, a Reset could wipe out
        // the very Set this round waits for.
        event.Reset();
        asked = i;
        int ready = 0;
        // Nothing is ever sent on this connection, so a missed Set shows up as a wait that runs
        // its full 5 seconds and returns something else. It is counted, and the rounds go on.
        if (sleeper.Wait(connection.s, kSocketReadable, 5000, &ready) != kSocketWaitEvent) ++missed;
        while (!event.IsSet()) std::this_thread::yield();  // this round's Set is done
    }
    done = true;
    setter.join();
    EXPECT_EQ(missed, 0);
}

TEST(SocketEventWait, SignalsNeitherEndTheWaitNorHideAnEvent) {
    struct Case {
        const char* what;
        int setAfterMs;  // -1: nothing comes
        // The event is set 250 ms into a wait of 400 ms, after many interruptions, and has to be
        // reported as an event, not as a timeout.
        int result;
    } cases[] = {{"nothing comes", -1, 0}, {"an event comes after the signals", 250, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection connection;
        ASSERT_GE(connection.peer, 0);
        Event event;
        SocketEventWait sleeper;
        ASSERT_TRUE(sleeper.Watch(event));
        constexpr uint32_t kWaitMs = 400;
        std::atomic<int> result{-2};
        int64_t elapsed = 0;
        std::thread waiter([&] {
            const auto start = std::chrono::steady_clock::now();
            int ready = 0;
            result = sleeper.Wait(connection.s, kSocketReadable, kWaitMs, &ready);
            elapsed = MsSince(start);
        });
        {
            fixtures::SignalStorm storm(waiter.native_handle(), 5);
            if (c.setAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.setAfterMs));
                event.Set();
            }
            while (result == -2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_GT(storm.Sent(), 10);
        }
        waiter.join();
        EXPECT_EQ(result, c.result);
        if (c.result == 0) {
            EXPECT_GE(elapsed, kWaitMs);
        }
    }
}

TEST(SocketEventWait, WatchesAtMostFourEvents) {
    // One more than a sleeper takes, so that the last one can be refused.
    Event events[SocketEventWait::kMaxWatched + 1];
    SocketEventWait sleeper;
    for (int i = 0; i < SocketEventWait::kMaxWatched; ++i) EXPECT_TRUE(sleeper.Watch(events[i]));
    EXPECT_FALSE(sleeper.Watch(events[SocketEventWait::kMaxWatched]));
    // The one refused is not watched: setting it does not end a wait.
    events[SocketEventWait::kMaxWatched].Set();
    int ready = 0;
    EXPECT_EQ(sleeper.Wait(kInvalidSocket, 0, 20, &ready), 0);
    // An event accepted earlier still ends the wait, so the refusal did not disturb the ones
    // already watched.
    events[3].Set();
    EXPECT_EQ(sleeper.Wait(kInvalidSocket, 0, 5000, &ready), kSocketWaitEvent);
}

}  // namespace
}  // namespace quorvan
