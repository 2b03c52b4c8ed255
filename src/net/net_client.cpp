// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/net_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/code_page.h"
#include "net/commands.h"
#include "net/md5.h"
#include "platform/ms_clock.h"

namespace quorvan {

namespace {

// NetState values, as GetState reports them.
constexpr int kStateIdle = 0;
constexpr int kStateConnecting = 1;
constexpr int kStateLoggingIn = 2;
constexpr int kStateConnected = 3;
constexpr int kStateRelayConnecting = 4;
constexpr int kStateRelayQuerying = 5;
constexpr int kStateRelayAnswered = 6;

// One setting for the whole process, shared by all clients. Relaxed access is enough because no
// other data is published along with it.
std::atomic<int> g_mouseMode{1};

// Overwrites every byte the string owns, then empties it.
void WipeString(std::string& s) {
    // Growing to the capacity does not reallocate, and it brings the leftovers of a longer earlier
    // value within reach of the wipe.
    s.resize(s.capacity());
    SecureWipe(s.data(), s.size());
    s.clear();
}

}  // namespace

// Dotted text comes back unchanged. Text that is too long or can't be resolved yields address 0 in
// dotted form, which OpenConnection refuses with kNoAddressText.
std::string ResolveHost(const std::string& text) {
    uint32_t address = 0;
    if (text.size() > kMaxAddressText) return FormatDottedIPv4(0);
    if (ParseDottedIPv4(text, &address)) return text;
    if (!LookupIPv4(text, &address)) address = 0;
    return FormatDottedIPv4(address);
}

void SetMouseMode(int mode) {
    g_mouseMode.store(mode, std::memory_order_relaxed);
}

int GetMouseMode() {
    return g_mouseMode.load(std::memory_order_relaxed);
}

// Called by the demultiplexer on the session thread. The status words are copied before the
// message is posted, so a window reacting to it reads the new ones, and other threads can read
// them without touching the demultiplexer.
void CNetClient::Forwarder::Post(uint32_t message, intptr_t wParam, intptr_t lParam) {
    if (message == WM_NET_STATUS)
        for (int i = 0; i < 5; ++i) m_owner.m_status[i] = m_owner.m_demux.StatusWord(i);
    if (Notifier* window = m_owner.m_notify.load()) window->Post(message, wParam, lParam);
}

// The demultiplexer is given the forwarder rather than the window, so SetNotifyWindow can change
// the window at any time without informing it.
CNetClient::CNetClient(MouseSource* mouse)
    : m_mouse(mouse),
      m_receive(new uint8_t[kReceiveBufferSize]),
      m_demux(m_videoQueue, m_audioQueue, &m_forwarder) {
    m_videoQueue.Allocate(kVideoQueueBufferSize, kFrameQueueBuffers);
    m_audioQueue.Allocate(kAudioQueueBufferSize, kFrameQueueBuffers);
    for (auto& word : m_status) word = 0;
}

CNetClient::~CNetClient() {
    // The thread has to end before the members go, since Run uses the queues, the socket and the
    // password.
    StopAndWait();
    std::lock_guard lock(m_configLock);
    WipeString(m_password);
}

void CNetClient::SetNotifyWindow(Notifier* window) {
    m_notify = window;
}

void CNetClient::SetStateObserver(StateObserver observer) {
    m_observer = std::move(observer);
}

// Takes effect at the next connection attempt; an open connection is left alone. Nothing is
// checked here: a malformed address shows up later as an error text from OpenConnection, and port
// keeps its low 16 bits.
bool CNetClient::Configure(const std::string& address, int port, int /*ignored*/,
                           const std::string& password) {
    std::lock_guard lock(m_configLock);
    m_useRelay = false;
    m_dvrAddress = address;
    m_dvrPort = static_cast<uint16_t>(port);
    // Wiped before the new text is written, so that a reallocation during the conversion leaves no
    // old password in freed memory.
    WipeString(m_password);
    Utf8ToWindows1251(password, m_password);
    return true;
}

// The DVR's own address and port are not set here: QueryRelay fills them in from the relay's
// answer.
bool CNetClient::ConfigureRelay(const std::string& relayAddress, int relayPort,
                                const std::string& dvrName, const std::string& password) {
    std::lock_guard lock(m_configLock);
    m_useRelay = true;
    m_relayAddress = relayAddress;
    m_relayPort = static_cast<uint16_t>(relayPort);
    m_dvrName = Utf8ToWindows1251(dvrName);
    WipeString(m_password);
    Utf8ToWindows1251(password, m_password);
    return true;
}

bool CNetClient::Start() {
    return CWorkerThread::Start(ThreadPriority::Normal) != 0;
}

void CNetClient::SetTimeout(uint32_t ms) {
    m_timeout = ms;
    m_wake.Set();  // a wait running to the old limit takes the new one
}

uint32_t CNetClient::GetTimeout() const {
    return m_timeout;
}

int CNetClient::GetState() const {
    return m_state;
}

bool CNetClient::IsConnected() const {
    return m_connected;
}

bool CNetClient::IsLinkLost() const {
    return m_linkLost;
}

std::string CNetClient::GetLastErrorText() const {
    std::lock_guard lock(m_errorLock);
    return m_lastError;
}

uint16_t CNetClient::StatusWord(int index) const {
    return index >= 0 && index < 5 ? m_status[index].load() : 0;
}

bool CNetClient::SendKey(int keyCode) {
    if (keyCode < 0 || keyCode > 255) return false;
    uint8_t command[kKeyCommandSize];
    BuildKeyCommand(static_cast<uint8_t>(keyCode), command);
    return SendCommand(command, sizeof command);
}

bool CNetClient::SendCommand(const uint8_t* bytes, size_t size) {
    std::lock_guard lock(m_socketLock);
    if (!m_connected || m_dvrSocket == kInvalidSocket) return false;
    // The caller is often the user-interface thread: a send buffer too full to take any of
    // the command drops it. Part of one on the wire would misframe whatever the DVR reads
    // next, so a command that went in part is finished, or the connection is given up.
    const long sent = SocketSendWhole(m_dvrSocket, bytes, size, kCommandFinishMs);
    if (sent == static_cast<long>(size)) return true;
    if (sent > 0) {
        SocketSetLinger(m_dvrSocket, true, 0);  // closing resets it: the rest is dropped
        m_connected = false;
        m_lost = true;
        m_wake.Set();
    }
    return false;
}

void CNetClient::SendMouse(int eventCode, int width, int height, int x, int y) {
    const int mode = GetMouseMode();
    if (mode == 0) return;
    uint8_t command[kMouseCommandSize];
    BuildMouseCommand(eventCode, mode, width, height, x, y, command);
    SendCommand(command, sizeof command);
}

void CNetClient::SetDvrSocket(SocketHandle socket) {
    std::lock_guard lock(m_socketLock);
    m_dvrSocket = socket;
}

// m_connected is cleared under the same lock SendCommand takes, so a command waiting for the lock
// finds the connection gone instead of using a closed socket.
void CNetClient::CloseDvrSocket(SocketShutdownHow how) {
    std::lock_guard lock(m_socketLock);
    m_connected = false;
    // A shutdown would send what is queued, the rest of a cut command with it.
    if (!m_lost) SocketShutdown(m_dvrSocket, how);
    m_lost = false;
    SocketClose(m_dvrSocket);
}

void CNetClient::SetState(int state) {
    // The exchange filters out repeats, so the observer hears about changes and not about each
    // call. It runs on the calling thread, which for Run's states is the session thread.
    if (m_state.exchange(state) == state) return;
    if (m_observer) m_observer(state);
}

void CNetClient::SetLastError(std::string_view text) {
    std::lock_guard lock(m_errorLock);
    m_lastError.assign(text);
}

void CNetClient::SetLastSystemError(int error) {
    SetLastError(SocketErrorText(error));
}

void CNetClient::Post(uint32_t message) {
    if (Notifier* window = m_notify.load()) window->Post(message, 0, 0);
}

// Waits on the stop event rather than sleeping, so a stop request ends the pause early. Run
// ignores the result because its loop tests ShouldStop at the top.
bool CNetClient::PauseOrStop(uint32_t ms) {
    if (ShouldStop()) return true;
    StopEvent().Wait(ms);
    return ShouldStop();
}

void CNetClient::ResetWakeUps() {
    m_wake.Reset();
    if (m_mouseEvent) m_mouseEvent->Reset();
}

int CNetClient::WaitSocket(SocketHandle socket, int wanted, uint32_t ms, int* ready) {
    const uint32_t start = msClock();
    for (;;) {
        if (ShouldStop()) return kSocketWaitEvent;
        const uint32_t spent = MsBetween(start, msClock());
        const uint32_t left = ms == kInfinite ? kInfinite : ms > spent ? ms - spent : 0;
        const int result = m_waiter->Wait(socket, wanted, left, ready);
        if (result != kSocketWaitEvent) return result;
        if (ShouldStop()) return kSocketWaitEvent;
        // Not the stop: the loop's next pass looks at whatever the wake-up stood for.
        ResetWakeUps();
        if (left == 0) return 0;
    }
}

uint32_t CNetClient::UntilTimeout(uint32_t start) const {
    const uint32_t spent = MsBetween(start, msClock());
    const uint32_t limit = m_timeout.load();
    return spent > limit ? 0 : std::min<uint32_t>(limit - spent + 1, kInfinite - 1);
}

void CNetClient::Run() {
    // The stop event is not reset here: Start already did, and a stop requested between
    // Start and this point must not be lost.
    SocketEventWait waiter;
    waiter.Watch(StopEvent());
    waiter.Watch(m_wake);
    m_mouseEvent = m_mouse ? m_mouse->RecordedEvent() : nullptr;
    if (m_mouseEvent) waiter.Watch(*m_mouseEvent);
    m_waiter = &waiter;
    RunSession();
    m_waiter = nullptr;
    m_mouseEvent = nullptr;
}

void CNetClient::RunSession() {
    uint32_t lastReceive = msClock();
    for (;;) {
        // Before the looks below: a wake-up from now on ends this pass's wait at once.
        ResetWakeUps();
        if (ShouldStop()) {
            if (m_connected && m_dvrSocket != kInvalidSocket) {
                uint8_t notice[kDisconnectNoticeSize];
                BuildDisconnectNotice(notice);
                SendCommand(notice, sizeof notice);
            }
            break;
        }

        bool useRelay;
        {
            std::lock_guard lock(m_configLock);
            useRelay = m_useRelay;
        }
        if (useRelay && !m_relayDone) {
            SetState(kStateRelayConnecting);
            if (!ConnectRelay()) {
                SetState(kStateIdle);
                PauseOrStop(kRetryPauseMs);
                continue;
            }
            SetState(kStateRelayQuerying);
            if (!QueryRelay()) {
                SetState(kStateIdle);
                if (!m_stopped) Post(WM_NET_DENIED);
                break;
            }
            SetState(kStateRelayAnswered);
            lastReceive = msClock();
        }

        if (m_lost) {
            // A command was cut short: the connection goes, as a silent one does.
            CloseDvrSocket(SocketShutdownHow::Both);
            PauseOrStop(kSilencePauseMs);
            continue;
        }

        if (!m_connected) {
            SetState(kStateConnecting);
            if (!ConnectDvr()) {
                SetState(kStateIdle);
                PauseOrStop(kRetryPauseMs);
                continue;
            }
            SetState(kStateLoggingIn);
            size_t streamBytes = 0;
            if (!Login(streamBytes)) {
                SetState(kStateIdle);
                if (!m_stopped) Post(m_denied ? WM_NET_DENIED : WM_NET_LOGINFAILED);
                break;
            }
            m_linkLost = false;
            SetState(kStateConnected);
            // Many DVRs send the first picture in the answer's own segment.
            if (streamBytes) m_demux.Demultiplex(m_receive.get(), streamBytes);
            lastReceive = msClock();
        }

        // Mouse: at most one command per interval, the oldest action still waiting (the
        // source merges moves, never a press or a release).
        uint32_t now = msClock();
        uint32_t waitMs = kInfinite;
        MouseAction action;
        if (m_mouse && m_mouse->ReadMouse(action)) {
            const uint32_t since = MsBetween(m_lastMouseTime, now);
            if (!m_mouseSent || since >= kMouseIntervalMs) {
                SendMouse(action.state, action.width, action.height, action.x, action.y);
                m_mouse->ClearMousePending();
                m_mouseSent = true;
                m_lastMouseTime = now;
                waitMs = kMouseIntervalMs;  // another action may be waiting behind this one
            } else {
                waitMs = kMouseIntervalMs - since;
            }
        } else if (m_mouse && !m_mouseEvent) {
            waitMs = kMouseLookMs;
        }

        if (MsBetween(lastReceive, now) > m_timeout.load()) {
            CloseDvrSocket(SocketShutdownHow::Both);
            m_linkLost = true;
            PauseOrStop(kSilencePauseMs);  // the state stays "connected" meanwhile
            continue;
        }

        // Until data, a wake-up, or the silence limit or the mouse interval runs out.
        int ready = 0;
        waitMs = std::min(waitMs, UntilTimeout(lastReceive));
        const int polled = m_waiter->Wait(m_dvrSocket, kSocketReadable, waitMs, &ready);
        if (polled == 0 || polled == kSocketWaitEvent) continue;
        if (polled < 0) {
            PauseOrStop(kIdlePauseMs);  // never spin on a failing wait
            continue;
        }
        const long n = SocketRecv(m_dvrSocket, m_receive.get(), kReceiveBufferSize);
        const int error = n < 0 ? SocketLastError() : 0;
        if (n > 0) {
            m_demux.Demultiplex(m_receive.get(), static_cast<size_t>(n));
            lastReceive = msClock();
        } else if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            PauseOrStop(kIdlePauseMs);  // a socket left non-blocking by a slow connect
        } else {
            // The DVR closed the connection, reset it or vanished: no more data can come on
            // it, so it is reopened now instead of at the silence limit, and said so.
            CloseDvrSocket(SocketShutdownHow::Both);
            m_linkLost = true;
            PauseOrStop(kSilencePauseMs);  // the state stays "connected" meanwhile
        }
    }

    CloseDvrSocket(SocketShutdownHow::Both);
    SocketClose(m_relaySocket);
    m_relayDone = false;
    m_linkLost = false;
    SetState(kStateIdle);
}

bool CNetClient::ConnectRelay() {
    return OpenConnection(true);
}

bool CNetClient::ConnectDvr() {
    return OpenConnection(false);
}

bool CNetClient::OpenConnection(bool relay) {
    m_stopped = false;
    SocketHandle current = relay ? m_relaySocket : m_dvrSocket;
    if (current != kInvalidSocket) {
        SetLastError(kAlreadyConnectedText);
        if (relay) {
            SocketShutdown(m_relaySocket, SocketShutdownHow::Receive);
            SocketClose(m_relaySocket);
        } else {
            CloseDvrSocket(SocketShutdownHow::Receive);
        }
        return false;
    }

    std::string address;
    uint16_t port;
    {
        std::lock_guard lock(m_configLock);
        address = relay ? m_relayAddress : m_dvrAddress;
        port = relay ? m_relayPort : m_dvrPort;
    }
    if (address.size() > kMaxAddressText) {
        SetLastError(kAddressTooLongText);
        return false;
    }
    uint32_t to = 0;
    if (!ParseDottedIPv4(address, &to)) {
        SetLastError(kBadAddressText);
        return false;
    }
    if (to == 0) {
        // The system would connect to this computer and hand it the password's digest.
        SetLastError(kNoAddressText);
        return false;
    }

    SocketHandle s = SocketCreateTcp();
    if (s == kInvalidSocket) {
        SetLastSystemError(SocketLastError());
        return false;
    }
    if (!SocketSetNonBlocking(s, true)) {
        SetLastSystemError(SocketLastError());
        SocketClose(s);
        return false;
    }
    const uint32_t start = msClock();
    if (SocketConnect(s, to, port) == ConnectStatus::Failed) {
        SetLastSystemError(SocketLastError());
        SocketClose(s);
        return false;
    }
    if (relay) {
        m_relaySocket = s;
        SocketSetNoDelay(s, true);
        SocketSetKeepAlive(s, true);
        SocketSetLinger(s, true, 1);
    } else {
        SetDvrSocket(s);
    }
    auto close = [&] {
        if (relay)
            SocketClose(m_relaySocket);
        else
            CloseDvrSocket(SocketShutdownHow::Both);
    };

    while (!ShouldStop()) {
        int ready = 0;
        const int polled =
            WaitSocket(s, kSocketReadable | kSocketWritable, UntilTimeout(start), &ready);
        if (polled == kSocketWaitEvent) break;  // the stop request
        if (polled == 0) {
            if (MsBetween(start, msClock()) <= m_timeout.load()) continue;
            // No answer in time: the next pass tries again. The previous text stays.
            close();
            return false;
        }
        if (polled < 0 || !(ready & (kSocketReadable | kSocketWritable))) {
            close();
            return false;
        }
        int error = 0;
        if (!SocketPendingError(s, &error)) {
            close();
            return false;
        }
        if (error != 0) {
            // Refused or unreachable: this attempt fails and the next pass tries again,
            // rather than logging in on a dead socket.
            SetLastSystemError(error);
            close();
            return false;
        }
        if (!SocketSetNonBlocking(s, false)) {
            SetLastSystemError(SocketLastError());
            close();
            return false;
        }
        return true;
    }

    m_stopped = true;
    close();
    if (relay) m_relayDone = false;
    return false;
}

bool CNetClient::AwaitAnswer(SocketHandle socket, uint32_t start, std::string_view timeoutText) {
    for (;;) {
        // One answer wait; a stop request ends it at once.
        int ready = 0;
        const int polled = WaitSocket(socket, kSocketReadable, kAnswerWaitMs, &ready);
        if (polled == kSocketWaitEvent) {
            m_stopped = true;
            return false;
        }
        if (polled < 0) return false;  // a wait error keeps the previous text
        if (polled > 0) return true;   // a hang-up or error is read as an answer
        if (MsBetween(start, msClock()) > m_timeout.load()) {
            SetLastError(timeoutText);
            return false;
        }
    }
}

// Called after a partial answer. Bytes trickling in make AwaitAnswer return before it compares the
// total time, so without this test they could prolong the exchange indefinitely.
bool CNetClient::AnswerTimedOut(uint32_t start, std::string_view timeoutText) {
    if (MsBetween(start, msClock()) <= m_timeout.load()) return false;
    SetLastError(timeoutText);
    return true;
}

bool CNetClient::QueryRelay() {
    m_stopped = false;
    auto fail = [&] {
        SocketClose(m_relaySocket);
        m_relayDone = false;
        return false;
    };

    uint8_t query[kRelayQuerySize];
    {
        std::lock_guard lock(m_configLock);
        BuildRelayQuery(m_dvrName, query);
    }
    if (SocketSend(m_relaySocket, query, sizeof query) != static_cast<long>(sizeof query)) {
        SetLastSystemError(SocketLastError());
        return fail();
    }

    // The answer is gathered until its fields are in, however it was cut.
    const uint32_t start = msClock();
    uint8_t* const buffer = m_receive.get();
    size_t have = 0;
    for (;;) {
        if (!AwaitAnswer(m_relaySocket, start, kNoServerResponseText)) return fail();
        const long n = SocketRecv(m_relaySocket, buffer + have, kAnswerBufferSize);
        if (n > 0) have += static_cast<size_t>(n);
        static constexpr uint8_t kBlank[sizeof kRelayMarker] = {};
        const size_t head = std::min(have, sizeof kRelayMarker);
        // A relay that knows no such name may answer with zeros where the marker stands.
        const bool marked =
            std::memcmp(buffer, kRelayMarker, head) == 0 || std::memcmp(buffer, kBlank, head) == 0;
        if (n <= 0 || !marked) {
            SetLastError(kRelayErrorText);
            return fail();
        }
        if (have >= kRelayAnswerMinSize) break;
        if (AnswerTimedOut(start, kNoServerResponseText)) return fail();
    }
    if (RelayAnswerKnowsNoDvr(buffer, have)) {
        SetLastError(kRelayUnknownNameText);
        return fail();
    }
    if (std::memcmp(buffer, kRelayMarker, sizeof kRelayMarker) != 0) {
        SetLastError(kRelayErrorText);
        return fail();
    }
    RelayAnswer answer;
    ParseRelayAnswer(buffer, have, answer);
    m_relayDone = true;
    {
        std::lock_guard lock(m_configLock);
        m_dvrAddress = answer.DottedAddress();
        m_dvrPort = answer.port;
    }
    SocketClose(m_relaySocket);
    return true;
}

bool CNetClient::Login(size_t& streamBytes) {
    m_stopped = false;
    m_denied = false;
    streamBytes = 0;
    auto fail = [&] {
        CloseDvrSocket(SocketShutdownHow::Both);
        return false;
    };

    uint8_t request[kLoginRequestSize];
    {
        std::lock_guard lock(m_configLock);
        BuildLoginRequest(m_password, request);
    }
    const long sent = SocketSend(m_dvrSocket, request, sizeof request);
    const int sendError = SocketLastError();
    SecureWipe(request, sizeof request);
    if (sent != static_cast<long>(sizeof request)) {
        SetLastSystemError(sendError);
        return fail();
    }

    // Answers are gathered until each is whole, however the segments cut or join them, and
    // acted on in turn. Neither a pending answer nor a part of one renews the start.
    const uint32_t start = msClock();
    uint8_t* const buffer = m_receive.get();
    size_t have = 0;  // never more than one part answer (under 1024 bytes) between receives
    for (;;) {
        if (!AwaitAnswer(m_dvrSocket, start, kNoDvrResponseText)) return fail();
        const long n = SocketRecv(m_dvrSocket, buffer + have, kAnswerBufferSize);
        if (n <= 0) {  // closed or broken before a whole answer
            SetLastError(kLoginErrorText);
            return fail();
        }
        have += static_cast<size_t>(n);
        size_t used = 0;
        const LoginAnswer answer = TakeLoginAnswers(buffer, have, &used);
        switch (answer.kind) {
            case LoginAnswerKind::Pending:
                break;
            case LoginAnswerKind::Accepted:
                m_connected = true;
                streamBytes = have - used;
                std::memmove(buffer, buffer + used, streamBytes);
                return true;
            case LoginAnswerKind::Refused:
                SetLastError(LoginReasonText(answer.reason));
                return fail();
            case LoginAnswerKind::Denied:
                m_denied = true;
                SetLastError(LoginReasonText(answer.reason));
                return fail();
            case LoginAnswerKind::Unrecognised:
                SetLastError(kLoginErrorText);
                return fail();
        }
        have -= used;
        std::memmove(buffer, buffer + used, have);
        if (AnswerTimedOut(start, kNoDvrResponseText)) return fail();
    }
}

}  // namespace quorvan
