// The worker's body in player mode.
//
// For now it follows the commands only: it sleeps until a command or the stop request
// arrives and enters the command's play state, without reading the recording. The
// playback proper (reading, decoding, presenting, sound and pacing) replaces this body.

#include "engine/player_engine.h"

namespace quorvan {

namespace {
// Bounds each sleep, so that a stop given by the running flag alone is seen as well.
constexpr uint32_t kCommandWaitMs = 200;
}  // namespace

void CPlayerEngine::RunFilePlayback() {
    Event* const events[] = {&StopEvent(), &m_command.CommandEvent()};
    while (!ShouldStop()) {
        const int signalled = WaitAny(events, 2, kCommandWaitMs);
        if (signalled == 0 || signalled == kWaitFailed) break;
        if (signalled == 1) TakeCommand();
    }
    FinishLoop();
}

}  // namespace quorvan
