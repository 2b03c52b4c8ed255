// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's network session part: a CNetClient behind the engine's seam.

#include "engine/net_client_part.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "engine/player_engine.h"
#include "platform/socket.h"
#include "platform/wave_device.h"

namespace quorvan {
namespace {

// A loopback port on which nothing listens.
uint16_t ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(NetClientPart, PassesTheSessionThroughToTheClient) {
    auto part = MakeNetClientPart(nullptr);
    ASSERT_TRUE(part);
    RecordingNotifier notices;
    part->SetNotifyWindow(&notices);
    EXPECT_EQ(part->GetTimeout(), 5000u);
    part->SetTimeout(1200);
    EXPECT_EQ(part->GetTimeout(), 1200u);
    EXPECT_EQ(part->GetState(), kNetIdle);
    EXPECT_EQ(part->IsConnected(), 0);
    EXPECT_EQ(part->SendKey(0x15), 0);

    part->Configure("127.0.0.1", ClosedPort(), "secret");
    ASSERT_EQ(part->Start(), 1);
    EXPECT_EQ(part->Start(), 0);  // one session at a time
    // A refused connection is retried; its text is the system's.
    const auto start = std::chrono::steady_clock::now();
    while (part->GetLastErrorText().empty() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(part->GetLastErrorText(), SocketErrorText(ECONNREFUSED));
    EXPECT_EQ(part->IsConnected(), 0);
    EXPECT_EQ(part->RequestEnd(5000), 1);
    EXPECT_EQ(part->GetState(), kNetIdle);
    EXPECT_TRUE(notices.Messages().empty());

    // The queues are the client's, allocated once: empty, nothing waiting.
    uint8_t buffer[16];
    FrameUnit unit{buffer, sizeof buffer, 0, {}};
    EXPECT_EQ(part->VideoQueue().Get(unit), 0);
    EXPECT_EQ(part->AudioQueue().Get(unit), 0);
    EXPECT_FALSE(part->VideoQueue().DataEvent().IsSet());
    part->StopAndWait();
}

// An engine that makes its own network client connects through it.
TEST(NetClientPart, TheDefaultEngineConnectsThroughItsOwnClient) {
    NullWaveDevice sound;
    EngineParts parts;
    parts.ownNetClient = true;
    parts.waveDevice = &sound;
    CPlayerEngine engine(std::move(parts));
    ASSERT_EQ(engine.SetMode(kModeClient, 1), 1);
    EXPECT_EQ(engine.GetTimeout(), 5000u);
    ASSERT_EQ(engine.Connect("127.0.0.1", ClosedPort(), ""), 1);
    const auto start = std::chrono::steady_clock::now();
    while (engine.LastError().empty() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(engine.LastError(), SocketErrorText(ECONNREFUSED));
    EXPECT_EQ(engine.Disconnect(), 1);
    EXPECT_EQ(engine.GetState(), kNetIdle);
    EXPECT_FALSE(engine.HasThread());
}

}  // namespace
}  // namespace quorvan
