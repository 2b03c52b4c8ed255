// The worker's body in client mode.
//
// For now it only waits for the stop request; playState stays 0 in client mode. The live
// loop proper (units from the network client's queues, decoding, presenting, sound,
// recording) replaces this body.

#include "engine/player_engine.h"

namespace quorvan {

namespace {
constexpr uint32_t kStopWaitMs = 200;
}  // namespace

void CPlayerEngine::RunLive() {
    while (!ShouldStop()) StopEvent().Wait(kStopWaitMs);
    FinishLoop();
}

}  // namespace quorvan
