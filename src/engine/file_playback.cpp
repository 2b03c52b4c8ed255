// The worker's body in player mode: one unit per pass, read forwards or backwards as the
// play state says, pictures decoded and shown, sound of one audio channel fed to the wave
// ring, each picture paced on a microsecond schedule at the recorded rate times the speed.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/file_playback_picture.h"
#include "engine/file_playback_timing.h"
#include "engine/player_engine.h"
#include "engine/sound_feed.h"
#include "platform/ms_clock.h"

namespace quorvan {

namespace {

constexpr size_t kHalfPictureSize = PictureBytes(kMaxPictureWidth / 2, kMaxPictureHeight);
// Decoded sound of the longest unit the reader delivers, 16-bit samples: nothing is cut.
constexpr uint32_t kSoundOutSize = 2 * kMaxVideoUnit;

constexpr int kFailuresToPause = 5;
constexpr uint32_t kPausedWaitMs = 200;
constexpr uint32_t kSoundRetryMs = 1;

// What a pass does after reading.
enum class Then { NextPass, Finish, Picture };

}  // namespace

// Working storage and loop variables of one run of the file loop. All storage is allocated
// once, before the first pass; nothing is allocated per unit.
class FilePlaybackLoop {
  public:
    explicit FilePlaybackLoop(CPlayerEngine& engine) : m_e(engine) {}

    bool Allocate();
    void Run();

  private:
    Then Forward();
    Then Backward();
    Then StepForward();
    Then StepBackward();
    Then Seek();
    // A block passed without a unit (unused, foreign or unreadable) while playing: the read
    // worked, so play goes on, and at once: a stretch of unused blocks is no picture to pace.
    Then Crossed() {
        m_failures = 0;
        return Then::NextPass;
    }
    // A video unit read in states 2-5: parses its header once for the dual-picture flags.
    // False when it is a dual picture with both halves hidden (nothing to show).
    bool Visible();
    // An audio unit read forwards at speed 1: played when it is of the channel that plays,
    // then handed to the capture.
    void Sound(bool play);
    // The audio channel that is heard: 0, or in the single view the camera's own channel
    // once the recording has shown that it has one.
    int PlayedAudioChannel() const;
    void NoteAudioChannel();
    bool AppendSound(const uint8_t* samples, uint32_t n);
    bool CommandLeavesForwardPlay() const;
    void SoundRetryWait();
    void Picture();
    void Finish();

    // Sleeps up to ms, ending early on the stop request or a command. Runs the ring's flow
    // control in time to stop the device before its fresh sound runs out.
    void WaitForEvents(uint32_t ms);
    bool Interrupted() const;
    void Publish() { m_e.PublishReaderState(); }
    int State() const { return m_e.m_playState.load(); }
    void SetState(int state) { m_e.m_playState = state; }

    CPlayerEngine& m_e;

    std::unique_ptr<uint8_t[]> m_unit;
    // One picture per channel: a picture that codes only what changed builds on the
    // previous picture of its own camera, not on whichever camera came last.
    std::unique_ptr<uint8_t[]> m_pictures;
    DecodeBufferSizes m_bufferSizes;
    std::unique_ptr<uint8_t[]> m_left;
    std::unique_ptr<uint8_t[]> m_right;
    std::unique_ptr<uint8_t[]> m_soundOut;

    uint32_t m_length = 0;  // of the unit in m_unit
    uint32_t m_parsed = 0;  // ParseHeader's result for it
    bool m_headerParsed = false;

    int m_failures = 0;
    int m_framesSinceSkip = 0;
    // Pictures read in step-forward mode; survives between steps, so that an interrupted
    // step is completed by the next one.
    int m_stepCount = 0;
    // When the current picture's time began, in usClock microseconds. Kept across pictures
    // while playing, so that it follows the schedule rather than the sleeps.
    uint64_t m_frameStart = 0;
    bool m_frameStartSet = false;
    unsigned m_audioChannels = 0;  // one bit per audio channel read in this run
};

bool FilePlaybackLoop::Allocate() {
    m_unit.reset(new (std::nothrow) uint8_t[kMaxVideoUnit]);
    m_pictures.reset(new (std::nothrow) uint8_t[kMaxChannels * kPictureBufferSize]);
    m_left.reset(new (std::nothrow) uint8_t[kHalfPictureSize]);
    m_right.reset(new (std::nothrow) uint8_t[kHalfPictureSize]);
    m_soundOut.reset(new (std::nothrow) uint8_t[kSoundOutSize]);
    return m_unit && m_pictures && m_left && m_right && m_soundOut;
}

bool FilePlaybackLoop::Interrupted() const {
    return m_e.ShouldStop() || m_e.m_command.CommandEvent().IsSet();
}

void FilePlaybackLoop::WaitForEvents(uint32_t ms) {
    Event* const events[] = {&m_e.StopEvent(), &m_e.m_command.CommandEvent()};
    const uint32_t start = msClock();
    for (;;) {
        const uint32_t spent = MsBetween(start, msClock());
        if (spent >= ms) return;
        // The device plays on while the loop sleeps (paused, between pictures, after a
        // step); once its fresh sound is gone it would play the ring's old sound again
        // until the next pass. Wake up in time to let flow control stop it.
        const uint32_t due = m_e.m_wave.FlowDueMs();
        const bool flowFirst = due < ms - spent;
        if (WaitAny(events, 2, flowFirst ? std::max<uint32_t>(due, 1) : ms - spent) != kWaitTimeout)
            return;
        if (flowFirst) m_e.m_wave.Flow();
    }
}

void FilePlaybackLoop::Run() {
    m_e.m_wave.Prime();
    for (;;) {
        if (m_e.ShouldStop()) break;
        if (m_e.m_command.CommandEvent().IsSet()) {
            m_e.TakeCommand();
            m_frameStartSet = false;  // a new state or speed starts a new schedule
            continue;
        }
        m_e.m_wave.Flow();
        if (!m_e.m_reader.IsOpen()) {
            WaitForEvents(kPausedWaitMs);  // nothing to read; never spin
            continue;
        }
        if (!m_frameStartSet) {
            m_frameStart = usClock();
            m_frameStartSet = true;
        }
        m_headerParsed = false;

        Then then = Then::NextPass;
        switch (State()) {
            case kStateForward:
                then = Forward();
                break;
            case kStateBackward:
                then = Backward();
                break;
            case kStateStepForward:
                then = StepForward();
                break;
            case kStateStepBackward:
                then = StepBackward();
                break;
            case kStateSeek:
                then = Seek();
                break;
            default:  // paused, or a state no command leads to
                WaitForEvents(kPausedWaitMs);
                break;
        }
        if (then == Then::Picture) {
            Picture();
            then = Then::Finish;
        }
        if (then == Then::Finish) Finish();
    }
}

Then FilePlaybackLoop::Forward() {
    CRecordReader& reader = m_e.m_reader;
    const double speed = m_e.m_speed.load();
    if (speed >= kNoWaitSpeed && m_framesSinceSkip >= kPicturesPerJump) {
        reader.SetPosition(reader.Position() + FastJumpBytes(speed));  // ignored past the end
        m_framesSinceSkip = 0;
    }
    m_length = reader.ReadNext(m_unit.get());
    Publish();
    if (m_length == 0 && reader.SkippedBlock()) return Crossed();
    if (m_length == 0) {
        if (++m_failures >= kFailuresToPause) {
            SetState(kStatePaused);
            m_failures = 0;
        } else if (m_e.m_repeat.load() && reader.Position() + kBlockSize > reader.Size()) {
            reader.SetPosition(0);
            Publish();
        }
        return Then::Finish;
    }
    m_failures = 0;
    if (reader.Audio()) {
        NoteAudioChannel();
        if (speed == 1.0)
            Sound(reader.Channel() == PlayedAudioChannel());
        else
            ++m_framesSinceSkip;  // counts towards the next fast-play jump
        // Sound is not paced, played or not: the pictures alone stand for the recorded
        // time, and the time spent on this unit counts towards the next picture.
        return Then::NextPass;
    }
    return Visible() ? Then::Picture : Then::Finish;
}

Then FilePlaybackLoop::Backward() {
    CRecordReader& reader = m_e.m_reader;
    const double speed = m_e.m_speed.load();
    if (speed >= kNoWaitSpeed && m_framesSinceSkip >= kPicturesPerJump) {
        const uint64_t jump = FastJumpBytes(speed);
        if (reader.Position() > jump) reader.SetPosition(reader.Position() - jump);
        m_framesSinceSkip = 0;
    }
    m_length = reader.ReadPrevious(m_unit.get());
    Publish();
    if (m_length == 0 && reader.SkippedBlock()) return Crossed();
    if (m_length == 0) {
        if (++m_failures >= kFailuresToPause) {
            SetState(kStatePaused);
            m_failures = 0;
        }
        return Then::NextPass;
    }
    m_failures = 0;
    if (reader.Audio()) {  // never played backwards, and not paced
        NoteAudioChannel();
        return Then::NextPass;
    }
    return Visible() ? Then::Picture : Then::Finish;
}

Then FilePlaybackLoop::StepForward() {
    m_length = m_e.m_reader.ReadNext(m_unit.get());
    Publish();
    if (m_length == 0) {
        SetState(kStatePaused);
        return Then::Finish;
    }
    if (m_e.m_reader.Audio()) return Then::Finish;
    // At or beyond: a count left over from a larger layout still ends the step.
    if (++m_stepCount >= m_e.m_layoutCells.load()) {
        m_stepCount = 0;
        SetState(kStatePaused);
    }
    return Visible() ? Then::Picture : Then::Finish;
}

Then FilePlaybackLoop::StepBackward() {
    m_length = m_e.m_reader.ReadPrevious(m_unit.get());
    Publish();
    if (m_length == 0) {
        SetState(kStatePaused);
        return Then::Finish;
    }
    if (m_e.m_reader.Audio()) return Then::Finish;
    // A picture with nothing to show does not end the step: it goes on to the one before.
    if (!Visible()) return Then::Finish;
    SetState(kStatePaused);
    return Then::Picture;
}

Then FilePlaybackLoop::Seek() {
    CRecordReader& reader = m_e.m_reader;
    SetState(kStatePaused);
    if (!reader.SetSeekTarget(m_e.m_seekPosition.load())) return Then::Finish;
    m_length = reader.SeekRead(m_unit.get());
    Publish();
    return m_length ? Then::Picture : Then::Finish;
}

bool FilePlaybackLoop::Visible() {
    VideoDecoder& video = m_e.m_video;
    m_parsed = video.ParseHeader(m_unit.get(), m_length);
    m_headerParsed = true;
    return !(m_parsed && video.dualPicture && video.firstHidden && video.secondHidden);
}

void FilePlaybackLoop::NoteAudioChannel() {
    const int channel = m_e.m_reader.Channel();
    if (channel >= 0 && channel < kMaxAudioChannels) m_audioChannels |= 1u << channel;
}

int FilePlaybackLoop::PlayedAudioChannel() const {
    // Every channel in the one mono ring would play each second of sound once per channel,
    // interleaved: garbled, and holding the pictures back to that many times their time.
    const DisplayLayout layout = m_e.m_display->GetLayout();
    const int camera = layout.page;  // the single view's page i holds channel i
    if (layout.cells == 1 && camera > 0 && camera < kMaxAudioChannels &&
        (m_audioChannels & (1u << camera)))
        return camera;
    return 0;
}

void FilePlaybackLoop::Sound(bool play) {
    CRecordReader& reader = m_e.m_reader;
    if (play) {
        uint32_t n = 0;
        m_e.m_audioDec.Decode(m_unit.get(), m_length, m_soundOut.get(), kSoundOutSize, n);
        const uint64_t began = usClock();
        // False when play changed before the ring took it: the unit is not heard, but the
        // capture below still gets it.
        if (AppendSound(m_soundOut.get(), n)) {
            // Time spent waiting for room in the ring is the sound's, not the next
            // picture's: counted against that picture, it would show it at once after the
            // wait and the one after it a full interval later, so that pictures came in
            // pairs. Beyond that the frame clock follows the ring's level, which keeps the
            // pictures at the device's pace.
            m_frameStart += usClock() - began;
            const int creditMs =
                SoundCreditMs(m_e.m_wave.Queued(), n, m_e.m_audioDec.DeviceFormat().avgBytesPerSec);
            m_frameStart -= static_cast<uint64_t>(static_cast<int64_t>(creditMs) * 1000);
        }
    }
    // Every unit read goes to the capture, heard or not, so that its sound never has gaps.
    // Its own rule picks the channels.
    AviSink* avi = m_e.Avi();
    if (avi && avi->IsActive() && !(m_e.m_videoFormat == ZK_ZKC && reader.Channel() != 0))
        avi->WriteAudio(m_unit.get(), m_length);
}

// Holds the loop until the ring has taken all n bytes, while play stays forwards at
// speed 1 and no stop arrives. True when everything went in. Only a command that leaves
// forward play (a pause, a step, a seek) ends the wait; one that keeps it (Play pressed
// while playing) waits with the unit, which would otherwise be cut out of the sound.
bool FilePlaybackLoop::AppendSound(const uint8_t* samples, uint32_t n) {
    return AppendUntilTaken(
        m_e.m_wave, samples, n, m_e.m_audioDec.DeviceFormat().blockAlign,
        [this] { return m_e.m_speed.load() == 1.0 && State() == kStateForward; },
        [this] { return m_e.ShouldStop() || CommandLeavesForwardPlay(); },
        [this] { SoundRetryWait(); });
}

bool FilePlaybackLoop::CommandLeavesForwardPlay() const {
    CommandMailbox& command = m_e.m_command;
    return command.CommandEvent().IsSet() &&
           PlayStateForCommand(command.Pending()) != kStateForward;
}

void FilePlaybackLoop::SoundRetryWait() {
    // Not WaitForEvents: a command waiting to be taken would end every wait at once and the
    // retry would spin.
    m_e.StopEvent().Wait(kSoundRetryMs);
    // The device plays on meanwhile: stop it before its fresh sound runs out.
    if (m_e.m_wave.FlowDueMs() == 0) m_e.m_wave.Flow();
}

void FilePlaybackLoop::Picture() {
    ++m_framesSinceSkip;
    VideoDecoder& video = m_e.m_video;
    if (!m_headerParsed) m_parsed = video.ParseHeader(m_unit.get(), m_length);
    if (!m_parsed) return;
    const int key = std::clamp(video.Channel(), 0, kMaxChannels - 1);
    uint8_t* picture = m_pictures.get() + static_cast<size_t>(key) * kPictureBufferSize;
    // Black for its size, for a camera whose first picture (or first of a new size) codes
    // only its changes.
    m_bufferSizes.Prepare(key, picture, video.Width(), video.Height());
    if (!video.Decode(m_unit.get(), m_length, picture)) return;
    const unsigned w = video.Width();
    const unsigned h = video.Height();
    m_e.m_frameInterval = FrameIntervalFor(h, video.videoFormat);
    m_e.PublishPictureSize(w, h);

    FrameTime time;
    m_e.m_reader.CurrentTime(&time);
    VideoDisplay& display = *m_e.m_display;
    if (!video.dualPicture) {
        display.Present(video.Channel(), time, picture, w, h);
        return;
    }
    if (video.firstHidden && video.secondHidden) return;
    if (!SplitDualPicture(picture, w, h, m_left.get(), m_right.get())) return;
    if (!video.firstHidden) display.Present(video.firstChannel, time, m_left.get(), w / 2, h);
    if (!video.secondHidden) display.Present(video.secondChannel, time, m_right.get(), w / 2, h);
}

void FilePlaybackLoop::Finish() {
    const int state = State();
    if (state == kStateForward || state == kStateBackward) {
        const uint64_t target = PacingTargetMicros(m_e.m_speed.load(), m_e.m_reader.FrameSkip(),
                                                   m_e.m_frameInterval.load());
        if (target > 0) {
            // The distance is signed: the picture may be late, and the sound may have moved
            // the frame clock a little into the future.
            const uint64_t due = m_frameStart + target;
            const uint32_t wait = PacingWaitMs(static_cast<int64_t>(due - usClock()));
            if (wait) WaitForEvents(wait);
            // The next picture's time begins where this one's ends on the schedule, not
            // when the sleep returned: what a sleep oversleeps, and the fractions of a
            // millisecond, come off the next picture instead of slowing the play down.
            if (static_cast<int64_t>(usClock() - due) <= kMaxLateMicros) {
                m_frameStart = due;
                return;
            }
        }
    }
    m_frameStartSet = false;
}

void CPlayerEngine::RunFilePlayback() {
    // The forward command was posted by OpenRecording, before the thread started. A loop
    // without its working storage ends at once.
    FilePlaybackLoop loop(*this);
    if (loop.Allocate()) loop.Run();
    FinishLoop();
    // The device goes on looping over its ring: leave it silence, not the last sound.
    m_wave.Prime();
}

}  // namespace quorvan
