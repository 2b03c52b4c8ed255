// SPDX-License-Identifier: GPL-3.0-or-later
// "Поиск движения...": the search of the open recording for moments something moved, on a
// thread of its own behind a dialog that stays open beside the window; the region drawn
// over the single view; the events on the position bar and in the dialog's list; the jumps
// to their peaks, by the list and by N and Shift+N.
#include "app/widgets/main_dlg_activity.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/session/open_recording.h"
#include "app/widgets/commands.h"
#include "app/widgets/timeline_bar.h"
#include "app/widgets/video_widget.h"
#include "engine/player_engine.h"
#include "frame/frame_time.h"
#include "main_dlg.h"
#include "media/block_format.h"

namespace quorvan {
namespace {

// The period of the timer behind PollActivitySearch. The search runs on its own thread and is only
// looked at from that timer, so its progress and its end show up to about this much late.
constexpr int kPollMs = 100;
// Still at the event gone to while playback stays this close to where the jump went.
constexpr uint64_t kNearEvent = 256 * 1024;

// Sensitivity 1 asks for a large moving object, 10 for two neighbouring macroblocks.
constexpr std::array<int, kMaxActivitySensitivity> kThresholds{48, 32, 24, 16, 12, 8, 6, 4, 3, 2};

// Gives h:mm:ss from an hour on and m:ss below it, with the leading part unpadded: 3725 becomes
// 1:02:05 and 65 becomes 1:05. Negative input counts as zero.
QString DurationText(int64_t seconds) {
    seconds = std::max<int64_t>(0, seconds);
    const int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    return h ? QStringLiteral("%1:%2:%3")
                   .arg(h)
                   .arg(m, 2, 10, QLatin1Char('0'))
                   .arg(s, 2, 10, QLatin1Char('0'))
             : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

// Keeps the order of the hits, one row for each, so a row's number in the dialog is also its index
// in the panel's hits. JumpToActivity depends on that both for the row activated and for the row
// it selects.
std::vector<ActivityRow> RowsOf(const std::vector<ActivityHit>& hits) {
    std::vector<ActivityRow> rows;
    rows.reserve(hits.size());
    for (const ActivityHit& hit : hits) {
        ActivityRow row;
        // A QImage built over foreign memory doesn't own it, so the copy lets the row outlive the
        // hit. The line length is passed because rows of three bytes a pixel are packed here,
        // while QImage would otherwise expect them aligned to four bytes. Without a thumbnail the
        // image stays null.
        if (!hit.thumbnail.empty())
            row.thumbnail = QImage(hit.thumbnail.data(), kThumbnailWidth, kThumbnailHeight,
                                   kThumbnailWidth * 3, QImage::Format_RGB888)
                                .copy();
        const ActivityEvent& e = hit.event;
        row.camera = e.channel;
        // Formatting in UTC keeps the computer's time zone and summer time from shifting the hour
        // shown.
        row.peak = QDateTime::fromSecsSinceEpoch(e.peak, Qt::UTC)
                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Both end seconds belong to the event: one that starts and ends in the same second lasts
        // 0:01, not 0:00.
        row.duration = DurationText(e.end - e.start + 1);
        row.activity = e.measure == ActivityMeasure::Coded
                           ? CMainDlg::tr("%1 (по кодам)").arg(e.activity)
                           : CMainDlg::tr("%1 (по пикселям)").arg(e.activity);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// The value is clamped first, so one out of range takes the nearest end of the table instead of
// reading past it. A higher sensitivity gives a lower threshold: 1 gives 48, 5 gives 12, 10 gives
// 2.
int ActivityThreshold(int sensitivity) {
    return kThresholds[size_t(
        std::clamp(sensitivity, kMinActivitySensitivity, kMaxActivitySensitivity) - 1)];
}

CActivityDlg* CMainDlg::ActivityDialog() const {
    return m_activity->dialog;
}

CRegionOverlay* CMainDlg::RegionOverlay() const {
    return m_activity->overlay;
}

const std::vector<ActivityHit>& CMainDlg::ActivityHits() const {
    return m_activity->hits;
}

int CMainDlg::CurrentActivity() const {
    return m_activity->current;
}

bool CMainDlg::ActivitySearching() const {
    // The job stays in the panel until PollActivitySearch or StopActivity takes it out, so a
    // search whose thread is over but not yet polled still counts as running.
    return m_activity->job != nullptr;
}

// Builds the dialog, the overlay and the timer when they are missing and otherwise shows the ones
// there. Dialog and overlay are held by QPointer, so one that has been destroyed reads as null and
// is built anew.
void CMainDlg::FindActivityCommand() {
    if (m_engine->PlayState() == kStateStopped) return;
    ActivityPanel& a = *m_activity;
    if (!a.dialog) {
        std::vector<int> cameras;
        for (int c = 0; c < std::min(m_videoWnd.ChannelCount(), kMaxChannels); ++c)
            cameras.push_back(c);
        const DisplayLayout layout = m_engine->Layout();
        ActivityChoice choice;
        // In a single view the search is offered for the camera shown, in a grid for the cameras
        // visible.
        choice.camera = layout.cells == 1 ? layout.page : kAllVisibleCameras;
        choice.sensitivity = m_settings.activitySensitivity;
        choice.region = m_settings.activityRegion;
        a.dialog = new CActivityDlg(cameras, choice, this);
        connect(a.dialog, &CActivityDlg::StartRequested, this, &CMainDlg::StartActivitySearch);
        // Only asks the job to stop. It stays in the panel until the timer finds it finished, and
        // PollActivitySearch then writes the cancelled status.
        connect(a.dialog, &CActivityDlg::CancelRequested, this, [this] {
            if (m_activity->job) m_activity->job->Cancel();
        });
        connect(a.dialog, &CActivityDlg::RegionCleared, this, [this] {
            if (m_activity->overlay) m_activity->overlay->SetRegion({});
        });
        connect(a.dialog, &CActivityDlg::EventActivated, this, &CMainDlg::JumpToActivity);
        connect(a.dialog, &CActivityDlg::StepRequested, this, [this](int step) {
            OnCommand(step > 0 ? control::kNextActivity : control::kPreviousActivity);
        });
        connect(a.dialog, &CActivityDlg::Closed, this, &CMainDlg::ActivityDialogClosed);
        // Events of an earlier search may still be held when the dialog is built, so the list
        // starts from them.
        a.dialog->SetRows(RowsOf(a.hits));
    }
    if (!a.overlay) {
        a.overlay = new CRegionOverlay(m_video, m_videoWnd, this);
        a.overlay->setAccessibleName(tr("Область поиска"));
        a.overlay->SetDrawn([this](int camera, ActivityArea region) {
            ActivityPanel& p = *m_activity;
            if (!p.dialog) return;
            // The search running keeps the region it was started with.
            if (p.dialog->Running()) {
                p.overlay->SetRegion(p.dialog->Choice().region);
                return;
            }
            p.dialog->SetRegion(camera, region);
        });
    }
    if (!a.poll) {
        a.poll = new QTimer(this);
        a.poll->setInterval(kPollMs);
        connect(a.poll, &QTimer::timeout, this, &CMainDlg::PollActivitySearch);
    }
    // The dialog holds the region that counts; the overlay is set from it at each showing.
    a.overlay->SetRegion(a.dialog->Choice().region);
    a.overlay->show();
    a.overlay->raise();
    a.dialog->show();
    a.dialog->raise();
    a.dialog->activateWindow();
}

// One search at a time: a job still in the panel makes this a no-op. The dialog's choice and the
// recording's path and format go into the request, which is then moved into the job.
void CMainDlg::StartActivitySearch() {
    ActivityPanel& a = *m_activity;
    if (a.job || !a.dialog || !m_recording->IsOpen()) return;
    const ActivityChoice choice = a.dialog->Choice();
    // Kept for the next search and the next start.
    m_settings.activityRegion = choice.region;
    m_settings.activitySensitivity = choice.sensitivity;

    ActivityJobRequest request;
    request.search.input = m_recording->Path();
    request.search.isDrive = m_recording->IsDrive();
    request.search.videoFormat = m_recording->VideoFormat();
    request.search.settings.threshold = ActivityThreshold(choice.sensitivity);
    // For the whole picture the request keeps its default region.
    if (!choice.region.Whole())
        request.search.settings.region = {choice.region.x, choice.region.y, choice.region.width,
                                          choice.region.height};
    // The mask has one bit for each camera. Camera 2 alone gives 4; with cameras 0, 1 and 3
    // visible it is 1 + 2 + 8 = 11. In the second case the set is fixed at the start, so changing
    // the layout later doesn't alter the search.
    if (choice.camera >= 0) {
        request.search.settings.channel = choice.camera;
        request.channels = uint16_t(1u << choice.camera);
    } else {
        request.channels = 0;
        for (int c = 0; c < kMaxChannels; ++c)
            if (m_videoWnd.IsVisible(c)) request.channels |= uint16_t(1u << c);
    }
    // The new search replaces the last one's events.
    a.hits.clear();
    // It indexes the hits just cleared, so it has to go with them.
    a.current = -1;
    m_timeline->SetActivity({});
    a.dialog->SetRows({});
    a.job = std::make_unique<ActivityJob>(std::move(request));
    a.job->Start();
    a.dialog->SetRunning(true);
    a.dialog->SetStatus(tr("Поиск..."));
    a.poll->start();
}

// Called by the timer on the window's side. While the thread works it only refreshes the progress;
// once the thread is over it stops the timer, takes the job, and passes the result to the hits,
// the position bar and the dialog.
void CMainDlg::PollActivitySearch() {
    ActivityPanel& a = *m_activity;
    if (!a.job) {
        a.poll->stop();
        return;
    }
    if (!a.job->Finished()) {
        // After a cancel the progress and status are left alone until the job has ended.
        if (a.dialog && !a.job->CancelRequested()) {
            a.dialog->SetProgress(a.job->Fraction());
            a.dialog->SetStatus(tr("Поиск... просмотрено кадров: %1").arg(a.job->Pictures()));
        }
        return;
    }
    a.poll->stop();
    // Moving the job out empties the panel's pointer, so ActivitySearching is already false when
    // the command states are updated below. The local pointer destroys the job on return.
    const std::unique_ptr<ActivityJob> job = std::move(a.job);
    job->CancelAndWait();  // over already: joins the thread
    QString status;
    if (job->Succeeded()) {
        a.hits = job->Hits();
        a.current = -1;
        std::vector<CTimelineBar::ActivitySpan> spans;
        spans.reserve(a.hits.size());
        for (const ActivityHit& hit : a.hits) {
            const ActivityEvent& e = hit.event;
            // The bar takes block numbers. One is subtracted before dividing, so a position
            // exactly at the end of block 0 still falls in block 0 and one byte further falls in
            // block 1. Position 0 is kept at 0 rather than going below it.
            spans.push_back(
                {e.channel, e.start, e.end, (e.position ? e.position - 1 : 0) / kBlockSize});
        }
        m_timeline->SetActivity(std::move(spans));
        status = a.hits.empty() ? tr("Движение не найдено.")
                                : tr("Найдено событий: %1. Двойной щелчок или N и Shift+N: к "
                                     "пику события.")
                                      .arg(a.hits.size());
    } else if (job->CancelRequested()) {
        status = tr("Поиск отменён.");
    } else {
        status =
            tr("Не удалось выполнить поиск: %1").arg(QString::fromLocal8Bit(job->Reason().c_str()));
    }
    if (a.dialog) {
        a.dialog->SetRunning(false);
        // The bar is full only after success; a cancelled or failed search puts it back to empty.
        a.dialog->SetProgress(job->Succeeded() ? 1.0 : 0.0);
        a.dialog->SetRows(RowsOf(a.hits));
        a.dialog->SetStatus(status);
    }
    UpdateCommandStates();
}

// Blocks until the search thread has ended and drops its result, even if it had just finished.
// With no job it does nothing, so callers needn't check first.
void CMainDlg::StopActivity() {
    ActivityPanel& a = *m_activity;
    if (!a.job) return;
    a.job->CancelAndWait();
    a.job.reset();
    if (a.poll) a.poll->stop();
    if (a.dialog) {
        a.dialog->SetRunning(false);
        a.dialog->SetStatus(tr("Поиск отменён."));
    }
}

// The hits, their marks and the current index belong to one recording. The search is stopped
// first, so no late result can fill them again.
void CMainDlg::ForgetActivity() {
    StopActivity();
    ActivityPanel& a = *m_activity;
    a.hits.clear();
    a.current = -1;
    if (m_timeline) m_timeline->SetActivity({});
    if (a.dialog) {
        a.dialog->SetRows({});
        a.dialog->SetProgress(0);
    }
}

void CMainDlg::ActivityDialogClosed() {
    // The region is drawn only while the dialog is open; a search then has nobody to
    // report to.
    StopActivity();
    // The overlay is hidden, not destroyed. Hits already found stay too, so StepActivity goes on
    // working with the dialog closed.
    if (m_activity->overlay) m_activity->overlay->hide();
}

// Used by the dialog's list and by StepActivity. An index out of range, another mode or stopped
// playback makes it do nothing, and the current event then stays as it was.
void CMainDlg::JumpToActivity(int index) {
    ActivityPanel& a = *m_activity;
    if (index < 0 || index >= int(a.hits.size()) || Mode() != kModePlayer ||
        m_engine->PlayState() == kStateStopped)
        return;
    const ActivityHit& hit = a.hits[size_t(index)];
    a.current = index;
    // Its camera in view: the single view of it unless the grid shows it.
    const int camera = hit.event.channel;
    const DisplayLayout layout = m_engine->Layout();
    // A grid that shows the camera is kept. A single view of another camera, or a grid without
    // this one, changes to the single view of it.
    if ((layout.cells == 1 && layout.page != camera) || !m_videoWnd.IsVisible(camera))
        m_engine->SetLayout(1, camera);
    // Must be read before the seek: StepActivity compares with it to tell that the seek hasn't
    // moved playback yet.
    a.positionAtJump = m_engine->Position();
    m_engine->Seek(hit.jumpTo);
    if (a.dialog) a.dialog->SelectRow(index);
}

// Finds the event to step from, either the last one jumped to or the time shown, and leaves the
// move to JumpToActivity.
void CMainDlg::StepActivity(int step) {
    const ActivityPanel& a = *m_activity;
    const int count = int(a.hits.size());
    if (count == 0 || m_engine->PlayState() == kStateStopped) return;
    // From the event gone to while playback is still there; else from the time shown.
    int at = -1;
    if (a.current >= 0 && a.current < count) {
        const uint64_t target = a.hits[size_t(a.current)].jumpTo;
        const uint64_t position = m_engine->Position();
        // The positions are unsigned, so the smaller is taken from the larger to avoid wrapping.
        const uint64_t apart = position > target ? position - target : target - position;
        // Keys pressed faster than the seeks are taken step on from the event asked for.
        if (m_engine->SeekPosition() == target &&
            (m_engine->PlayState() == kStateSeek || apart <= kNearEvent ||
             position == a.positionAtJump))
            at = a.current;
    }
    int next = -1;
    if (at >= 0) {
        next = at + step;
    } else {
        FrameTime now;
        // With no time to go by, forward starts at the first event and backward at the last.
        if (!m_engine->CurrentTime(&now)) {
            next = step > 0 ? 0 : count - 1;
        } else {
            const int64_t seconds = FrameSeconds(now);
            // Before any jump, an event at the very second shown is the next one.
            const int64_t from = a.current < 0 ? seconds - 1 : seconds;
            // Both loops count on the hits being in time order: forward stops at the first later
            // peak, backward keeps the last earlier one. When there is none, next stays at count
            // or -1.
            if (step > 0) {
                next = count;
                for (int i = 0; i < count && next == count; ++i)
                    if (a.hits[size_t(i)].event.peak > from) next = i;
            } else {
                for (int i = 0; i < count; ++i)
                    if (a.hits[size_t(i)].event.peak < seconds) next = i;
            }
        }
    }
    // Stepping doesn't wrap round: past either end nothing happens.
    if (next >= 0 && next < count) JumpToActivity(next);
}

}  // namespace quorvan
