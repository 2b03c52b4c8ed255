#pragma once
// CNetClient, the viewer's side of a DVR session. Its own worker thread optionally asks the
// relay server for the DVR's address, connects to the DVR, logs in, then receives: every
// block goes to the demultiplexer, which fills the video and audio queues for the engine's
// live loop. It sends pending mouse commands, watches for silence and reconnects. Progress
// is a state value that other threads poll and WM_NET_* posts to the notify window.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/frame_queue.h"
#include "net/demultiplexer.h"
#include "net/mouse_source.h"
#include "platform/notify.h"
#include "platform/worker_thread.h"

namespace quorvan {

constexpr int kDefaultDvrPort = 8841;
constexpr int kDefaultRelayPort = 1800;
constexpr uint32_t kInitialSilenceTimeoutMs = 5000;
constexpr uint32_t kSilencePauseMs = 1000;       // before reopening a silent session
constexpr uint32_t kAnswerWaitMs = 5000;         // one wait for a login or relay answer
constexpr uint32_t kConnectPollMs = 100;         // one wait of a connection attempt
constexpr uint32_t kMouseIntervalMs = 250;       // at most one mouse command per interval
constexpr uint32_t kReceiveBufferSize = 131072;  // one receive, the largest video unit
constexpr uint32_t kAnswerBufferSize = 32768;    // one receive of a login or relay answer
constexpr size_t kMaxAddressText = 127;          // longer address texts are refused

constexpr std::string_view kAlreadyConnectedText = "Already Connected";
constexpr std::string_view kNoServerResponseText = "No response from server.";
constexpr std::string_view kNoDvrResponseText = "No response from DVR.";

// The "IP Address" text as the dotted IPv4 text a direct session is configured with: a
// dotted address unchanged, else the first IPv4 address of a host-name lookup, else
// "0.0.0.0". Texts over 127 bytes give "0.0.0.0".
std::string ResolveHost(const std::string& text);

// The remote mouse setting, process-wide: 0 off, 1 on with the DVR's cursor hidden, 2 on with
// it shown.
void SetMouseMode(int mode);
int GetMouseMode();

class CNetClient : public CWorkerThread {
  public:
    // mouse may be null (no remote mouse). The queues and buffers are allocated here, once.
    explicit CNetClient(MouseSource* mouse = nullptr);
    ~CNetClient() override;  // stops the session thread first

    void SetNotifyWindow(Notifier* window);
    // Address texts are 8-bit code-page bytes (the caller converts from the user's text).
    // Neither touches the network; both return true.
    bool Configure(const std::string& address, int port, int ignored, const std::string& password);
    bool ConfigureRelay(const std::string& relayAddress, int relayPort, const std::string& dvrName,
                        const std::string& password);
    // Starts the session thread at normal priority; false while one exists.
    bool Start();

    void SetTimeout(uint32_t ms);
    uint32_t GetTimeout() const;
    int GetState() const;  // NetState, 0-6
    bool IsConnected() const;
    std::string GetLastErrorText() const;

    // The 16-byte key command in one send; true only when connected and all 16 bytes went.
    bool SendKey(int keyCode);

    CFrameQueue& VideoQueue();
    CFrameQueue& AudioQueue();
    // The DVR status words 1-5 (index 0-4) from the last status messages.
    uint16_t StatusWord(int index) const;

  protected:
    void Run() override;  // the session loop

  private:
    struct Session;
    std::unique_ptr<Session> m_session;
};

}  // namespace quorvan
