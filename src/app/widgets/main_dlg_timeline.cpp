// SPDX-License-Identifier: GPL-3.0-or-later
// The open recording's timeline: sampled in the background when it opens, drawn over the
// position bar when it comes, forgotten when the recording closes.
#include "app/session/open_recording.h"
#include "app/session/timeline_sampler.h"
#include "app/widgets/timeline_bar.h"
#include "engine/player_engine.h"
#include "main_dlg.h"

namespace quorvan {

void CMainDlg::StartTimeline() {
    StopTimeline();
    if (!m_recording->IsOpen()) return;
    m_sampler->Start(
        m_recording->Path(), m_recording->IsDrive(), m_recording->VideoFormat(), m_timeline,
        [bar = m_timeline](Timeline timeline) { bar->SetTimeline(std::move(timeline)); });
}

void CMainDlg::StopTimeline() {
    m_sampler->Stop();
    if (m_timeline) m_timeline->ClearTimeline();
}

}  // namespace quorvan
