// The worker's body in player mode: one unit per pass, read forwards or backwards as the
// play state says, pictures decoded and shown, sound fed to the wave ring, each picture
// paced against msClock at the recorded rate times the speed.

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
    void Sound();
    bool AppendSound(const uint8_t* samples, uint32_t n);
    void Picture();
    void Finish();

    // Sleeps up to ms, ending early on the stop request or a command.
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
    uint32_t m_frameStart = 0;
    bool m_frameStartSet = false;  // msClock may well read 0
};

bool FilePlaybackLoop::Allocate() {
    m_unit.reset(new (std::nothrow) uint8_t[kMaxVideoUnit]);
    m_pictures.reset(new (std::nothrow) uint8_t[kMaxChannels * kPictureBufferSize]);
    m_left.reset(new (std::nothrow) uint8_t[kHalfPictureSize]);
    m_right.reset(new (std::nothrow) uint8_t[kHalfPictureSize]);
    m_soundOut.reset(new (std::nothrow) uint8_t[kSoundOutSize]);
    if (!m_unit || !m_pictures || !m_left || !m_right || !m_soundOut) return false;
    // Black, for a camera whose first picture only codes its changes.
    for (int c = 0; c < kMaxChannels; ++c) {
        uint8_t* picture = m_pictures.get() + c * kPictureBufferSize;
        const size_t luma = static_cast<size_t>(kMaxPictureWidth) * kMaxPictureHeight;
        std::memset(picture, 0, luma);
        std::memset(picture + luma, 128, kPictureBufferSize - luma);
    }
    return true;
}

bool FilePlaybackLoop::Interrupted() const {
    return m_e.ShouldStop() || m_e.m_command.CommandEvent().IsSet();
}

void FilePlaybackLoop::WaitForEvents(uint32_t ms) {
    Event* const events[] = {&m_e.StopEvent(), &m_e.m_command.CommandEvent()};
    WaitAny(events, 2, ms);
}

void FilePlaybackLoop::Run() {
    m_e.m_wave.Prime();
    for (;;) {
        if (m_e.ShouldStop()) break;
        if (m_e.m_command.CommandEvent().IsSet()) {
            m_e.TakeCommand();
            continue;
        }
        m_e.m_wave.Flow();
        if (!m_e.m_reader.IsOpen()) {
            WaitForEvents(kPausedWaitMs);  // nothing to read; never spin
            continue;
        }
        if (!m_frameStartSet) {
            m_frameStart = msClock();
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
        if (speed == 1.0) {
            Sound();
            return Then::NextPass;  // a played sound unit is not paced
        }
        // Not played: it takes the picture path's place (and is paced like a picture).
        ++m_framesSinceSkip;
        return Then::Finish;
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
    if (reader.Audio()) return Then::Finish;  // never played backwards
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

void FilePlaybackLoop::Sound() {
    CRecordReader& reader = m_e.m_reader;
    uint32_t n = 0;
    m_e.m_audioDec.Decode(m_unit.get(), m_length, m_soundOut.get(), kSoundOutSize, n);
    const uint32_t began = msClock();
    if (!AppendSound(m_soundOut.get(), n)) return;  // play changed before the ring took it
    // Time spent waiting for room in the ring is the sound's, not the next picture's:
    // counted against that picture, it would show it at once after the wait and the one
    // after it a full interval later, so that pictures came in pairs. Beyond that the frame
    // clock follows the ring's level, which keeps the pictures at the device's pace.
    m_frameStart += MsBetween(began, msClock());
    m_frameStart -= static_cast<uint32_t>(
        SoundCreditMs(m_e.m_wave.Queued(), n, m_e.m_audioDec.DeviceFormat().avgBytesPerSec));
    AviSink* avi = m_e.m_avi.get();
    if (avi && avi->IsActive() && !(m_e.m_videoFormat == ZK_ZKC && reader.Channel() != 0))
        avi->WriteAudio(m_unit.get(), m_length);
}

// Holds the loop until the ring has taken all n bytes, while play stays forwards at
// speed 1 and no command or stop arrives. True when everything went in.
bool FilePlaybackLoop::AppendSound(const uint8_t* samples, uint32_t n) {
    return AppendUntilTaken(
        m_e.m_wave, samples, n, m_e.m_audioDec.DeviceFormat().blockAlign,
        [this] { return m_e.m_speed.load() == 1.0 && State() == kStateForward; },
        // A pause that keeps speed 1 must still end the wait.
        [this] { return Interrupted(); }, [this] { WaitForEvents(kSoundRetryMs); });
}

void FilePlaybackLoop::Picture() {
    ++m_framesSinceSkip;
    VideoDecoder& video = m_e.m_video;
    if (!m_headerParsed) m_parsed = video.ParseHeader(m_unit.get(), m_length);
    if (!m_parsed) return;
    const int key = std::clamp(video.Channel(), 0, kMaxChannels - 1);
    uint8_t* picture = m_pictures.get() + static_cast<size_t>(key) * kPictureBufferSize;
    if (!video.Decode(m_unit.get(), m_length, picture)) return;
    const unsigned w = video.Width();
    const unsigned h = video.Height();
    m_e.m_frameInterval = FrameIntervalFor(h, video.videoFormat);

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
    // Signed: the sound may have moved the frame clock a little into the future.
    const int32_t elapsed = static_cast<int32_t>(msClock() - m_frameStart);
    const int state = State();
    if (state == kStateForward || state == kStateBackward) {
        const uint32_t target = PacingTargetMs(m_e.m_speed.load(), m_e.m_reader.FrameSkip(),
                                               m_e.m_frameInterval.load());
        const uint32_t wait = PacingWaitMs(target, elapsed);
        if (wait) WaitForEvents(wait);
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
