#pragma once
// The engine's view of the parts that are built on top of it: the network session and the
// local recorder. Each holds only what the engine itself calls; the engine owns the object
// it is given and works without one (no connection, no local recording).

#include <cstdint>
#include <string>

#include "platform/notify.h"

namespace quorvan {

class NetClientPart {
  public:
    virtual ~NetClientPart() = default;
    // Where the session posts WM_NET_* (the main window).
    virtual void SetNotifyWindow(Notifier* window) = 0;
    // Logged in to the DVR; read from any thread.
    virtual int IsConnected() const = 0;
    // Ends the session thread, waiting without limit.
    virtual void StopAndWait() = 0;
    // Ends the session thread, waiting at most timeoutMs; 1 when it ended.
    virtual int RequestEnd(uint32_t timeoutMs) = 0;
};

class LocalRecorderPart {
  public:
    virtual ~LocalRecorderPart() = default;
    // Header layout of the incoming units, the VideoFormat written and the layout size.
    virtual void Setup(int sourceLayout, int format, int layoutCells) = 0;
    // 0 while a recording is running or when the file cannot be made.
    virtual int Start(const std::string& path) = 0;
    virtual void Stop() = 0;
    virtual int IsRecording() const = 0;
};

}  // namespace quorvan
