// SPDX-License-Identifier: GPL-3.0-or-later
// The AVI button's command: starting a capture (the questions, the frame rate, the file)
// and finishing it. While it runs, the display composes the player's pictures into the
// file, the live loop writes the live ones, and both loops write the sound.

#include "engine/avi_capture.h"

#include <algorithm>
#include <bit>

#include "engine/player_engine.h"

namespace quorvan {

int PlayerAviRate(unsigned pictureHeight, int videoFormat, uint16_t channelMask, int frameSkip) {
    const bool pal = pictureHeight == 272;
    int table = pal ? 50 : 60;
    if (videoFormat == ZK_ZK4 || videoFormat == ZK_ZKN) table = pal ? 25 : 30;
    if (videoFormat == ZK_ZKT3) table = pal ? 100 : 120;
    const int cap = pal ? 25 : 30;
    const int channels = std::popcount(channelMask);
    if (channels == 0) return cap;
    const int perChannel = table / std::max(frameSkip + 1, 1) / channels;
    return std::clamp(perChannel, 1, cap);
}

int ClientAviRate(unsigned pictureHeight, bool lowSpeed) {
    return pictureHeight == 272 || lowSpeed ? 25 : 30;
}

void CPlayerEngine::AviCommand() {
    if (m_aviBusy) return;  // its dialogs are open
    if (m_aviActive)
        AviFinish();
    else
        AviStart();
}

void CPlayerEngine::AviStart() {
    const int net = GetState();
    if (m_playState == kStateStopped && net != kNetConnected && net != kNetRelayAnswered) return;
    if (!m_aviUi) return;
    Pause();
    m_aviBusy = true;
    const bool client = m_mode == kModeClient;
    bool lowSpeed = false;
    if (client) {
        lowSpeed = m_aviUi->AskYesNo(kLowSpeedQuestion);
        SetLiveAviMode(lowSpeed ? kLiveAviOnTick : kLiveAviEveryPicture);
    }
    AviSaveDialog dialog;
    dialog.initialPath = m_aviPath;
    std::string path;
    if (!m_aviUi->ChooseSavePath(dialog, &path) || path.empty()) {
        SetLiveAviMode(kLiveAviEveryPicture);
        Play(1);
        m_aviBusy = false;
        return;
    }

    unsigned w = 0, h = 0;
    uint16_t mask = 0;
    int frameSkip = 0;
    {
        std::lock_guard lock(m_publishedLock);
        w = m_publishedWidth;
        h = m_publishedHeight;
        mask = m_publishedChannelMask;
        frameSkip = m_publishedFrameSkip;
    }
    // Pictures carry every other line; the file shows them at their full height.
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(2 * h);
    const BitmapInfoHeader header = MakeBitmapInfoHeader(width, height, 24);
    m_aviPath = path;
    int rc = 0;
    if (!client) {
        m_aviChannels = std::popcount(mask);
        rc = m_aviFile->Open(path, width, height, header,
                             PlayerAviRate(h, m_videoFormat, mask, frameSkip));
        m_display->ClearCompositeCanvas();
    } else {
        rc = m_aviFile->Open(path, width, height, header, ClientAviRate(h, lowSpeed));
    }
    Play(1);
    if (rc == kAviOk) {
        m_aviActive = true;
        m_aviUi->ShowAviButton(kAviFinishText);
        m_display->SetCompositeCapture(true);
    } else {
        SetLiveAviMode(kLiveAviEveryPicture);  // the writer has said what went wrong
    }
    m_aviBusy = false;
}

void CPlayerEngine::AviFinish() {
    if (!m_aviActive) return;
    m_aviActive = false;
    m_display->SetCompositeCapture(false);
    SetLiveAviMode(kLiveAviEveryPicture);
    if (m_aviUi) m_aviUi->ShowAviButton(kAviStartText);
    m_aviFile->Close();
    m_aviBusy = false;
}

void CPlayerEngine::CheckAviCapture() {
    if (m_aviActive && m_aviFile->Failed()) AviFinish();
}

}  // namespace quorvan
