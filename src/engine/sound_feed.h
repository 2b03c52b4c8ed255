// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Feeding decoded sound to the wave ring from a playback loop: the loop is held until the
// ring has taken the whole block, so that sound is never lost to a full ring, while the
// loop's own conditions can still end the wait.

#include <algorithm>
#include <cstdint>

#include "present/wave_out.h"

namespace quorvan {

// Sound too large for the ring in one go goes in pieces no larger than this, each with its
// own wait: half of what the ring takes at once, so that a piece fits as soon as the device
// has played a little. (The ring takes a block whole or not at all.)
constexpr uint32_t kSoundPiece = CWaveOut::kMaxBlock / 2;

// Appends n bytes of samples (blockAlign bytes a frame) to the ring, retrying until all of
// it is in. wanted() is asked before every attempt and interrupted() after every refusal;
// either ending the wait (false / true) gives up and returns false. retryWait() runs
// between attempts and should end early when the loop is asked to stop. True when
// everything went in.
template <class Wanted, class Interrupted, class RetryWait>
bool AppendUntilTaken(CWaveOut& wave, const uint8_t* samples, uint32_t n, uint32_t blockAlign,
                      Wanted&& wanted, Interrupted&& interrupted, RetryWait&& retryWait) {
    // Pieces of whole sample frames; a block that fits the ring goes in one piece.
    const uint32_t align = std::max<uint32_t>(blockAlign, 1);
    const uint32_t piece = n <= CWaveOut::kMaxBlock ? n : kSoundPiece / align * align;
    uint32_t done = 0;
    do {
        const uint32_t len = std::min(piece, n - done);
        for (;;) {
            if (!wanted()) return false;
            if (wave.Append(samples + done, len)) break;
            if (interrupted()) return false;
            // A paused device plays nothing, so no room ever comes: let the ring's flow
            // control restart it (it holds at least 1024 bytes by now, or the piece would
            // have fitted).
            if (wave.Paused()) wave.Flow();
            retryWait();
        }
        done += len;
    } while (done < n);
    return true;
}

}  // namespace quorvan
