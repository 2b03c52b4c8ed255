// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/timeline_sampler.h"

#include <QCoreApplication>

#include "media/record_reader.h"

namespace quorvan {

// Runs one sampling thread at a time and hands its finished map to the GUI thread as a queued
// call. Each run shares a stop flag with its thread and its queued call, so setting the flag ends
// the sampling early and also drops a map already waiting in the event queue.
TimelineSampler::~TimelineSampler() {
    Stop();
}

void TimelineSampler::Start(const std::string& path, bool isDrive, int videoFormat,
                            QObject* receiver, Done done) {
    // Must come first: assigning to a std::thread that is still joinable terminates the program.
    Stop();
    // A new flag for each run: a late call from an earlier run holds its own flag, which stays
    // set.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    m_thread = std::thread([path, isDrive, videoFormat, stop, target = QPointer<QObject>(receiver),
                            done = std::move(done)]() mutable {
        std::string reason;
        auto file = OpenRecordingFile(path, isDrive, &reason);
        if (!file) return;  // the engine has said why it could not open it
        file->SetRandomAccess();
        Timeline timeline =
            SampleTimeline(*file, BlockLayout{videoFormat, isDrive}, kTimelineSamples, stop.get());
        if (!timeline.complete) return;
        QMetaObject::invokeMethod(
            qApp,
            [stop, target, done = std::move(done), timeline = std::move(timeline)]() mutable {
                // Stopped means closed, reopened or leaving: the map is of another recording.
                if (target && !stop->load()) done(std::move(timeline));
            },
            Qt::QueuedConnection);
    });
}

// The flag is set before the join so that the wait is cut short. With no run going, this does
// nothing.
void TimelineSampler::Stop() {
    if (m_stop) m_stop->store(true);
    if (m_thread.joinable()) m_thread.join();
    m_stop.reset();
}

}  // namespace quorvan
