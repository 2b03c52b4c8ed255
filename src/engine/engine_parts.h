// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's view of the parts that are built beside it: the network session and the
// local recorder. Each holds only what the engine itself calls; the engine owns the object
// it is given.

#include <cstdint>
#include <string>

#include "frame/frame_queue.h"
#include "platform/notify.h"

namespace quorvan {

// NetState as GetState reports it.
enum NetState : int {
    kNetIdle = 0,
    kNetConnecting = 1,
    kNetLoggingIn = 2,
    kNetConnected = 3,
    kNetRelayConnecting = 4,
    kNetRelayQuerying = 5,
    kNetRelayAnswered = 6,
};

class NetClientPart {
  public:
    virtual ~NetClientPart() = default;
    // Where the session posts WM_NET_* (the main window).
    virtual void SetNotifyWindow(Notifier* window) = 0;
    // A direct session to address (dotted IPv4 text) and port. Touches no socket.
    virtual void Configure(const std::string& address, int port, const std::string& password) = 0;
    // A session through the relay server, which names the DVR's address.
    virtual void ConfigureRelay(const std::string& relayAddress, int relayPort,
                                const std::string& dvrName, const std::string& password) = 0;
    // Starts the session thread; 0 while one runs.
    virtual int Start() = 0;
    // Ends the session thread, waiting without limit.
    virtual void StopAndWait() = 0;
    // Ends the session thread, waiting at most timeoutMs; 1 when it ended.
    virtual int RequestEnd(uint32_t timeoutMs) = 0;
    // Logged in to the DVR; read from any thread.
    virtual int IsConnected() const = 0;
    // 1 while a session that was logged in reconnects after losing its connection.
    virtual int IsLinkLost() const { return 0; }
    virtual int GetState() const = 0;
    virtual std::string GetLastErrorText() const = 0;
    // The key command to the DVR; 0 when not connected or not all of it was sent.
    virtual int SendKey(int keyCode) = 0;
    // Answer timeout and silence limit, milliseconds.
    virtual void SetTimeout(uint32_t ms) = 0;
    virtual uint32_t GetTimeout() const = 0;
    // The received units, for the live loop (its only consumer).
    virtual FrameSource& VideoQueue() = 0;
    virtual FrameSource& AudioQueue() = 0;
};

class LocalRecorderPart {
  public:
    virtual ~LocalRecorderPart() = default;
    // Header layout of the incoming units, the VideoFormat written and the layout size.
    virtual void Setup(int sourceLayout, int format, int layoutCells) = 0;
    // 0 while a recording is running or when the file cannot be made. An existing file at
    // path is kept; the recording then takes the next free name ("name-2.ZRF", ...).
    virtual int Start(const std::string& path) = 0;
    virtual void Stop() = 0;
    virtual int IsRecording() const = 0;
    // Bytes in the file so far, and its path once made; for the window's indicator.
    virtual uint64_t BytesWritten() const { return 0; }
    virtual std::string Path() const { return {}; }
    // One live video unit (start code included) as received; the recorder may rewrite its
    // header in place. 1 when it was taken.
    virtual int WriteVideo(uint8_t* unit, uint32_t n) = 0;
    // One live audio unit's sample bytes. 1 when they were taken.
    virtual int WriteAudio(const uint8_t* samples, uint32_t n) = 0;
};

}  // namespace quorvan
