// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/net_client_part.h"

#include "net/net_client.h"

namespace quorvan {

namespace {

// Forwards each call of the engine's network seam to one client object held by value, turning
// yes-or-no results into the 1 or 0 the seam uses. The engine configures it, starts its own
// worker, then calls Start.
class NetClientAdapter final : public NetClientPart {
  public:
    explicit NetClientAdapter(MouseSource* mouse) : m_client(mouse) {}

    void SetNotifyWindow(Notifier* window) override { m_client.SetNotifyWindow(window); }
    void Configure(const std::string& address, int port, const std::string& password) override {
        // The third argument is fixed at 0, so callers of the seam cannot choose it.
        m_client.Configure(address, port, 0, password);
    }
    void ConfigureRelay(const std::string& relayAddress, int relayPort, const std::string& dvrName,
                        const std::string& password) override {
        m_client.ConfigureRelay(relayAddress, relayPort, dvrName, password);
    }
    // On 0 the engine's StartSession stops the live worker it has just started.
    int Start() override { return m_client.Start() ? 1 : 0; }
    void StopAndWait() override { m_client.StopAndWait(); }
    // The result matters: on 0 the engine's destructor falls back to StopAndWait, which has no
    // time limit.
    int RequestEnd(uint32_t timeoutMs) override { return m_client.RequestEnd(timeoutMs); }
    int IsConnected() const override { return m_client.IsConnected() ? 1 : 0; }
    int IsLinkLost() const override { return m_client.IsLinkLost() ? 1 : 0; }
    int GetState() const override { return m_client.GetState(); }
    std::string GetLastErrorText() const override { return m_client.GetLastErrorText(); }
    int SendKey(int keyCode) override { return m_client.SendKey(keyCode) ? 1 : 0; }
    void SetTimeout(uint32_t ms) override { m_client.SetTimeout(ms); }
    uint32_t GetTimeout() const override { return m_client.GetTimeout(); }
    // The live loop keeps this queue's address for its whole run, so the adapter must outlive that
    // loop.
    FrameSource& VideoQueue() override { return m_client.VideoQueue(); }
    FrameSource& AudioQueue() override { return m_client.AudioQueue(); }

  private:
    CNetClient m_client;
};

}  // namespace

// The engine passes its display's mouse record and destroys the display before this part, so the
// session must have ended by then.
std::unique_ptr<NetClientPart> MakeNetClientPart(MouseSource* mouse) {
    return std::make_unique<NetClientAdapter>(mouse);
}

}  // namespace quorvan
