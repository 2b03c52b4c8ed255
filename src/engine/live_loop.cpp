// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's body in client mode: units from the network client's queues, shown, played,
// recorded and captured as soon as they arrive. There is no pacing: live pictures appear at
// the rate the DVR sends them. playState stays 0 throughout.

#include <cstring>
#include <memory>
#include <new>

#include "engine/file_playback_picture.h"
#include "engine/live_avi_frame.h"
#include "engine/player_engine.h"
#include "engine/sound_feed.h"
#include "platform/ms_clock.h"

namespace quorvan {

namespace {

constexpr size_t kLivePictureSize = 414720;
constexpr uint32_t kLiveSoundOutSize = 16384;  // a full audio unit decoded to 16-bit samples
constexpr size_t kLiveAviFrameSize = LiveAviFrameBytes(kMaxPictureWidth, kMaxPictureHeight);
static_assert(kLivePictureSize >= kPictureBufferSize);
static_assert(kLiveSoundOutSize >= 2 * kAudioQueueBufferSize);

// The wait's limit, and how often the ring's flow control runs without sound arriving: a
// device left running after the sound stops would loop over the ring's last 8192 bytes.
constexpr uint32_t kFlowIntervalMs = 100;
constexpr uint32_t kAviWriteRestMs = 10;
constexpr uint32_t kSoundRetryMs = 1;

// WaitAny indices, lowest first: a stop wins over everything, pictures over sound.
enum : int { kWakeStop = 0, kWakeVideo = 1, kWakeAudio = 2, kWakeAviTick = 3 };

}  // namespace

// Working storage of one run of the live loop, allocated once before the first pass.
class LiveLoop {
  public:
    explicit LiveLoop(CPlayerEngine& engine) : m_e(engine) {}

    bool Allocate();
    void Run();

  private:
    void Video();
    void Audio();
    void AviTick();
    void Flow();
    // The last decoded picture to the AVI file, doubled in height, as a key frame.
    void WriteAviPicture(AviSink& avi);
    AviSink* ActiveAvi() const {
        AviSink* avi = m_e.Avi();
        return avi && avi->IsActive() ? avi : nullptr;
    }
    LocalRecorderPart* ActiveRecorder() const {
        LocalRecorderPart* recorder = m_e.m_recorder.get();
        return recorder && recorder->IsRecording() ? recorder : nullptr;
    }
    // Sleeps, ending early on the stop request.
    void Rest(uint32_t ms) { m_e.StopEvent().Wait(ms); }

    CPlayerEngine& m_e;
    FrameSource* m_videoQueue = nullptr;
    FrameSource* m_audioQueue = nullptr;
    Event m_never;  // stands in for the queues of an engine without a network client

    // Live pictures all decode into this one buffer: a picture that codes only what changed
    // builds on the one before it.
    std::unique_ptr<uint8_t[]> m_picture;
    DecodeBufferSizes m_bufferSizes;
    std::unique_ptr<uint8_t[]> m_soundOut;
    std::unique_ptr<uint8_t[]> m_videoData;
    std::unique_ptr<uint8_t[]> m_audioData;
    std::unique_ptr<uint8_t[]> m_aviFrame;
    FrameUnit m_videoUnit;
    FrameUnit m_audioUnit;

    bool m_havePicture = false;  // m_picture holds a decoded picture of m_width x m_height
    unsigned m_width = 0;
    unsigned m_height = 0;
    uint32_t m_lastFlow = 0;
};

bool LiveLoop::Allocate() {
    m_picture.reset(new (std::nothrow) uint8_t[kLivePictureSize]);
    m_soundOut.reset(new (std::nothrow) uint8_t[kLiveSoundOutSize]);
    m_videoData.reset(new (std::nothrow) uint8_t[kVideoQueueBufferSize]);
    m_audioData.reset(new (std::nothrow) uint8_t[kAudioQueueBufferSize]);
    m_aviFrame.reset(new (std::nothrow) uint8_t[kLiveAviFrameSize]);
    if (!m_picture || !m_soundOut || !m_videoData || !m_audioData || !m_aviFrame) return false;
    // Black until the first picture is converted into it.
    std::memset(m_aviFrame.get(), 0, kLiveAviFrameSize);
    m_videoUnit.data = m_videoData.get();
    m_videoUnit.capacity = kVideoQueueBufferSize;
    m_audioUnit.data = m_audioData.get();
    m_audioUnit.capacity = kAudioQueueBufferSize;
    if (m_e.m_net) {
        m_videoQueue = &m_e.m_net->VideoQueue();
        m_audioQueue = &m_e.m_net->AudioQueue();
    }
    return true;
}

void LiveLoop::Run() {
    // The stop event was reset when the thread started; resetting it here could lose a
    // stop given in between.
    m_e.m_wave.Prime();
    // As the file loop's first pass does: the device holds until there is sound for it, and
    // the ring's first resynchronisation is spent before any sound is in it (spent on the
    // first unit, it would throw that unit away).
    Flow();
    Event* const events[] = {&m_e.StopEvent(), m_videoQueue ? &m_videoQueue->DataEvent() : &m_never,
                             m_audioQueue ? &m_audioQueue->DataEvent() : &m_never, &m_e.m_aviTick};
    while (!m_e.ShouldStop()) {
        const int woken = WaitAny(events, 4, kFlowIntervalMs);
        switch (woken) {
            case kWakeStop:
                return;
            case kWakeVideo:
                Video();
                break;
            case kWakeAudio:
                Audio();
                Flow();  // sound came: let the device run, or hold it until enough has
                break;
            case kWakeAviTick:
                AviTick();
                break;
            case kWaitTimeout:
                Flow();  // nothing came for a while: pause the device if its sound ran out
                break;
            default:  // cannot happen with these events; never spin on it
                Rest(kFlowIntervalMs);
                break;
        }
        // Pictures alone can keep the wait from ever timing out.
        if (MsBetween(m_lastFlow, msClock()) >= kFlowIntervalMs) Flow();
    }
}

void LiveLoop::Flow() {
    m_e.m_wave.Flow();
    m_lastFlow = msClock();
}

void LiveLoop::Video() {
    if (!m_videoQueue->Get(m_videoUnit)) return;
    VideoDecoder& video = m_e.m_video;
    const uint8_t* unit = m_videoUnit.data;
    const uint32_t length = m_videoUnit.length;
    if (!video.ParseHeader(unit, length)) return;  // not a picture: dropped
    // Black for its size, for a stream that starts with (or changes size on) a picture
    // coding only its changes.
    m_bufferSizes.Prepare(0, m_picture.get(), video.Width(), video.Height());
    if (!video.Decode(unit, length, m_picture.get())) return;
    m_width = video.Width();
    m_height = video.Height();
    m_havePicture = true;
    m_e.PublishPictureSize(m_width, m_height);

    m_e.m_display->Present(video.Channel(), m_videoUnit.info.time, m_picture.get(), m_width,
                           m_height);
    if (LocalRecorderPart* recorder = ActiveRecorder())
        recorder->WriteVideo(m_videoUnit.data, length);
    if (AviSink* avi = ActiveAvi(); avi && m_e.m_liveAviMode.load() == kLiveAviEveryPicture)
        WriteAviPicture(*avi);
}

void LiveLoop::Audio() {
    if (!m_audioQueue->Get(m_audioUnit)) return;
    const uint8_t* samples = m_audioUnit.data;
    const uint32_t n = m_audioUnit.length;
    uint32_t decoded = 0;
    m_e.m_audioDec.Decode(samples, n, m_soundOut.get(), kLiveSoundOutSize, decoded);
    // Held until the ring has taken it all; only a stop ends the wait early.
    const bool played = AppendUntilTaken(
        m_e.m_wave, m_soundOut.get(), decoded, m_e.m_audioDec.DeviceFormat().blockAlign,
        [] { return true; }, [this] { return m_e.ShouldStop(); }, [this] { Rest(kSoundRetryMs); });
    // A capture gets the unit even when a stop cut the wait short: its sound has no gaps.
    if (AviSink* avi = ActiveAvi()) {
        avi->WriteAudio(samples, n);
        if (played) Rest(kAviWriteRestMs);
    }
    if (!played) return;  // stopping
    if (LocalRecorderPart* recorder = ActiveRecorder()) recorder->WriteAudio(samples, n);
}

void LiveLoop::AviTick() {
    m_e.m_aviTick.Reset();
    if (m_e.m_liveAviMode.load() != kLiveAviOnTick) return;
    AviSink* avi = ActiveAvi();
    if (!avi || !m_havePicture) return;  // nothing decoded yet: no picture to repeat
    WriteAviPicture(*avi);
    Rest(kAviWriteRestMs);
}

void LiveLoop::WriteAviPicture(AviSink& avi) {
    MakeLiveAviFrame(m_aviFrame.get(), m_picture.get(), m_width, m_height);
    avi.WriteVideo(m_aviFrame.get(), m_width, 2 * m_height);
}

void CPlayerEngine::RunLive() {
    {
        LiveLoop loop(*this);
        if (loop.Allocate()) loop.Run();
        // The storage goes with the loop; the recording it fed ends with it.
    }
    if (m_recorder && m_recorder->IsRecording()) m_recorder->Stop();
    FinishLoop();
    // The device goes on looping over its ring: leave it silence, not the last sound.
    m_wave.Prime();
}

}  // namespace quorvan
