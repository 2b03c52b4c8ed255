// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CNetClient, the viewer's side of a DVR session. Its own worker thread optionally asks the
// relay server for the DVR's address, connects to the DVR, logs in, then receives: every
// block goes to the demultiplexer, which fills the video and audio queues for the engine's
// live loop. It sends pending mouse commands, watches for silence and reconnects. Progress
// is a state value that other threads poll and WM_NET_* posts to the notify window.
//
// The thread sleeps in one wait on its socket, the stop event and its own wake-ups (a cut
// command, a new timeout, a recorded mouse action) until the next of its deadlines: the
// silence limit, the end of the mouse interval. Nothing is looked at in short slices.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "frame/frame_queue.h"
#include "net/demultiplexer.h"
#include "net/mouse_source.h"
#include "platform/notify.h"
#include "platform/socket.h"
#include "platform/socket_event_wait.h"
#include "platform/worker_thread.h"

namespace quorvan {

constexpr int kDefaultDvrPort = 8841;
constexpr int kDefaultRelayPort = 1800;
constexpr uint32_t kInitialSilenceTimeoutMs = 5000;
constexpr uint32_t kSilencePauseMs = 1000;       // before reopening a silent session
constexpr uint32_t kRetryPauseMs = 1000;         // after a failed connection attempt
constexpr uint32_t kCommandFinishMs = 100;       // to finish a command that went in part
constexpr uint32_t kAnswerWaitMs = 5000;         // one wait for a login or relay answer
constexpr uint32_t kIdlePauseMs = 3;             // after a wait or receive that failed
constexpr uint32_t kMouseIntervalMs = 250;       // at most one mouse command per interval
constexpr uint32_t kMouseLookMs = 20;            // looks at a mouse source that cannot wake
constexpr uint32_t kReceiveBufferSize = 131072;  // one receive, the largest video unit
constexpr uint32_t kAnswerBufferSize = 32768;    // one receive of a login or relay answer
constexpr size_t kMaxAddressText = 127;          // longer address texts are refused

constexpr std::string_view kAlreadyConnectedText = "Already Connected";
constexpr std::string_view kNoServerResponseText = "No response from server.";
constexpr std::string_view kNoDvrResponseText = "No response from DVR.";
constexpr std::string_view kAddressTooLongText = "Address text too long.";
constexpr std::string_view kBadAddressText = "Invalid IP address.";
// 0.0.0.0, what an unknown name resolves to, would reach this computer itself.
constexpr std::string_view kNoAddressText = "No address to connect to (0.0.0.0).";

// The "IP Address" text as the dotted IPv4 text a direct session is configured with: a
// dotted address unchanged, else the first IPv4 address of a host-name lookup, else
// "0.0.0.0". Texts over 127 bytes give "0.0.0.0". A session refuses to connect to 0.0.0.0.
std::string ResolveHost(const std::string& text);

// The remote mouse setting, process-wide: 0 off, 1 on with the DVR's cursor hidden, 2 on with
// it shown. 1 until set.
void SetMouseMode(int mode);
int GetMouseMode();

class CNetClient : public CWorkerThread {
  public:
    // Called on the session thread whenever the NetState changes.
    using StateObserver = std::function<void(int state)>;

    // mouse may be null (no remote mouse). The queues and buffers are allocated here, once.
    explicit CNetClient(MouseSource* mouse = nullptr);
    ~CNetClient() override;  // stops the session thread first, then wipes the password

    void SetNotifyWindow(Notifier* window);
    // Set before Start; nullptr removes it.
    void SetStateObserver(StateObserver observer);

    // Addresses are dotted IPv4 texts; the DVR name and the password are UTF-8 and go to
    // the DVR as Windows-1251. Only a copy of the converted password is kept, in memory,
    // wiped when replaced and on destruction. Neither touches the network; both return true.
    bool Configure(const std::string& address, int port, int ignored, const std::string& password);
    bool ConfigureRelay(const std::string& relayAddress, int relayPort, const std::string& dvrName,
                        const std::string& password);
    // Starts the session thread at normal priority; false while one exists.
    bool Start();

    void SetTimeout(uint32_t ms);
    uint32_t GetTimeout() const;
    int GetState() const;  // NetState, 0-6
    bool IsConnected() const;
    // A logged-in session lost its connection (closed, reset, or silent past the time-out)
    // and is being reopened; cleared by the next login and when the session ends.
    bool IsLinkLost() const;
    std::string GetLastErrorText() const;

    // The 16-byte key command (key code 0-255) in one send; true only when connected and
    // all 16 bytes went. Safe from any thread. It does not wait for a full send buffer (the
    // key is dropped); a command that went in part is finished within kCommandFinishMs, or
    // the connection is given up and reopened, so that no part of one is left on the wire.
    bool SendKey(int keyCode);

    CFrameQueue& VideoQueue() { return m_videoQueue; }
    CFrameQueue& AudioQueue() { return m_audioQueue; }
    // The DVR status words 1-5 (index 0-4) from the last status messages; 0 for another index.
    uint16_t StatusWord(int index) const;

  protected:
    void Run() override;  // the session loop, with its wait set up

  private:
    void RunSession();
    // Hands the demultiplexer's posts on to the notify window, which may be set at any time,
    // and keeps a copy of the status words for readers on other threads.
    class Forwarder final : public Notifier {
      public:
        explicit Forwarder(CNetClient& owner) : m_owner(owner) {}
        void Post(uint32_t message, intptr_t wParam, intptr_t lParam) override;

      private:
        CNetClient& m_owner;
    };

    bool ConnectRelay();
    bool QueryRelay();
    bool ConnectDvr();
    // On success the stream bytes that came with the answer are at the start of m_receive,
    // streamBytes of them.
    bool Login(size_t& streamBytes);
    bool OpenConnection(bool relay);
    // Repeated 5-second waits for an answer on socket, from start on. True when data came;
    // otherwise m_stopped on a stop request, timeoutText after the silence timeout, and the
    // previous text on a wait error.
    bool AwaitAnswer(SocketHandle socket, uint32_t start, std::string_view timeoutText);
    // After a wake-up that did not complete the answer: true, with timeoutText, once the
    // silence timeout has passed since start. A peer that keeps sending part answers never
    // lets a wait end empty.
    bool AnswerTimedOut(uint32_t start, std::string_view timeoutText);
    // Waits up to ms for wanted on socket, or for the stop request: as SocketPollMs, or
    // kSocketWaitEvent when the session is to stop. The session's other wake-ups are taken
    // on the way: whatever they ask for is done by the loop's next pass.
    int WaitSocket(SocketHandle socket, int wanted, uint32_t ms, int* ready);
    // Clears the wake-ups before the loop looks at what they stand for.
    void ResetWakeUps();
    // The milliseconds from now until more than the silence timeout has passed since start
    // (0 when it has), at least 1.
    uint32_t UntilTimeout(uint32_t start) const;
    void SendMouse(int eventCode, int width, int height, int x, int y);
    // One command on the DVR socket, whole or not at all (see SendKey); true when it went.
    bool SendCommand(const uint8_t* bytes, size_t size);
    void SetDvrSocket(SocketHandle socket);
    // Closes the DVR socket (shutting down as asked, or resetting a lost connection) and
    // clears connected.
    void CloseDvrSocket(SocketShutdownHow how);
    void SetState(int state);
    void SetLastError(std::string_view text);
    void SetLastSystemError(int error);
    void Post(uint32_t message);
    // Waits ms on the stop event; true when the session is to stop.
    bool PauseOrStop(uint32_t ms);

    MouseSource* m_mouse;
    std::atomic<Notifier*> m_notify{nullptr};
    Forwarder m_forwarder{*this};
    StateObserver m_observer;

    // Configuration, written by the owner, read by the session thread.
    mutable std::mutex m_configLock;
    std::string m_dvrAddress;
    uint16_t m_dvrPort = kDefaultDvrPort;
    std::string m_password;  // Windows-1251
    bool m_useRelay = false;
    std::string m_relayAddress;
    uint16_t m_relayPort = kDefaultRelayPort;
    std::string m_dvrName;  // Windows-1251
    std::atomic<uint32_t> m_timeout{kInitialSilenceTimeoutMs};

    // Set from other threads for what the session thread must act on without waiting for
    // data: a cut command, a changed timeout. Watched, with the stop event and the mouse
    // source's event, by the wait of the running session (null between sessions).
    Event m_wake;
    Event* m_mouseEvent = nullptr;
    SocketEventWait* m_waiter = nullptr;

    // The DVR socket changes only on the session thread, under m_socketLock, which every
    // send from another thread takes too, so no send can reach a closed or reused handle.
    std::mutex m_socketLock;
    SocketHandle m_dvrSocket = kInvalidSocket;
    SocketHandle m_relaySocket = kInvalidSocket;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_linkLost{false};
    // A command went out in part and could not be finished: the session thread closes the
    // connection and reopens it. Set and cleared under m_socketLock.
    std::atomic<bool> m_lost{false};
    bool m_relayDone = false;
    bool m_denied = false;
    bool m_stopped = false;  // the last failed step ended on the stop request
    std::atomic<int> m_state{0};

    mutable std::mutex m_errorLock;
    std::string m_lastError;

    bool m_mouseSent = false;  // until the first command, the next may go at once
    uint32_t m_lastMouseTime = 0;

    std::unique_ptr<uint8_t[]> m_receive;
    CFrameQueue m_videoQueue;
    CFrameQueue m_audioQueue;
    CDemultiplexer m_demux;
    std::atomic<uint16_t> m_status[5];
};

}  // namespace quorvan
