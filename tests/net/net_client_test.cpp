// SPDX-License-Identifier: GPL-3.0-or-later
// The network client against scripted DVR and relay peers on loopback: state sequences,
// login answers and their texts, the relay lookup, silence and reconnection, the disconnect
// notice, key and mouse commands, stream units reaching the queues, and stopping.

#include "net/net_client.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "net/commands.h"
#include "net/md5.h"
#include "platform/ms_clock.h"
#include "support/signal_storm.h"
#include "support/state_log.h"
#include "support/wait.h"

// Loopback never sends only part of a command this small, so the tests make it happen: while
// a tear is armed, the next send that must not block (the client's commands) puts only its
// first kTornBytes on the wire, and once stalled that socket finds no room for the rest.
namespace quorvan::tear {
enum Mode { kOff, kOnce, kStall, kStalled };
// Goes from kOnce to kOff, or from kStall to kStalled, at the send it tears; kStalled lasts until
// a test disarms it. Atomic because a test arms it while the session and peer threads may be
// inside send.
std::atomic<int> g_mode{kOff};
// The socket that was torn. A stall refuses later non-blocking sends on this one alone, so other
// connections are not held up.
std::atomic<int> g_fd{-1};
// The start code and one digit of the length: too little to pass for a whole command.
constexpr size_t kTornBytes = 5;
}  // namespace quorvan::tear

// A function of this name in the test program is found before the C library's, so the client's
// sends come through here without the client knowing.
extern "C" ssize_t send(int fd, const void* data, size_t size, int flags) {
    using Send = ssize_t (*)(int, const void*, size_t, int);
    // RTLD_NEXT looks past this definition; an ordinary lookup would find it again and recurse.
    // The static is set up once even when several threads make their first send together.
    static const Send real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "send"));
    using namespace quorvan::tear;
    // Conn::Send does not pass MSG_DONTWAIT, so what the peers send is not torn.
    if (flags & MSG_DONTWAIT) {
        int mode = g_mode.load();
        // The exchange lets one thread win the tear. A thread that loses gets the current mode
        // loaded into its local copy, so the stall check further down works with the new value.
        if ((mode == kOnce || mode == kStall) &&
            g_mode.compare_exchange_strong(mode, mode == kOnce ? kOff : kStalled)) {
            g_fd = fd;
            // Returns the short count, as a nearly full socket buffer would, so it is up to the
            // caller to notice that 5 of 16 bytes went.
            return real(fd, data, std::min(size, kTornBytes), flags);
        }
        // EAGAIN is how a send that must not block reports a full buffer, so to the client this
        // looks like a peer that has stopped reading.
        if (mode == kStalled && fd == g_fd) {
            errno = EAGAIN;
            return -1;
        }
    }
    return real(fd, data, size, flags);
}

namespace quorvan {
namespace {

using fixtures::StateLog;
using fixtures::WaitUntil;

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Written apart from the program's own encoder, so that a fault there cannot hide in the expected
// bytes. The mask keeps a larger value to four digits.
std::string Hex4(unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "%04X", v & 0xFFFF);
    return t;
}

// A ControlMessage built here by hand, independently of the client's own builder.
Bytes Control(unsigned command, std::initializer_list<unsigned> params = {}) {
    // The size must be given: the literal begins with a zero byte, and a constructor that looks
    // for the terminator would make an empty string of it.
    std::string s("\x00\x00\x01\xFE", 4);
    // The header's 12 bytes and four for each parameter: five parameters give 32, written 0020.
    s += Hex4(12 + 4 * static_cast<unsigned>(params.size()));
    s += Hex4(command);
    for (unsigned p : params) s += Hex4(p);
    return B(s);
}

// Takes the password as the bytes to be digested, not as the UTF-8 text given to Configure; a
// caller with letters outside ASCII passes them already converted.
Bytes ExpectedLoginRequest(std::string_view codePageBytes) {
    uint8_t digest[kMd5DigestSize];
    Md5Digest(codePageBytes.data(), codePageBytes.size(), digest);
    // The literal is in pieces because a hex escape swallows all the hex digits that follow it:
    // written in one, \xFE002C would be read as a single escape. The explicit 12 keeps the zero
    // bytes at the front.
    std::string s(
        "\x00\x00\x01\xFE"
        "002C"
        "0081",
        12);
    for (uint8_t d : digest) {
        char t[4];
        std::snprintf(t, sizeof t, "%02X", d);
        s += t;
    }
    return B(s);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The steady clock is not moved when the system time is set, so the limits hold during such a
// change.
int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Polls pred every 5 ms; false when it has not become true within timeoutMs.
// One accepted connection, as the peer script sees it.
class Conn {
  public:
    // Takes over fd and closes it at the end unless the script already has. The flag is the Peer's
    // own and is held by reference; the Conn lives inside Peer::Serve, so the flag outlives it.
    Conn(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}
    ~Conn() { Close(); }

    // Exactly n bytes, or what came before the peer closed, the time ran out or the test
    // ended.
    Bytes Read(size_t n, int timeoutMs = 3000) {
        Bytes out;
        const auto start = Clock::now();
        // Waits in steps of 20 ms so that the flag is looked at between them; otherwise a Peer
        // being destroyed would have to sit out the whole time limit of a waiting script.
        while (out.size() < n && !m_stop && MsSince(start) < timeoutMs) {
            if (!Readable(20)) continue;
            uint8_t buf[4096];
            // Asks for no more than is still missing, so that bytes of a following message stay in
            // the socket for the next Read. For ReadUntilClosed the buffer size is the smaller
            // number.
            const ssize_t got = recv(m_fd, buf, std::min(n - out.size(), sizeof buf), 0);
            // 0 is an orderly close, -1 an error such as a reset; both set m_closed. Running out
            // of time leaves it false, and Closed() is how a script tells the two apart.
            if (got <= 0) {
                m_closed = true;
                break;
            }
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    // Everything until the client closes the connection (or the time runs out).
    Bytes ReadUntilClosed(int timeoutMs = 3000) {
        // A size that cannot be reached, so the other conditions end the read. What had come by
        // then is returned even after a timeout.
        return Read(std::numeric_limits<size_t>::max(), timeoutMs);
    }
    bool Send(const Bytes& b) {
        // MSG_NOSIGNAL makes a send to a client that has gone return an error; without it the
        // SIGPIPE would end the whole test program.
        return send(m_fd, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
    }
    bool Closed() const { return m_closed; }
    // The next Close resets the connection instead of ending it in order.
    void ResetOnClose() {
        // Lingering with a time of 0 makes close drop the connection with a reset, so the client's
        // receive sees an error and not an end of stream.
        const linger off{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    }
    // Can be called twice: the descriptor becomes -1, so the destructor does not close a number
    // that may by then belong to another socket.
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

  private:
    // Also true when the peer has closed or the socket is in error, since poll reports those as
    // well; the recv that follows finds out which. An interrupted poll gives false and the
    // caller's loop tries again.
    bool Readable(int ms) {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }
    int m_fd;
    const std::atomic<bool>& m_stop;
    bool m_closed = false;
};

// The port is left at 0, so the system picks a free one and test programs running side by side do
// not collide; getsockname reads it back. On failure the result is -1 and *port is untouched.
int ListenLoopback(int backlog, uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return fd;
}

// A scripted peer: a thread that accepts connections on 127.0.0.1 one after another and
// runs the script on each, with the connection's number (0 first).
class Peer {
  public:
    using Script = std::function<void(Conn&, int index)>;

    // The listener is ready before the thread starts, so a client may connect as soon as the
    // constructor is done: the connection waits in the backlog. It also means the thread finds
    // m_listen and m_port already set.
    explicit Peer(Script script) : m_script(std::move(script)) {
        m_listen = ListenLoopback(8, &m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: the flag ends Serve and a Read in progress, the join waits for the script
    // to return, and the listener is closed after that, so Serve does not poll a closed
    // descriptor. Locals that a script refers to have to be declared before the Peer.
    ~Peer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted; }
    // Milliseconds of msClock when connection i was accepted and when its script ended.
    uint32_t AcceptTime(int i) const {
        std::lock_guard lock(m_mutex);
        // 0 stands for a connection that has not been accepted.
        return i < static_cast<int>(m_acceptTimes.size()) ? m_acceptTimes[i] : 0;
    }

  private:
    // Connections are served one at a time: the next is accepted after the script has returned and
    // conn has been closed. A client that reconnects waits in the backlog meanwhile, so a script
    // has to return once its connection is over.
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            {
                std::lock_guard lock(m_mutex);
                m_acceptTimes.push_back(msClock());
            }
            Conn conn(fd, m_stop);
            // Counted before the script runs, so Accepted() includes the connection being served.
            const int index = m_accepted++;
            m_script(conn, index);
        }
    }

    Script m_script;
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    std::vector<uint32_t> m_acceptTimes;
    std::thread m_thread;
};

// wakes: the source sets its event on each action, as the window's does; without it the
// session has to look for actions by itself.
class FakeMouse final : public MouseSource {
  public:
    explicit FakeMouse(bool wakes = true) : m_wakes(wakes) {}
    // Holds a single action: a newer one replaces one not yet taken. The event is set after the
    // lock is released, so a session that wakes at once does not run into the held mutex.
    void Record(const MouseAction& a) {
        {
            std::lock_guard lock(m_mutex);
            m_action = a;
            m_pending = true;
        }
        if (m_wakes) m_recorded.Set();
    }
    // Null tells the client that this source cannot wake it.
    Event* RecordedEvent() override { return m_wakes ? &m_recorded : nullptr; }
    bool Pending() const {
        std::lock_guard lock(m_mutex);
        return m_pending;
    }
    // Reading leaves the action pending; ClearMousePending is what consumes it. Nothing is written
    // to action when the result is 0.
    int ReadMouse(MouseAction& action) const override {
        std::lock_guard lock(m_mutex);
        if (!m_pending) return 0;
        action = m_action;
        return 1;
    }
    void ClearMousePending() override {
        std::lock_guard lock(m_mutex);
        m_pending = false;
    }

  private:
    const bool m_wakes;
    Event m_recorded;
    mutable std::mutex m_mutex;
    MouseAction m_action;
    bool m_pending = false;
};

// The client under test with its notices and states recorded.
struct Client {
    // The recorders are attached before a test can call Start, so the first state of a session is
    // not missed.
    explicit Client(MouseSource* mouse = nullptr) : net(mouse) {
        net.SetNotifyWindow(&notices);
        net.SetStateObserver(states.Observer());
    }
    RecordingNotifier notices;
    StateLog states;
    // Declared last and so destroyed first: the notifier and the state log still exist while the
    // client goes away.
    CNetClient net;
};

// NetState values.
constexpr int kIdle = 0;
constexpr int kConnecting = 1;
constexpr int kLoggingIn = 2;
constexpr int kConnected = 3;
constexpr int kRelayConnecting = 4;
// When the relay has named a DVR, the sequences below show a 6 between this state and the 1 of the
// connection to it.
constexpr int kRelayQuerying = 5;

const std::string kPassword = "secret";

// Reads and checks the login request; the answer is the script's.
bool ReadLogin(Conn& c, const std::string& password = kPassword) {
    // Reads exactly one request; what the client sends behind it is left for the script. A
    // mismatch is recorded without leaving the function, and the result tells the script to stop.
    const Bytes request = c.Read(kLoginRequestSize);
    EXPECT_EQ(request, ExpectedLoginRequest(password));
    return request == ExpectedLoginRequest(password);
}

// Accepts the login and waits until the client has taken the answer, so that what the
// script sends next is stream data and not part of the answer's receive.
bool AcceptLogin(Conn& c, const CNetClient& net) {
    // Runs on the peer's thread and asks the client itself, so a test that uses it has to declare
    // its Client before its Peer. The Peer is then destroyed first, and its join ends the script
    // while the client still exists.
    if (!ReadLogin(c)) return false;
    c.Send(Control(0x0003));
    return WaitUntil([&] { return net.IsConnected(); }, 3000);
}

// Restores the process-wide mouse setting after a test.
struct MouseModeGuard {
    // 1 is the mode the process starts with, and what the other tests expect in whatever order
    // they run.
    ~MouseModeGuard() { SetMouseMode(1); }
};

TEST(NetClientLogin, DirectSessionGoesThroughConnectLoginConnectedAndSendsOneNoticeOnStop) {
    std::mutex m;
    Bytes afterLogin;
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        // Reads up to the close, so afterLogin holds whatever the client sent after logging in,
        // not just the first message.
        const Bytes rest = c.ReadUntilClosed(5000);
        std::lock_guard lock(m);
        afterLogin = rest;
    });
    Client client;
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    EXPECT_FALSE(client.net.Start());  // one session thread at a time
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
    EXPECT_TRUE(client.net.IsConnected());
    EXPECT_EQ(client.net.GetState(), kConnected);

    client.net.StopAndWait();
    // Compared after StopAndWait, when the session thread is gone and the final 0 has been
    // recorded.
    EXPECT_EQ(client.states.States(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_FALSE(client.net.IsConnected());
    EXPECT_EQ(client.net.GetState(), kIdle);
    ASSERT_TRUE(WaitUntil([&] { return dvr.Accepted() == 1; }, 1000));
    // The end of the client's thread says nothing about the peer's, which may still be reading, so
    // its result is waited for.
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(m);
            return !afterLogin.empty();
        },
        3000));
    std::lock_guard lock(m);
    // The whole of what came after the login is compared, so a second notice or a stray byte would
    // fail here as well.
    EXPECT_EQ(afterLogin, B(std::string("\x00\x00\x01\xFE"
                                        "000C"
                                        "0086",
                                        12)));
    EXPECT_TRUE(client.notices.Messages().empty());
}

// A login answer as the DVR sends it: in segments, cut or joined anywhere.
struct AnswerCase {
    const char* name;
    std::vector<Bytes> segments;  // sent one by one, gapMs apart
    int gapMs;
    bool closeAfter;  // the DVR closes once they are out
    uint32_t timeoutMs;
    uint32_t message;  // 0: logged in
    // Looked at for failures; cases that log in leave it empty.
    std::string text;
};

// Found by the test framework through its name; otherwise a failing case would be printed as a
// dump of the struct's bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// The range runs from from up to, but not including, to. to is cut to the size; from is not and
// must lie within b. Part(b, 0, 5) and Part(b, 5) together give b again.
Bytes Part(const Bytes& b, size_t from, size_t to = std::numeric_limits<size_t>::max()) {
    return Bytes(b.begin() + static_cast<long>(from),
                 b.begin() + static_cast<long>(std::min(to, b.size())));
}

// Every byte of b in a segment of its own.
std::vector<Bytes> Dribble(const Bytes& b) {
    std::vector<Bytes> out;
    for (uint8_t byte : b) out.push_back({byte});
    return out;
}

class NetClientLoginAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(NetClientLoginAnswer, IsGatheredWholeAndActedOnInTurn) {
    const AnswerCase& c = GetParam();
    Peer dvr([&](Conn& conn, int) {
        if (!ReadLogin(conn)) return;
        for (size_t i = 0; i < c.segments.size(); ++i) {
            // The pause comes before the later segments, so that one is delivered before the next
            // goes out. Sent back to back they could arrive joined, and the cut under test would
            // be lost.
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
            // Fails when the client has already given up and closed, as it does in the dribbled
            // case; the remaining segments would have no one to read them.
            if (!conn.Send(c.segments[i])) return;
        }
        // Keeps the connection open, so that a failure comes from the answer and not from a close.
        // With closeAfter the script returns and the Conn's destructor closes it.
        if (!c.closeAfter) conn.ReadUntilClosed(10000);
    });
    Client client;
    client.net.SetTimeout(c.timeoutMs);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    const auto start = Clock::now();
    ASSERT_TRUE(client.net.Start());
    if (c.message == 0) {
        ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 4000));
        client.net.StopAndWait();
        EXPECT_TRUE(client.notices.Messages().empty());
        EXPECT_EQ(client.states.States(), (std::vector<int>{1, 2, 3, 0}));
        return;
    }
    // Well before the end of a 5-second answer wait, even for a DVR that keeps sending.
    ASSERT_TRUE(client.notices.WaitFor(c.message, 4000));
    // The notice can be seen before the session thread has ended. The state list is read after
    // that, when its last entry is in.
    ASSERT_TRUE(WaitUntil([&] { return !client.net.HasThread(); }, 3000));
    // The clock was started before the client, so the time measured cannot be less than the limit
    // unless the client gave up early.
    if (c.text == kNoDvrResponseText) {
        EXPECT_GE(MsSince(start), c.timeoutMs);
    }
    EXPECT_EQ(client.net.GetLastErrorText(), c.text);
    EXPECT_EQ(client.notices.Messages().size(), 1u);
    EXPECT_EQ(client.states.States(), (std::vector<int>{1, 2, 0}));
    EXPECT_FALSE(client.net.IsConnected());
    EXPECT_EQ(dvr.Accepted(), 1);  // a failed login is not retried
}

// Used by the table below; constants like these are initialised in the order in which they stand
// in the file.
const Bytes kAccepted = Control(0x0003);
const Bytes kPending = Control(0x0001);
const Bytes kDeniedPassword = Control(0x0004, {2});

// PendingCutAcrossTheAccepted cuts 24 bytes at 14: the first receive holds the pending answer and
// two bytes of the next, which must be kept. DeniedSplit cuts at 13 of 16, after one digit of the
// reason; reported too early it would give the default text. The dribbled acceptance needs 11 *
// 200 = 2200 ms and the repeated pending answers 19 * 200 = 3800 ms, both past their limit of 1000
// ms, although data arrives five times a second.
INSTANTIATE_TEST_SUITE_P(
    Answers, NetClientLoginAnswer,
    testing::Values(
        AnswerCase{"Accepted", {kAccepted}, 0, false, 3000, 0, ""},
        AnswerCase{
            "AcceptedSplit", {Part(kAccepted, 0, 5), Part(kAccepted, 5)}, 100, false, 3000, 0, ""},
        AnswerCase{
            "PendingAndAcceptedJoined", {Concat({kPending, kAccepted})}, 0, false, 3000, 0, ""},
        // With a parameter each, 16 bytes long, as some DVRs send them.
        AnswerCase{"LongPendingAndAcceptedJoined",
                   {Concat({Control(0x0001, {0}), Control(0x0003, {0})})},
                   0,
                   false,
                   3000,
                   0,
                   ""},
        AnswerCase{
            "PendingCutAcrossTheAccepted",
            {Part(Concat({kPending, kAccepted}), 0, 14), Part(Concat({kPending, kAccepted}), 14)},
            100,
            false,
            3000,
            0,
            ""},
        AnswerCase{"DeniedSplit",
                   {Part(kDeniedPassword, 0, 13), Part(kDeniedPassword, 13)},
                   100,
                   false,
                   3000,
                   WM_NET_DENIED,
                   "Incorrect password."},
        AnswerCase{"DeniedUnknownReason",
                   {Control(0x0004, {9})},
                   0,
                   false,
                   3000,
                   WM_NET_DENIED,
                   "Unkown error."},
        AnswerCase{"DeniedWithoutReason",
                   {Control(0x0004)},
                   0,
                   false,
                   3000,
                   WM_NET_DENIED,
                   "Unkown error."},
        AnswerCase{"PendingAndDeniedJoined",
                   {Concat({kPending, Control(0x0004, {1})})},
                   0,
                   false,
                   3000,
                   WM_NET_DENIED,
                   "Too many client."},
        AnswerCase{"RefusedPassword",
                   {Control(0x0002, {2})},
                   0,
                   false,
                   3000,
                   WM_NET_LOGINFAILED,
                   "Incorrect password."},
        AnswerCase{"RefusedTooMany",
                   {Control(0x0002, {1})},
                   0,
                   false,
                   3000,
                   WM_NET_LOGINFAILED,
                   "Too many client."},
        AnswerCase{"RefusedBadNetwork",
                   {Control(0x0002, {3})},
                   0,
                   false,
                   3000,
                   WM_NET_LOGINFAILED,
                   "Bad network"},
        AnswerCase{"RefusedWithoutReason",
                   {Control(0x0002)},
                   0,
                   false,
                   3000,
                   WM_NET_LOGINFAILED,
                   "Unkown error."},
        AnswerCase{
            "UnknownCommand", {Control(0x0009)}, 0, false, 3000, WM_NET_LOGINFAILED, "LOGIN ERROR"},
        AnswerCase{"UnknownCommandAfterPending",
                   {Concat({kPending, Control(0x0009)})},
                   0,
                   false,
                   3000,
                   WM_NET_LOGINFAILED,
                   "LOGIN ERROR"},
        AnswerCase{"PartAnswerThenClosed",
                   {Part(kAccepted, 0, 8)},
                   0,
                   true,
                   3000,
                   WM_NET_LOGINFAILED,
                   "LOGIN ERROR"},
        AnswerCase{"ClosedWithoutAnswer", {}, 0, true, 3000, WM_NET_LOGINFAILED, "LOGIN ERROR"},
        // Data keeps coming, so no wait ends empty: the limit is looked at on every wake-up.
        AnswerCase{"PendingRepeated", std::vector<Bytes>(20, kPending), 200, false, 1000,
                   WM_NET_LOGINFAILED, "No response from DVR."},
        AnswerCase{"AnswerDribbledPastTheLimit", Dribble(kAccepted), 200, false, 1000,
                   WM_NET_LOGINFAILED, "No response from DVR."}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(NetClientLogin, TheStreamThatCameWithTheAnswerReachesTheQueuesFirst) {
    const Bytes picture = Concat({{0, 0, 1, 0xF8, 0x05, 0x00, 0x00}, Bytes(300, 0x33)});
    const Bytes next = {0, 0, 1, 0xF9};  // ends the picture
    Bytes odd = kAccepted;
    // Overwrites the start code and the length but leaves the command. YYYY is not a number, so
    // the client has to take 12 bytes from the command alone; a wrong size would eat into the
    // picture or leave part of the answer in front of it.
    std::memcpy(odd.data(), "XXXXYYYY", 8);  // no length to go by
    struct Case {
        const char* what;
        Bytes answer;
    } cases[] = {
        {"12-byte answer", kAccepted},
        {"16-byte answer", Control(0x0003, {0})},
        {"after a pending answer", Concat({kPending, kAccepted})},
        {"unreadable length", odd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer dvr([&](Conn& conn, int) {
            if (!ReadLogin(conn)) return;
            conn.Send(Concat({c.answer, picture, next}));  // one send, one segment
            conn.ReadUntilClosed(5000);
        });
        Client client;
        client.net.SetTimeout(3000);
        client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
        ASSERT_TRUE(client.net.Start());
        auto video = std::make_unique<uint8_t[]>(kVideoQueueBufferSize);
        // The unit borrows the buffer, so video has to outlive it; Get fills in the length, which
        // starts at 0 here.
        FrameUnit unit{video.get(), kVideoQueueBufferSize, 0, {}};
        ASSERT_TRUE(client.net.VideoQueue().DataEvent().Wait(3000));
        ASSERT_EQ(client.net.VideoQueue().Get(unit), 1);
        // A picture keeps its own start code and ends just before the next one: 7 + 300 bytes,
        // without the four of next.
        EXPECT_EQ(Bytes(unit.data, unit.data + unit.length), picture);
        EXPECT_EQ(client.net.GetState(), kConnected);
        client.net.StopAndWait();
        EXPECT_TRUE(client.notices.Messages().empty());
    }
}

TEST(NetClientLogin, AcceptedWhateverTheFirstEightBytesHoldAndAfterPending) {
    Bytes odd = Control(0x0003);
    std::memcpy(odd.data(), "XXXXYYYY", 8);
    for (const Bytes& answer : {odd, Control(0x0001)}) {
        const bool pending = answer == Control(0x0001);
        SCOPED_TRACE(pending ? "pending, then accepted" : "odd header");
        Peer dvr([&](Conn& c, int) {
            if (!ReadLogin(c)) return;
            c.Send(answer);
            if (pending) {
                // The pause puts the two answers into separate receives, unlike the joined ones in
                // the table above.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                c.Send(Control(0x0003));
            }
            c.ReadUntilClosed(3000);
        });
        Client client;
        client.net.SetTimeout(3000);
        client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
        ASSERT_TRUE(client.net.Start());
        ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
        client.net.StopAndWait();
        EXPECT_TRUE(client.notices.Messages().empty());
    }
}

TEST(NetClientLogin, PasswordIsDigestedAsWindows1251) {
    const std::string utf8 = "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";  // Пароль
    // The same six letters: two bytes each in UTF-8, one each here. The client is given 12 bytes
    // and has to digest six; a digest of the UTF-8 bytes would be a different one.
    const std::string cp1251 = "\xCF\xE0\xF0\xEE\xEB\xFC";
    std::atomic<bool> matched{false};
    Peer dvr([&](Conn& c, int) {
        // The login is accepted whether or not the digest matches, so a wrong one shows as a
        // single failed check at the end and not as a timeout before it.
        matched = c.Read(kLoginRequestSize) == ExpectedLoginRequest(cp1251);
        c.Send(Control(0x0003));
        c.ReadUntilClosed(3000);
    });
    Client client;
    client.net.Configure("127.0.0.1", dvr.Port(), 0, utf8);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
    client.net.StopAndWait();
    EXPECT_TRUE(matched);
}

TEST(NetClientLogin, PendingThenSilenceTimesOutCountedFromTheRequest) {
    // Pending comes 1 s after the request; the limit is 5.5 s. Counted from the request, the
    // wait that ends at 6 s is past it; counted from the pending answer it would go on to 11 s.
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        c.Send(Control(0x0001));
        c.ReadUntilClosed(15000);
    });
    Client client;
    client.net.SetTimeout(5500);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    const auto start = Clock::now();
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.notices.WaitFor(WM_NET_LOGINFAILED, 15000));
    const int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, 5500);
    // Lies between the 6 s of a count from the request and the 11 s of one from the pending
    // answer, with room for a slow machine.
    EXPECT_LT(elapsed, 9000);
    EXPECT_EQ(client.net.GetLastErrorText(), "No response from DVR.");
    client.net.StopAndWait();
    EXPECT_EQ(client.states.States(), (std::vector<int>{1, 2, 0}));
}

TEST(NetClientSession, AConnectionNeverAcceptedFailsTheAttemptAndIsTriedAgain) {
    // A listener whose queue is full takes no further connection: each attempt runs into
    // the silence timeout, fails, and the next one follows a second later. No login goes
    // out on a socket that never connected.
    uint16_t port = 0;
    // With a backlog of 0 Linux still queues one connection. The filler takes that place and is
    // not accepted, so the client's attempts get no reply at all, neither a success nor a refusal.
    const int listener = ListenLoopback(0, &port);
    ASSERT_GE(listener, 0);
    SocketHandle filler = SocketCreateTcp();
    ASSERT_EQ(SocketConnect(filler, htonl(INADDR_LOOPBACK), port), ConnectStatus::Connected);

    Client client;
    client.net.SetTimeout(300);
    client.net.Configure("127.0.0.1", port, 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    // The second attempt shows that the first one ended by itself: 300 ms of trying, then the
    // pause.
    ASSERT_TRUE(client.states.WaitCount(kConnecting, 2, 5000));
    EXPECT_TRUE(client.net.HasThread());
    client.net.StopAndWait();
    for (int s : client.states.States()) EXPECT_TRUE(s == kIdle || s == kConnecting) << s;
    EXPECT_TRUE(client.notices.Messages().empty());
    EXPECT_EQ(client.net.GetLastErrorText(), "");  // a timeout leaves the text as it was
    SocketClose(filler);
    ::close(listener);
}

Bytes RelayAnswerFor(uint16_t port) {
    return Bytes{0x55,
                 0xAA,
                 0x55,
                 0xAA,
                 127,
                 0,
                 0,
                 1,
                 static_cast<uint8_t>(port & 0xFF),
                 static_cast<uint8_t>(port >> 8)};
}

TEST(NetClientRelay, RelayThenDvrAndAfterSilenceTheDvrAloneAgain) {
    std::atomic<int> logins{0};
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        ++logins;
        c.ReadUntilClosed(5000);  // silent: the client gives up and comes back
    });
    std::atomic<bool> queryOk{false};
    // Declared after dvr, because its answer names that peer's port.
    Peer relay([&](Conn& c, int) {
        const Bytes query = c.Read(kRelayQuerySize);
        queryOk = query == Bytes{0x55, 0xAA, 0x55, 0xAA, 'D', 'V', 'R', '0', '0', '0', 0, 0};
        c.Send(RelayAnswerFor(dvr.Port()));
        c.ReadUntilClosed(3000);
    });
    Client client;
    client.net.SetTimeout(300);
    // The relay names the DVR: the address configured for it plays no part.
    client.net.ConfigureRelay("127.0.0.1", relay.Port(), "DVR000", kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 2, 5000));
    client.net.StopAndWait();

    EXPECT_TRUE(queryOk);
    // One query for at least two logins: the address learnt from the relay is used again when the
    // session reopens.
    EXPECT_EQ(relay.Accepted(), 1);
    EXPECT_GE(logins.load(), 2);
    const std::vector<int> states = client.states.States();
    // Nine states cover the two logins. The DVR stays silent, so the client may have started over
    // once more before the stop; that is why the front of the list is compared and the count of
    // logins is a lower bound.
    ASSERT_GE(states.size(), 9u);
    // The state stays 3 through the pause after the silence, then 1, 2, 3 without the relay.
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 9),
              (std::vector<int>{4, 5, 6, 1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(states.back(), 0);
    // Reopening waits a second after the silence was noticed.
    EXPECT_GE(MsBetween(dvr.AcceptTime(0), dvr.AcceptTime(1)), 300u + 900u);
    EXPECT_TRUE(client.notices.Messages().empty());
}

TEST(NetClientRelay, AnswersAreGatheredWholeAndBadOnesEndTheSessionDenied) {
    const Bytes bad{0x55, 0xAA, 0x55, 0xAB, 127, 0, 0, 1, 0x41, 0x22};
    struct Case {
        const char* what;
        std::vector<Bytes> segments;  // 200 ms apart
        bool closeAfter;
        std::string text;  // empty: the DVR it names is reached
    } cases[] = {
        {"bad marker", {bad}, false, "DDNS LOGIN ERROR"},
        {"bad marker, seen in its first bytes",
         {Part(bad, 0, 4), Part(bad, 4)},
         false,
         "DDNS LOGIN ERROR"},
        {"short, then closed", {Part(RelayAnswerFor(1), 0, 9)}, true, "DDNS LOGIN ERROR"},
        {"closed without answer", {}, true, "DDNS LOGIN ERROR"},
        // No DVR of that name: 0.0.0.0, with the marker or with zeros in its place.
        {"names no DVR",
         {Bytes{0x55, 0xAA, 0x55, 0xAA, 0, 0, 0, 0, 0, 0}},
         false,
         std::string(kRelayUnknownNameText)},
        {"all zeros, in two parts",
         {Bytes(3, 0), Bytes(7, 0)},
         false,
         std::string(kRelayUnknownNameText)},
        {"zeros, then an address",
         {Bytes{0, 0, 0, 0, 127, 0, 0, 1, 0x41, 0x22}},
         false,
         "DDNS LOGIN ERROR"},
        {"split", {}, false, ""},  // segments filled in below: they name the DVR
        // Each byte wakes the wait: the limit is looked at every time.
        {"dribbled past the limit", Dribble(RelayAnswerFor(1)), false, "No response from server."},
    };
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        c.ReadUntilClosed(5000);
    });
    // Index 7 is the "split" case: its bytes need the DVR's port, which is not known until dvr
    // exists. A case inserted above it would shift the index. The cut at 3 falls inside the
    // marker.
    cases[7].segments = {Part(RelayAnswerFor(dvr.Port()), 0, 3),
                         Part(RelayAnswerFor(dvr.Port()), 3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Peer relay([&](Conn& conn, int) {
            conn.Read(kRelayQuerySize);
            for (size_t i = 0; i < c.segments.size(); ++i) {
                // Ten dribbled bytes take 9 * 200 = 1800 ms, well past the limit of 1000 ms set
                // below.
                if (i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // A wrong marker can be refused from its first four bytes, so the client may be
                // gone before the second part is sent.
                if (!conn.Send(c.segments[i])) return;
            }
            if (!c.closeAfter) conn.ReadUntilClosed(5000);
        });
        Client client;
        client.net.SetTimeout(1000);
        client.net.ConfigureRelay("127.0.0.1", relay.Port(), "DVR000", kPassword);
        ASSERT_TRUE(client.net.Start());
        if (c.text.empty()) {
            ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
            client.net.StopAndWait();
            EXPECT_EQ(client.states.States(), (std::vector<int>{4, 5, 6, 1, 2, 3, 0}));
            EXPECT_TRUE(client.notices.Messages().empty());
            continue;
        }
        ASSERT_TRUE(client.notices.WaitFor(WM_NET_DENIED, 3000));
        ASSERT_TRUE(WaitUntil([&] { return !client.net.HasThread(); }, 3000));
        EXPECT_EQ(client.net.GetLastErrorText(), c.text);
        // Neither 6 nor 1 follows: after a bad relay answer the DVR is not tried, and the relay is
        // not asked a second time.
        EXPECT_EQ(client.states.States(), (std::vector<int>{4, 5, 0}));
        EXPECT_EQ(client.notices.Messages().size(), 1u);
    }
}

TEST(NetClientRelay, SilentRelayFailsAtTheEndOfTheFirstAnswerWaitPastTheTimeout) {
    Peer relay([&](Conn& c, int) { c.ReadUntilClosed(15000); });
    Client client;
    // A limit shorter than one answer wait. Nothing arrives to wake that wait, so the failure
    // comes near 5 s; the dribbling relay above fails sooner because its bytes do wake it.
    client.net.SetTimeout(300);
    client.net.ConfigureRelay("127.0.0.1", relay.Port(), "DVR000", kPassword);
    const auto start = Clock::now();
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.notices.WaitFor(WM_NET_DENIED, 10000));
    EXPECT_GE(MsSince(start), 4900);  // the limit is looked at after a whole 5-second wait
    EXPECT_EQ(client.net.GetLastErrorText(), "No response from server.");
    client.net.StopAndWait();
    EXPECT_EQ(client.states.States(), (std::vector<int>{4, 5, 0}));
}

TEST(NetClientSession, StatusAndEndMessagesArePostedAndTheSessionGoesOn) {
    Client client;
    Peer dvr([&](Conn& c, int) {
        if (!AcceptLogin(c, client.net)) return;
        // Five parameters, read back below as status words 0 to 4. Index 5 lies behind the last of
        // them and gives 0.
        c.Send(Control(0x0008, {1, 2, 3, 0xABCD, 5}));
        c.Send(Control(0x000B));
        c.ReadUntilClosed(5000);
    });
    client.net.SetTimeout(3000);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    // The end message was sent second, so when its notice is here the status has been handled too.
    ASSERT_TRUE(client.notices.WaitFor(WM_NET_CLOSED, 3000));
    EXPECT_EQ(client.notices.Count(WM_NET_STATUS), 1u);
    EXPECT_EQ(client.net.StatusWord(0), 1);
    EXPECT_EQ(client.net.StatusWord(3), 0xABCD);
    EXPECT_EQ(client.net.StatusWord(4), 5);
    EXPECT_EQ(client.net.StatusWord(5), 0);
    // The main window ends the session, not the client.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(client.net.IsConnected());
    EXPECT_EQ(client.net.GetState(), kConnected);
    client.net.StopAndWait();
}

TEST(NetClientSession, StreamUnitsReachTheQueuesAcrossAReconnection) {
    const Bytes payload(100, 0x11);
    const Bytes samples(64, 0x22);
    Client client;
    Peer dvr([&](Conn& c, int index) {
        if (!AcceptLogin(c, client.net)) return;
        if (index == 0) {
            // Three units in one send: a picture, a sound with two bytes behind its start code,
            // and the beginning of a second picture. A unit is finished by the start code that
            // follows it, so the first two are complete and the F9 picture with AA BB stays open
            // when the connection closes.
            c.Send(Concat({{0, 0, 1, 0xF8},
                           payload,
                           {0, 0, 1, 0xFA, 0xEE, 0xEE},
                           samples,
                           {0, 0, 1, 0xF9, 0xAA, 0xBB}}));
            return;  // closes halfway through the second picture
        }
        // CC belongs to the picture left open by the first connection. The start code after it
        // ends that picture, which comes out as 00 00 01 F9 AA BB CC, so what was gathered has to
        // survive the reconnection.
        c.Send(Bytes{0xCC, 0, 0, 1, 0xF8});
        c.ReadUntilClosed(5000);
    });
    client.net.SetTimeout(300);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());

    auto video = std::make_unique<uint8_t[]>(kVideoQueueBufferSize);
    uint8_t audio[kAudioQueueBufferSize];
    FrameUnit unit{video.get(), kVideoQueueBufferSize, 0, {}};
    ASSERT_TRUE(client.net.VideoQueue().DataEvent().Wait(3000));
    ASSERT_EQ(client.net.VideoQueue().Get(unit), 1);
    EXPECT_EQ(Bytes(unit.data, unit.data + unit.length), Concat({{0, 0, 1, 0xF8}, payload}));
    const FrameInfo live = LiveVideoFrameInfo();
    EXPECT_EQ(std::memcmp(&unit.info, &live, sizeof live), 0);

    FrameUnit sound{audio, kAudioQueueBufferSize, 0, {}};
    ASSERT_EQ(client.net.AudioQueue().Get(sound), 1);
    // Sound comes out as bare samples, without the start code and the two bytes behind it, while a
    // picture keeps its start code.
    EXPECT_EQ(Bytes(sound.data, sound.data + sound.length), samples);

    // The picture cut off by the lost connection is finished by the next session's bytes.
    ASSERT_TRUE(client.net.VideoQueue().DataEvent().Wait(5000));
    ASSERT_EQ(client.net.VideoQueue().Get(unit), 1);
    EXPECT_EQ(Bytes(unit.data, unit.data + unit.length), (Bytes{0, 0, 1, 0xF9, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(dvr.Accepted(), 2);
    client.net.StopAndWait();
}

// A DVR that closes or resets the connection (or is killed) is noticed at once, not at the
// silence limit: the session says the link is lost and reopens it after its pause.
TEST(NetClientSession, APeerThatClosesOrResetsIsReopenedWithoutWaitingForTheSilence) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        std::atomic<bool> lostSeen{false};
        Peer dvr([&](Conn& c, int index) {
            if (!ReadLogin(c)) return;
            c.Send(Control(0x0003));
            if (index > 0) {
                c.ReadUntilClosed(5000);
                return;
            }
            // Must come before Close, since the option decides how that close ends the connection.
            if (reset) c.ResetOnClose();
            c.Close();
        });
        Client client;
        // Replaces the observer that Client installed, so the log's own is kept and called from
        // here; without that call WaitCount would see no states.
        client.net.SetStateObserver([&, log = client.states.Observer()](int state) {
            // Asked at the very moment the reconnection starts. Seen from the test's thread, the
            // mark could already have been cleared by the new login.
            if (state == kConnecting && client.net.IsLinkLost()) lostSeen = true;
            log(state);
        });
        // Far longer than the test may take: only the closed socket can end the session.
        client.net.SetTimeout(60000);
        client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
        ASSERT_TRUE(client.net.Start());
        ASSERT_TRUE(client.states.WaitCount(kConnected, 2, 10000));
        EXPECT_TRUE(lostSeen) << "the reconnection was made as a lost link";
        EXPECT_FALSE(client.net.IsLinkLost()) << "logged in again";
        EXPECT_EQ(dvr.Accepted(), 2);
        // Even a close noticed at once is followed by the pause before reopening; 900 leaves some
        // slack on one second.
        EXPECT_GE(MsBetween(dvr.AcceptTime(0), dvr.AcceptTime(1)), 900u);
        client.net.StopAndWait();
        EXPECT_FALSE(client.net.IsLinkLost());
        EXPECT_TRUE(client.notices.Messages().empty());
    }
}

TEST(NetClientSession, ASilentPeerIsReopenedAfterTheSilenceAsALostLink) {
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        c.ReadUntilClosed(5000);
    });
    Client client;
    client.net.SetTimeout(300);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    // The mark stays set through the pause before the reconnection, long enough to be seen from
    // this thread.
    ASSERT_TRUE(WaitUntil([&] { return client.net.IsLinkLost(); }, 5000));
    ASSERT_TRUE(client.states.WaitCount(kConnected, 2, 5000));
    // 300 ms of silence and a pause of a second, with 100 ms allowed for late scheduling on either
    // side.
    EXPECT_GE(MsBetween(dvr.AcceptTime(0), dvr.AcceptTime(1)), 300u + 900u);
    client.net.StopAndWait();
    EXPECT_TRUE(client.notices.Messages().empty());
}

TEST(NetClientSession, ATimeoutShortenedDuringASilentSessionTakesEffectAtOnce) {
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        c.ReadUntilClosed(5000);
    });
    Client client;
    client.net.SetTimeout(60000);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // asleep to the old limit
    EXPECT_FALSE(client.net.IsLinkLost());
    client.net.SetTimeout(300);
    // Long before the old limit: the session's wait took the new one.
    ASSERT_TRUE(WaitUntil([&] { return client.net.IsLinkLost(); }, 4000));
    ASSERT_TRUE(client.states.WaitCount(kConnected, 2, 5000));
    client.net.StopAndWait();
    EXPECT_TRUE(client.notices.Messages().empty());
}

TEST(NetClientSession, RefusedConnectionsAreRetriedOnceASecond) {
    uint16_t port = 0;
    const int fd = ListenLoopback(1, &port);
    ASSERT_GE(fd, 0);
    ::close(fd);  // nothing listens there now

    Client client;
    client.net.Configure("127.0.0.1", port, 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnecting, 1, 3000));
    const auto first = Clock::now();
    // A failed attempt goes back to 0 during the pause, whereas a session lost after its login
    // stays at 3.
    ASSERT_TRUE(client.states.WaitCount(kIdle, 1, 3000));
    EXPECT_EQ(client.net.GetLastErrorText(), SocketErrorText(ECONNREFUSED));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    const size_t attempts = client.states.CountOf(kConnecting);
    // Taken after the attempts were counted, so the window is no shorter than the time in which
    // they were made and the upper bound holds on a slow machine.
    const int64_t window = MsSince(first);
    EXPECT_TRUE(client.net.HasThread());
    client.net.StopAndWait();
    // One attempt at the start and one after each whole second of pause.
    EXPECT_GE(attempts, 2u);
    // A window of 3050 ms allows 3050 / 1000 + 1 = 4 attempts; a client retrying without its pause
    // would make many more.
    EXPECT_LE(attempts, static_cast<size_t>(window / 1000 + 1));
    EXPECT_TRUE(client.notices.Messages().empty());
    for (int s : client.states.States()) EXPECT_TRUE(s == kIdle || s == kConnecting) << s;
}

// A listener on every address of this computer, on a port the system picked.
int ListenAnywhere(uint16_t* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return fd;
}

// 0.0.0.0 as a destination reaches this computer itself, which would be handed the
// password's digest. Whether typed, the result of a name not found, or named by the relay.
TEST(NetClientSecurity, AnAddressOfZeroReachesNoListenerHere) {
    uint16_t port = 0;
    const int listener = ListenAnywhere(&port);
    ASSERT_GE(listener, 0);
    const Bytes zeroAnswer{0x55,
                           0xAA,
                           0x55,
                           0xAA,
                           0,
                           0,
                           0,
                           0,
                           static_cast<uint8_t>(port & 0xFF),
                           static_cast<uint8_t>(port >> 8)};
    Peer relay([&](Conn& c, int) {
        c.Read(kRelayQuerySize);
        c.Send(zeroAnswer);
        c.ReadUntilClosed(3000);
    });
    struct Case {
        const char* what;
        std::string address;  // of the DVR, or of the relay server when relayPort is set
        uint16_t relayPort;
        int failedState;  // the state whose attempt fails
        // The relay's case overrides this, since there the answer itself is the failure and not
        // the address to connect to.
        std::string_view text = kNoAddressText;
    } cases[] = {
        {"typed", "0.0.0.0", 0, kConnecting},
        {"a name not found", ResolveHost("zz-not-a-host.invalid"), 0, kConnecting},
        // The relay's way of saying it knows no such DVR: the session ends there.
        {"given by the relay", "127.0.0.1", relay.Port(), kRelayQuerying, kRelayUnknownNameText},
        {"relay server typed", "0.0.0.0", port, kRelayConnecting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client client;
        if (c.relayPort)
            client.net.ConfigureRelay(c.address, c.relayPort, "DVR000", kPassword);
        else
            client.net.Configure(c.address, port, 0, kPassword);
        ASSERT_TRUE(client.net.Start());
        // Looks for a 0 that comes after the state in question; one from elsewhere in the list
        // would not show that this step failed.
        const bool failed = WaitUntil(
            [&] {
                const auto states = client.states.States();
                const auto at = std::find(states.begin(), states.end(), c.failedState);
                return at != states.end() && std::find(at, states.end(), kIdle) != states.end();
            },
            3000);
        pollfd p{listener, POLLIN, 0};
        // Waits a little longer, so that a connection already on its way would still be seen.
        const int reached = poll(&p, 1, 300);
        EXPECT_EQ(reached, 0) << "a connection reached this computer";
        // Takes the stray connection out of the queue, so that it is not blamed on the next case
        // too.
        if (reached > 0) ::close(accept(listener, nullptr, nullptr));
        EXPECT_TRUE(failed);
        EXPECT_EQ(client.net.GetLastErrorText(), c.text);
        client.net.StopAndWait();
        EXPECT_FALSE(client.net.IsConnected());
        // The relay's answer is final and is announced with a notice. The other cases fail just
        // the attempt, which is retried without telling the window.
        if (c.failedState == kRelayQuerying) {
            EXPECT_EQ(client.notices.Messages().size(), 1u);  // WM_NET_DENIED
        } else {
            EXPECT_TRUE(client.notices.Messages().empty());
        }
    }
    ::close(listener);
}

TEST(NetClientSession, AddressTextsThatCannotBeUsedFailTheAttemptWithAText) {
    struct Case {
        std::string address;
        std::string_view text;
    } cases[] = {
        {std::string(200, '1'), kAddressTooLongText},
        {"not an address", kBadAddressText},
    };
    for (const Case& c : cases) {
        Client client;
        client.net.Configure(c.address, 8841, 0, kPassword);
        ASSERT_TRUE(client.net.Start());
        // The second 0 shows that an unusable address is tried again like a refused connection and
        // does not end the session.
        ASSERT_TRUE(client.states.WaitCount(kIdle, 2, 3000));
        EXPECT_EQ(client.net.GetLastErrorText(), c.text);
        client.net.StopAndWait();
        EXPECT_TRUE(client.notices.Messages().empty());
    }
}

TEST(NetClientStop, StopWhileConnectingToASilentPeerEndsPromptlyWithoutNotice) {
    uint16_t port = 0;
    const int listener = ListenLoopback(0, &port);
    ASSERT_GE(listener, 0);
    SocketHandle filler = SocketCreateTcp();
    ASSERT_EQ(SocketConnect(filler, htonl(INADDR_LOOPBACK), port), ConnectStatus::Connected);

    Client client;
    client.net.SetTimeout(5000);
    client.net.Configure("127.0.0.1", port, 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnecting, 1, 1000));
    // Lets the session get into its connect wait, so that the stop has to interrupt it and does
    // not arrive before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto start = Clock::now();
    client.net.StopAndWait();
    EXPECT_LT(MsSince(start), 1000);  // the attempt alone would last 5 s
    EXPECT_EQ(client.states.States(), (std::vector<int>{1, 0}));
    EXPECT_TRUE(client.notices.Messages().empty());
    SocketClose(filler);
    ::close(listener);
}

TEST(NetClientStop, StopWhileWaitingForTheLoginAnswerSendsNoNoticeAndPostsNothing) {
    std::mutex m;
    Bytes received;
    bool closed = false;
    Peer dvr([&](Conn& c, int) {
        // Reads without answering and up to the close, so that a disconnect notice sent by mistake
        // would be in the result.
        Bytes all = c.ReadUntilClosed(10000);
        std::lock_guard lock(m);
        received = all;
        // Tells a real close from a read that ran out of time.
        closed = c.Closed();
    });
    Client client;
    client.net.SetTimeout(5000);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kLoggingIn, 1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto start = Clock::now();
    client.net.StopAndWait();
    EXPECT_LT(MsSince(start), 1000);
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(m);
            return closed;
        },
        3000));
    std::lock_guard lock(m);
    EXPECT_EQ(received, ExpectedLoginRequest(kPassword));  // no disconnect notice after it
    EXPECT_TRUE(client.notices.Messages().empty());
    EXPECT_EQ(client.states.States(), (std::vector<int>{1, 2, 0}));
}

TEST(NetClientStop, RequestEndWhileConnectedAlsoTellsTheDvr) {
    std::mutex m;
    Bytes afterLogin;
    std::atomic<bool> done{false};
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        Bytes rest = c.ReadUntilClosed(5000);
        std::lock_guard lock(m);
        afterLogin = rest;
        // Set also when the client closes without a notice, so that a missing one shows as a
        // failed comparison and not as a timeout.
        done = true;
    });
    Client client;
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
    // The result is 1 here, and also, as the next test shows, when there is no thread to end.
    EXPECT_EQ(client.net.RequestEnd(5000), 1);
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }, 3000));
    std::lock_guard lock(m);
    EXPECT_EQ(afterLogin, B(std::string("\x00\x00\x01\xFE"
                                        "000C"
                                        "0086",
                                        12)));
}

TEST(NetClientStop, StoppingWithoutAThreadReturnsAtOnce) {
    // A bare client without mouse source, notifier or observer: a whole session runs without them.
    CNetClient client;
    EXPECT_EQ(client.RequestEnd(100), 1);
    client.StopAndWait();
    EXPECT_EQ(client.GetState(), kIdle);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetTimeout(), kInitialSilenceTimeoutMs);
    EXPECT_EQ(client.GetLastErrorText(), "");
    // The client can still run a session after that.
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        c.ReadUntilClosed(3000);
    });
    client.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }, 3000));
    client.StopAndWait();
}

TEST(NetClientKeys, KeyCommandsAreByteExactAndOnlySentWhileConnected) {
    std::mutex m;
    Bytes keys;
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        // Two commands of 12 + 4 = 16 bytes each.
        Bytes got = c.Read(32);
        {
            std::lock_guard lock(m);
            keys = got;
        }
        c.ReadUntilClosed(3000);
    });
    Client client;
    EXPECT_FALSE(client.net.SendKey(0x15));  // not connected: nothing is sent
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
    // Keys run from 0 to 255. A refused number must put nothing on the wire: its command would
    // come ahead of the 0084 that the byte comparison below expects first.
    EXPECT_FALSE(client.net.SendKey(256));
    EXPECT_FALSE(client.net.SendKey(-1));
    EXPECT_TRUE(client.net.SendKey(0x84));
    EXPECT_TRUE(client.net.SendKey(0x15));
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(m);
            return keys.size() == 32;
        },
        3000));
    client.net.StopAndWait();
    EXPECT_FALSE(client.net.SendKey(0x15));
    std::lock_guard lock(m);
    EXPECT_EQ(keys, B(std::string("\x00\x00\x01\xFE"
                                  "0010"
                                  "0085"
                                  "0084"
                                  "\x00\x00\x01\xFE"
                                  "0010"
                                  "0085"
                                  "0015",
                                  32)));
}

// Disarms the tear whatever becomes of the test.
struct TearGuard {
    // To be armed once the client is connected: the tear goes to the next non-blocking send, and
    // an earlier one of the client's could use it up.
    explicit TearGuard(int mode) { tear::g_mode = mode; }
    // Also ends a stall, so a later socket that gets the same number is not refused.
    ~TearGuard() { tear::g_mode = tear::kOff; }
};

const Bytes kKey15 =
    B(std::string("\x00\x00\x01\xFE"
                  "0010"
                  "0085"
                  "0015",
                  16));
const Bytes kKey84 =
    B(std::string("\x00\x00\x01\xFE"
                  "0010"
                  "0085"
                  "0084",
                  16));

TEST(NetClientKeys, ACommandThatWentInPartIsFinished) {
    std::mutex m;
    Bytes keys;
    Client client;
    Peer dvr([&](Conn& c, int) {
        if (!AcceptLogin(c, client.net)) return;
        Bytes got = c.Read(32);
        {
            std::lock_guard lock(m);
            keys = got;
        }
        c.ReadUntilClosed(3000);
    });
    client.net.SetTimeout(3000);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
    {
        // The first send takes 5 bytes, and the other 11 have to follow before the next command.
        // Were they dropped, the DVR would read the start of 0084 as the rest of this one and the
        // 32 bytes would not match.
        TearGuard tear(tear::kOnce);
        EXPECT_TRUE(client.net.SendKey(0x15));
        EXPECT_EQ(tear::g_mode, tear::kOff);  // it did go out in part first
    }
    EXPECT_TRUE(client.net.SendKey(0x84));
    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard lock(m);
            return keys.size() == 32;
        },
        3000));
    EXPECT_TRUE(client.net.IsConnected());
    client.net.StopAndWait();
    std::lock_guard lock(m);
    EXPECT_EQ(keys, Concat({kKey15, kKey84}));
    EXPECT_EQ(dvr.Accepted(), 1);
}

TEST(NetClientKeys, ACommandThatCannotBeFinishedEndsTheConnectionWhichIsReopened) {
    std::mutex m;
    Bytes first;
    bool firstEnded = false;
    Client client;
    Peer dvr([&](Conn& c, int index) {
        if (index > 0) {
            if (ReadLogin(c)) c.Send(Control(0x0003));
            c.ReadUntilClosed(5000);
            return;
        }
        if (!AcceptLogin(c, client.net)) return;
        Bytes got = c.ReadUntilClosed(5000);
        std::lock_guard lock(m);
        first = got;
        firstEnded = c.Closed();
    });
    // Far longer than the wait for the second login, so the reopening must come from the command
    // given up and not from silence.
    client.net.SetTimeout(30000);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
    {
        TearGuard tear(tear::kStall);
        const auto start = Clock::now();
        // Five bytes are out and further sends on that socket find no room. The command can be
        // neither finished nor taken back, and another sent behind it would be read as its rest,
        // so the connection has to go.
        EXPECT_FALSE(client.net.SendKey(0x15));
        EXPECT_LT(MsSince(start), 1000);  // a short wait, then it gives up
        EXPECT_EQ(tear::g_mode, tear::kStalled);
    }
    // False as soon as SendKey has returned, although the state still says 3.
    EXPECT_FALSE(client.net.IsConnected());
    // The tear is disarmed by now, so this refusal comes from the client and not from the replaced
    // send.
    EXPECT_FALSE(client.net.SendKey(0x84));  // nothing goes on a connection given up
    ASSERT_TRUE(client.states.WaitCount(kConnected, 2, 5000));
    EXPECT_EQ(dvr.Accepted(), 2);
    client.net.StopAndWait();
    // The state stays 3 through the pause, as after a silence.
    const auto states = client.states.States();
    ASSERT_GE(states.size(), 6u);
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 6),
              (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_TRUE(client.notices.Messages().empty());
    // The first connection ended on the torn part: nothing after it was read as a command.
    std::lock_guard lock(m);
    EXPECT_TRUE(firstEnded);
    // Fewer than five are accepted too: if the connection ends in a reset, bytes the peer has not
    // read yet can be lost. What did arrive has to be the front of the torn command.
    EXPECT_LE(first.size(), tear::kTornBytes);
    EXPECT_EQ(first, Part(kKey15, 0, first.size()));
}

TEST(NetClientSignal, SignalsDuringTheWaitsDoNotEndTheSession) {
    const Bytes picture = Concat({{0, 0, 1, 0xF8, 0x05, 0x00, 0x00}, Bytes(300, 0x44)});
    Peer dvr([&](Conn& c, int) {
        if (!ReadLogin(c)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // the answer wait
        c.Send(Control(0x0003));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the receive waits
        c.Send(Concat({picture, {0, 0, 1, 0xF9}}));
        c.ReadUntilClosed(5000);
    });
    Client client;
    std::atomic<bool> known{false};
    std::atomic<pthread_t> session{};
    client.net.SetStateObserver([&, log = client.states.Observer()](int state) {
        if (!known) {
            // The observer is called on the session's own thread, which is how the test learns
            // whom to signal. The id is stored before the flag, so whoever sees the flag set also
            // sees the id.
            session = pthread_self();
            known = true;
        }
        log(state);
    });
    client.net.SetTimeout(3000);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(WaitUntil([&] { return known.load(); }, 3000));
    auto video = std::make_unique<uint8_t[]>(kVideoQueueBufferSize);
    FrameUnit unit{video.get(), kVideoQueueBufferSize, 0, {}};
    {
        // Kept to this scope, so that the thread it is aimed at is still running for as long as
        // the storm exists.
        fixtures::SignalStorm storm(session, 5);
        ASSERT_TRUE(client.net.VideoQueue().DataEvent().Wait(3000));
        // Makes sure the waits really were hit: the script alone sleeps 600 + 300 ms while the
        // storm runs.
        EXPECT_GT(storm.Sent(), 50);
    }
    ASSERT_EQ(client.net.VideoQueue().Get(unit), 1);
    EXPECT_EQ(Bytes(unit.data, unit.data + unit.length), picture);
    EXPECT_TRUE(client.net.IsConnected());
    client.net.StopAndWait();
    // A single pass through the states: a signal taken for an error or a timeout would show as a
    // second connection attempt.
    EXPECT_EQ(client.states.States(), (std::vector<int>{1, 2, 3, 0}));
    EXPECT_TRUE(client.notices.Messages().empty());
    EXPECT_EQ(dvr.Accepted(), 1);
}

// Mouse commands as the DVR receives them, each with the time it arrived.
struct MouseLog {
    std::mutex m;
    std::vector<std::pair<Bytes, uint32_t>> commands;
    size_t Count() {
        std::lock_guard lock(m);
        return commands.size();
    }
};

// The log is captured by reference, so it has to be declared before the Peer that runs this
// script.
Peer::Script MouseDvr(MouseLog& log) {
    return [&log](Conn& c, int) {
        if (!ReadLogin(c)) return;
        c.Send(Control(0x0003));
        for (;;) {
            Bytes command = c.Read(kMouseCommandSize, 5000);
            // A short read means that the client has closed or that five seconds went by without a
            // command; either ends the script and with it the connection.
            if (command.size() < kMouseCommandSize) return;
            // Locked after the read, so that Count() is not held up while the script waits for a
            // command.
            std::lock_guard lock(log.m);
            log.commands.emplace_back(command, msClock());
        }
    };
}

// On the wire the picture size comes before the position, while the actions recorded below list
// the position first: {1, 100, 50, 704, 480} goes out as 0001 02C0 01E0 0064 0032.
Bytes MouseBytes(unsigned event, unsigned w, unsigned h, unsigned x, unsigned y) {
    return B(std::string("\x00\x00\x01\xFE"
                         "0020"
                         "0089",
                         12) +
             Hex4(event) + Hex4(w) + Hex4(h) + Hex4(x) + Hex4(y));
}

// The DVR sends nothing after the login, so nothing but the mouse, or the session's own
// look at a source that cannot wake it, brings a command out before the silence timeout.
class NetClientMouseSource : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Sources, NetClientMouseSource, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Waking" : "Looked"; });

TEST_P(NetClientMouseSource, OneCommandPerIntervalCarryingTheLastAction) {
    MouseModeGuard guard;
    SetMouseMode(1);
    MouseLog log;
    Peer dvr(MouseDvr(log));
    FakeMouse mouse(GetParam());
    Client client(&mouse);
    client.net.SetTimeout(30000);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the session sleeps

    mouse.Record({1, 100, 50, 704, 480});  // the first goes at once
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }, 2000));
    // A click inside the following interval: press and release, only the release goes.
    mouse.Record({1, 10, 20, 704, 480});
    // Replaces the press, which has not been taken because the interval after the first command is
    // still running.
    mouse.Record({0, 11, 21, 704, 480});
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 2; }, 2000));
    // Time enough for a third command to arrive if the press had been kept as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_FALSE(mouse.Pending());
    client.net.StopAndWait();

    std::lock_guard lock(log.m);
    ASSERT_EQ(log.commands.size(), 2u);
    EXPECT_EQ(log.commands[0].first, MouseBytes(1, 704, 480, 100, 50));
    EXPECT_EQ(log.commands[1].first, MouseBytes(0, 704, 480, 11, 21));
    // The release was recorded as soon as the first command had arrived, so the gap comes from the
    // client holding it back.
    EXPECT_GE(MsBetween(log.commands[0].second, log.commands[1].second), 240u);
}

TEST(NetClientMouse, ModeTwoMarksTheCursorShownAndModeZeroSendsNothingButConsumes) {
    MouseModeGuard guard;
    MouseLog log;
    Peer dvr(MouseDvr(log));
    FakeMouse mouse;
    Client client(&mouse);
    client.net.SetTimeout(3000);
    client.net.Configure("127.0.0.1", dvr.Port(), 0, kPassword);
    ASSERT_TRUE(client.net.Start());
    ASSERT_TRUE(client.states.WaitCount(kConnected, 1, 3000));

    // Changed while the session runs: the mode applies to the next command without a new login.
    SetMouseMode(2);
    EXPECT_EQ(GetMouseMode(), 2);
    mouse.Record({1, 100, 50, 704, 480});
    ASSERT_TRUE(WaitUntil([&] { return log.Count() == 1; }, 2000));
    {
        std::lock_guard lock(log.m);
        EXPECT_EQ(log.commands[0].first, B(std::string("\x00\x00\x01\xFE"
                                                       "0020"
                                                       "0089"
                                                       "0101"
                                                       "02C0"
                                                       "01E0"
                                                       "0064"
                                                       "0032",
                                                       32)));
    }

    SetMouseMode(0);
    for (int i = 0; i < 3; ++i) {
        mouse.Record({2, 5 + i, 6, 704, 480});
        // Waits for each action to be taken before recording the next, which would otherwise
        // replace it. In mode 0 an action has to be cleared too, or it would be sent late once the
        // mode changed back.
        ASSERT_TRUE(WaitUntil([&] { return !mouse.Pending(); }, 2000));  // consumed anyway
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(log.Count(), 1u);
    client.net.StopAndWait();
}

TEST(NetClientMouse, ModeDefaultsToOne) {
    // Depends on the guard in the tests that change the mode, since the setting belongs to the
    // process and not to a client.
    EXPECT_EQ(GetMouseMode(), 1);
}

TEST(NetClientResolve, DottedTextIsKeptNamesAreLookedUpAndJunkIsZero) {
    struct Case {
        std::string text;
        std::string dotted;
    } cases[] = {
        {"192.0.2.10", "192.0.2.10"},
        {"127.0.0.1", "127.0.0.1"},
        {"localhost", "127.0.0.1"},
        {"zz-not-a-host.invalid", "0.0.0.0"},
        {"", "0.0.0.0"},
        {std::string(128, 'a'), "0.0.0.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveHost(c.text), c.dotted) << c.text;
}

}  // namespace
}  // namespace quorvan
