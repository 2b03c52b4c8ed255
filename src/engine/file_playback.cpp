// SPDX-License-Identifier: GPL-3.0-or-later
// The worker's body in player mode: one unit per pass, read forwards or backwards as the
// play state says, pictures decoded and shown, sound of one audio channel fed to the wave
// ring, each picture paced on a microsecond schedule at the recorded rate times the speed.
// Only exact pictures are shown: after any jump the shown channels are decoded afresh from
// their full pictures before the new position (pre-roll), and reverse play and step back
// show pictures decoded forwards into the reverse cache.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "codec/channel_workers.h"
#include "engine/file_playback_chain.h"
#include "engine/file_playback_picture.h"
#include "engine/file_playback_reverse.h"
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
// How far back a pre-roll or the reverse cache reads for the full pictures it needs.
constexpr uint64_t kPreRollBytes = 8u << 20;
// Units read before the loop looks for a new command inside a pre-roll.
constexpr unsigned kUnitsPerCommandCheck = 32;
// Stretches the reverse cache may read for one picture before the pass gives up.
constexpr int kMaxReverseFills = 4;
// Learning which channels a recording has: units read from its start when the loop begins.
constexpr int kCensusUnits = 64;
constexpr uint64_t kCensusBytes = 2u << 20;
constexpr uint64_t kBlockMask = ~uint64_t{kBlockSize - 1};
constexpr uint32_t kPausedWaitMs = 200;
constexpr uint32_t kSoundRetryMs = 1;

// What a pass does after reading.
enum class Then { NextPass, Finish, Picture };

// Threads that decode a pre-roll's pictures, each channel's in turn; at most this many, and
// this many units in flight per thread.
constexpr int kMaxPreRollThreads = 4;
constexpr size_t kPreRollUnitsPerThread = 8;

// A unit of a pre-roll on its way to a decoding thread.
struct PreRollUnit {
    std::unique_ptr<uint8_t[]> unit;
    uint32_t length = 0;
    uint64_t position = 0;
    FrameTime time;
    int frameSkip = 0;
    // What decoding it gave; for the reverse cache, the picture copied at once.
    bool exact = false;
    uint8_t* copy = nullptr;
    ChainPicture info;
};
// Copies of pictures per thread that the reverse cache's decoding holds in flight.
constexpr size_t kStretchCopiesPerThread = 2;

}  // namespace

// Working storage and loop variables of one run of the file loop. All storage is allocated
// once, before the first pass (the reverse cache on its first use); nothing is allocated
// per unit.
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
    // The seek's work; false when a command or the stop came first.
    bool SeekAndShow();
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

    // --- exact pictures ---
    // Channels on the page shown, one bit each.
    uint16_t ShownChannels() const;
    // The channels a decoded picture shows.
    static uint16_t ChainChannels(const ChainPicture& info);
    // Whether forward reading goes on from the unit last decoded into the chain.
    bool ChainHolds() const { return m_chainValid && m_e.m_reader.Position() == m_chainPos; }
    // A forward read of the chain: notes where it ended, and the rate of the recording.
    uint32_t ChainRead();
    // Learns which channels the recording has from the units at its start.
    void Census();
    // Reads back from target to the full picture of every shown channel (at most
    // kPreRollBytes) and decodes forwards up to the target without showing anything: the
    // next forward read delivers the first unit at or after the target, decoded onto exact
    // buffers. False when a command or the stop came first (the chain stays broken).
    bool PreRoll(uint64_t target);
    // Reads backwards from `from` for the full pictures that decode the stretch before it.
    // perChannel: pictures wanted of each shown channel before the full picture that
    // decodes them (1: the latest). Returns where forward decoding starts (from when there is
    // nothing to decode); *bottom where the reading back stopped; *done the channels whose
    // full picture was found at that depth.
    uint64_t ReadBackForFullPictures(uint64_t from, int perChannel, uint64_t* bottom,
                                     uint16_t* seenOut, uint16_t* done);
    // Decodes the unit just read (and parsed) into the chain; true when it is exact.
    bool DecodeIntoChain();
    // The pre-roll's forward decoding, from the reader's position up to target, each
    // channel's pictures in turn and the channels side by side (on one thread when no thread
    // could be had). False when a command or the stop came first.
    bool DecodeUpTo(uint64_t target, uint16_t shown);
    // The decoding threads' job: a pre-roll unit into the chain (and, for the reverse
    // cache, a copy of its picture).
    void DecodePreRollUnit(int worker, size_t slot);
    // The reverse cache's forward decoding of the stretch from the reader's position up to
    // top, the channels side by side, each exact picture added in the order read. False
    // when a command or the stop came first.
    bool DecodeStretch(uint64_t top, uint16_t shown);
    // The copies of pictures that DecodeStretch holds in flight; once, on the first use.
    bool AllocateStretchCopies();
    // Presents what the chain holds for key, and makes it the picture shown.
    void PresentChain(int key);
    void PresentPicture(const ChainPicture& info, const uint8_t* picture, bool fromReverse);
    // The latest exact picture of the shown channels before the cursor, from the reverse
    // cache (filled as needed); null at the start of the recording, or when a command came.
    const ReverseCache::Entry* PreviousPicture();
    // Fills the reverse cache with the stretch before `top`. False when a command came.
    bool FillReverse(uint64_t top);
    void PresentEntry(const ReverseCache::Entry& entry);
    double MicrosPerByte() const;
    // Tells the fast pace where the block seconds change in what is read.
    void NoteRead(uint64_t before, uint64_t after);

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
    DecodeChain m_chain;
    std::unique_ptr<uint8_t[]> m_left;
    std::unique_ptr<uint8_t[]> m_right;
    std::unique_ptr<uint8_t[]> m_soundOut;
    ReverseCache m_reverse;
    // Decoding a pre-roll: each channel's buffer is touched by its own units alone, one at a
    // time, so the channels decode side by side.
    std::vector<PreRollUnit> m_preRollUnits;
    std::vector<std::unique_ptr<VideoDecoder>> m_preRollDecoders;
    std::vector<std::unique_ptr<uint8_t[]>> m_stretchCopies;
    ChannelWorkers m_workers;  // after what its jobs use, so that it ends first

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

    // The chain of decode buffers follows forward reading up to m_chainPos.
    bool m_chainValid = false;
    uint64_t m_chainPos = 0;
    uint16_t m_knownKeys = 0;  // decode buffers the recording has used
    // Where the picture shown last ends: step back and reverse play go on before it.
    uint64_t m_cursor = 0;
    bool m_haveCursor = false;
    int m_shownFrameSkip = 0;
    // What forward reading has shown of the recording's rate: frame-interval microseconds
    // and bytes of the same stretches.
    double m_rateMicros = 0;
    double m_rateBytes = 0;
    FastPace m_fastPace;
};

bool FilePlaybackLoop::Allocate() {
    m_unit.reset(new (std::nothrow) uint8_t[kMaxVideoUnit]);
    m_left.reset(new (std::nothrow) uint8_t[kHalfPictureSize]);
    m_right.reset(new (std::nothrow) uint8_t[kHalfPictureSize]);
    m_soundOut.reset(new (std::nothrow) uint8_t[kSoundOutSize]);
    if (!(m_unit && m_chain.Allocate() && m_left && m_right && m_soundOut)) return false;
    // The pre-roll's threads and their storage; without them it decodes on this thread.
    const int threads = std::min(ChannelWorkers::ThreadsFor(0), kMaxPreRollThreads);
    if (threads > 1) {
        m_preRollUnits.resize(size_t(threads) * kPreRollUnitsPerThread);
        for (PreRollUnit& unit : m_preRollUnits) {
            unit.unit.reset(new (std::nothrow) uint8_t[kMaxVideoUnit]);
            if (!unit.unit) return false;
        }
        // One more for this thread, which decodes too while it waits.
        for (int i = 0; i <= threads; ++i)
            m_preRollDecoders.push_back(std::make_unique<VideoDecoder>());
        if (!m_workers.Start(threads, m_preRollUnits.size(),
                             [this](int worker, size_t slot) { DecodePreRollUnit(worker, slot); }))
            m_preRollUnits.clear();
    }
    return true;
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
    Census();
    for (;;) {
        if (m_e.ShouldStop()) break;
        if (m_e.m_command.CommandEvent().IsSet()) {
            m_e.TakeCommand();
            m_frameStartSet = false;  // a new state or speed starts a new schedule
            m_fastPace.Reset();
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

void FilePlaybackLoop::Census() {
    CRecordReader& reader = m_e.m_reader;
    if (!reader.IsOpen()) return;
    const uint64_t start = reader.Position();
    VideoDecoder& video = m_e.m_video;
    int units = 0;
    while (units < kCensusUnits && reader.Position() < start + kCensusBytes) {
        const uint32_t n = reader.ReadNext(m_unit.get());
        if (n == 0 && reader.SkippedBlock()) continue;
        if (n == 0) break;
        if (reader.Audio() || !video.ParseHeader(m_unit.get(), n)) continue;
        m_knownKeys |= uint16_t(1u << ParsedKey(video));
        ++units;
    }
    reader.SetPosition(start);
    m_chainValid = false;
}

uint16_t FilePlaybackLoop::ChainChannels(const ChainPicture& info) {
    return ChannelBits(info.channels);
}

uint16_t FilePlaybackLoop::ShownChannels() const {
    const DisplayLayout layout = m_e.m_display->GetLayout();
    const int cells = std::clamp(layout.cells, 1, kMaxChannels);
    uint16_t mask = 0;
    for (int c = 0; c < kMaxChannels; ++c)
        if (c / cells == layout.page) mask |= uint16_t(1u << c);
    return mask;
}

uint32_t FilePlaybackLoop::ChainRead() {
    CRecordReader& reader = m_e.m_reader;
    const uint64_t before = reader.Position();
    const uint32_t n = reader.ReadNext(m_unit.get());
    const uint64_t after = reader.Position();
    if (m_chainValid && before == m_chainPos) m_chainPos = after;
    NoteRead(before, after);
    if (n && !reader.Audio() && after > before) {
        m_rateBytes += static_cast<double>(after - before);
        m_rateMicros += static_cast<double>(reader.FrameSkip() + 1) * m_e.m_frameInterval.load();
    } else if (n && after > before) {
        m_rateBytes += static_cast<double>(after - before);
    }
    return n;
}

void FilePlaybackLoop::NoteRead(uint64_t before, uint64_t after) {
    FrameTime time;
    if (m_e.m_reader.CurrentTime(&time)) m_fastPace.NoteRead(before, after, FrameSeconds(time));
}

double FilePlaybackLoop::MicrosPerByte() const {
    if (m_rateBytes > 0 && m_rateMicros > 0) return m_rateMicros / m_rateBytes;
    // Before any reading: a picture of the recorded interval every 8 KiB.
    return static_cast<double>(m_e.m_frameInterval.load()) / 8192.0;
}

uint64_t FilePlaybackLoop::ReadBackForFullPictures(uint64_t from, int perChannel, uint64_t* bottom,
                                                   uint16_t* seenOut, uint16_t* done) {
    CRecordReader& reader = m_e.m_reader;
    VideoDecoder& video = m_e.m_video;
    const uint16_t shown = ShownChannels();
    uint16_t seen = 0, found = 0;
    int count[kMaxChannels] = {};
    uint64_t start = from;
    m_chainValid = false;
    if (from >= reader.Size())
        reader.SeekToEnd();
    else
        reader.SetPosition(from);
    *bottom = reader.Position();
    // The bound counts recorded bytes: a stretch of unused blocks on a disk is crossed.
    uint64_t unused = 0;
    for (unsigned i = 1;; ++i) {
        if (i % kUnitsPerCommandCheck == 0 && Interrupted()) break;
        const uint64_t before = reader.Position();
        const uint32_t n = reader.ReadPrevious(m_unit.get());
        if (n == 0 && reader.SkippedBlock()) {
            unused += before - std::min(before, reader.Position());
            continue;
        }
        if (from - std::min(from, reader.Position()) > kPreRollBytes + unused) break;
        if (n == 0) {
            *bottom = 0;  // the start of the recording: nothing lies before it
            break;
        }
        // The reader stands on the type byte of the start code that opens the unit.
        const uint64_t unitStart = reader.Position() >= 4 ? reader.Position() - 4 : 0;
        *bottom = unitStart;
        if (reader.Audio() || !video.ParseHeader(m_unit.get(), n)) continue;
        const int key = ParsedKey(video);
        const uint16_t bit = uint16_t(1u << key);
        m_knownKeys |= bit;
        if (!(ParsedChannels(video) & shown)) continue;
        seen |= bit;
        ++count[key];
        if (!(found & bit) && ParsedFullPicture(video, m_unit.get(), n)) {
            start = std::min(start, unitStart);
            if (count[key] >= perChannel) found |= bit;
        }
        if ((((m_knownKeys & shown) | seen) & ~found) == 0) break;
    }
    *seenOut = seen;
    *done = found;
    return start;
}

bool FilePlaybackLoop::DecodeIntoChain() {
    CRecordReader& reader = m_e.m_reader;
    VideoDecoder& video = m_e.m_video;
    FrameTime time;
    reader.CurrentTime(&time);
    m_e.m_frameInterval = FrameIntervalFor(video.Height(), video.videoFormat);
    return m_chain.Decode(video, m_unit.get(), m_length, reader.Position(), time,
                          reader.FrameSkip());
}

bool FilePlaybackLoop::PreRoll(uint64_t target) {
    CRecordReader& reader = m_e.m_reader;
    VideoDecoder& video = m_e.m_video;
    m_chain.Forget();
    uint64_t bottom = 0;
    uint16_t seen = 0, done = 0;
    const uint64_t start = ReadBackForFullPictures(target, 1, &bottom, &seen, &done);
    // Interrupted, the reader goes back to the target, so that the next pass starts from it.
    auto abandon = [&] {
        m_chainValid = false;
        if (target < reader.Size()) reader.SetPosition(target);
        return false;
    };
    if (Interrupted()) return abandon();
    const uint16_t shown = ShownChannels();
    if (start >= reader.Size() || !reader.SetPosition(start)) reader.SetPosition(target);
    m_chainValid = true;
    m_chainPos = reader.Position();
    if (!DecodeUpTo(target, shown)) return abandon();
    if (reader.Position() != target && reader.Position() < target) reader.SetPosition(target);
    m_chainValid = true;
    m_chainPos = reader.Position();
    Publish();
    return true;
}

bool FilePlaybackLoop::DecodeUpTo(uint64_t target, uint16_t shown) {
    CRecordReader& reader = m_e.m_reader;
    VideoDecoder& video = m_e.m_video;
    if (m_preRollUnits.empty()) {
        for (unsigned i = 1; reader.Position() < target; ++i) {
            if (i % kUnitsPerCommandCheck == 0 && Interrupted()) return false;
            m_length = ChainRead();
            if (m_length == 0 && reader.SkippedBlock()) continue;
            if (m_length == 0) break;
            if (reader.Audio()) continue;
            m_parsed = video.ParseHeader(m_unit.get(), m_length);
            if (!m_parsed || !(ParsedChannels(video) & shown)) continue;
            DecodeIntoChain();
        }
        return true;
    }
    for (auto& decoder : m_preRollDecoders)
        if (decoder->videoFormat != video.videoFormat) decoder->Reset(video.videoFormat);
    bool interrupted = false;
    for (unsigned i = 1; reader.Position() < target; ++i) {
        if (i % kUnitsPerCommandCheck == 0 && Interrupted()) {
            interrupted = true;
            break;
        }
        if (m_workers.Full()) {
            m_workers.Oldest();
            m_workers.Release();
        }
        PreRollUnit& unit = m_preRollUnits[m_workers.Next()];
        // As ChainRead, into the unit's own buffer.
        const uint64_t before = reader.Position();
        unit.length = reader.ReadNext(unit.unit.get());
        const uint64_t after = reader.Position();
        if (m_chainValid && before == m_chainPos) m_chainPos = after;
        NoteRead(before, after);
        if (unit.length && after > before) {
            m_rateBytes += static_cast<double>(after - before);
            if (!reader.Audio())
                m_rateMicros +=
                    static_cast<double>(reader.FrameSkip() + 1) * m_e.m_frameInterval.load();
        }
        if (unit.length == 0 && reader.SkippedBlock()) continue;
        if (unit.length == 0) break;
        if (reader.Audio()) continue;
        // Parsed here for the channels it shows and the pace it sets, in the order read.
        if (!video.ParseHeader(unit.unit.get(), unit.length) || !(ParsedChannels(video) & shown))
            continue;
        m_e.m_frameInterval = FrameIntervalFor(video.Height(), video.videoFormat);
        unit.position = after;
        reader.CurrentTime(&unit.time);
        unit.frameSkip = reader.FrameSkip();
        m_workers.Submit(ParsedKey(video));
    }
    // The chain is the loop's again once every unit handed out is decoded.
    while (m_workers.InFlight()) {
        m_workers.Oldest();
        m_workers.Release();
    }
    return !interrupted;
}

void FilePlaybackLoop::DecodePreRollUnit(int worker, size_t slot) {
    PreRollUnit& unit = m_preRollUnits[slot];
    VideoDecoder& decoder = *m_preRollDecoders[size_t(worker)];
    unit.exact = false;
    if (!decoder.ParseHeader(unit.unit.get(), unit.length)) return;
    unit.exact = m_chain.Decode(decoder, unit.unit.get(), unit.length, unit.position, unit.time,
                                unit.frameSkip);
    // For the reverse cache, the picture as it is now: the channel's later units decode on
    // over it before this one is taken.
    if (unit.exact && unit.copy) {
        const int key = ParsedKey(decoder);
        unit.info = m_chain.Info(key);
        std::memcpy(unit.copy, m_chain.Buffer(key),
                    PictureBytes(unit.info.width, unit.info.height));
    }
}

bool FilePlaybackLoop::DecodeStretch(uint64_t top, uint16_t shown) {
    CRecordReader& reader = m_e.m_reader;
    VideoDecoder& video = m_e.m_video;
    if (m_preRollUnits.empty() || !AllocateStretchCopies()) {
        for (unsigned i = 1; reader.Position() < top; ++i) {
            if (i % kUnitsPerCommandCheck == 0 && Interrupted()) return false;
            const uint64_t before = reader.Position();
            m_length = reader.ReadNext(m_unit.get());
            if (m_length == 0 && reader.SkippedBlock()) continue;
            if (m_length == 0) break;
            NoteRead(before, reader.Position());
            if (reader.Audio() || reader.Position() >= top) continue;
            m_parsed = video.ParseHeader(m_unit.get(), m_length);
            if (!m_parsed || !(ParsedChannels(video) & shown)) continue;
            if (DecodeIntoChain()) {
                const int key = ParsedKey(video);
                m_reverse.Add(m_chain.Info(key), m_chain.Buffer(key));
            }
        }
        return true;
    }
    for (auto& decoder : m_preRollDecoders)
        if (decoder->videoFormat != video.videoFormat) decoder->Reset(video.videoFormat);
    // The pictures go into the cache in the order read.
    auto takeOldest = [&] {
        PreRollUnit& unit = m_preRollUnits[m_workers.Oldest()];
        if (unit.exact) m_reverse.Add(unit.info, unit.copy);
        unit.copy = nullptr;
        m_workers.Release();
    };
    bool interrupted = false;
    size_t copies = 0;  // handed out, each to one unit in flight
    for (unsigned i = 1; reader.Position() < top; ++i) {
        if (i % kUnitsPerCommandCheck == 0 && Interrupted()) {
            interrupted = true;
            break;
        }
        // No more units in flight than copies of pictures to hold them.
        if (m_workers.Full() || m_workers.InFlight() == m_stretchCopies.size()) takeOldest();
        PreRollUnit& unit = m_preRollUnits[m_workers.Next()];
        const uint64_t before = reader.Position();
        unit.length = reader.ReadNext(unit.unit.get());
        if (unit.length == 0 && reader.SkippedBlock()) continue;
        if (unit.length == 0) break;
        NoteRead(before, reader.Position());
        if (reader.Audio() || reader.Position() >= top) continue;
        if (!video.ParseHeader(unit.unit.get(), unit.length) || !(ParsedChannels(video) & shown))
            continue;
        m_e.m_frameInterval = FrameIntervalFor(video.Height(), video.videoFormat);
        unit.position = reader.Position();
        reader.CurrentTime(&unit.time);
        unit.frameSkip = reader.FrameSkip();
        unit.copy = m_stretchCopies[copies++ % m_stretchCopies.size()].get();
        m_workers.Submit(ParsedKey(video));
    }
    while (m_workers.InFlight()) takeOldest();
    return !interrupted;
}

bool FilePlaybackLoop::AllocateStretchCopies() {
    if (!m_stretchCopies.empty()) return true;
    const size_t count = size_t(m_workers.Threads()) * kStretchCopiesPerThread;
    for (size_t i = 0; i < count; ++i) {
        m_stretchCopies.emplace_back(new (std::nothrow) uint8_t[kPictureBufferSize]);
        if (!m_stretchCopies.back()) {
            m_stretchCopies.clear();
            return false;
        }
    }
    return true;
}

void FilePlaybackLoop::PresentPicture(const ChainPicture& info, const uint8_t* picture,
                                      bool fromReverse) {
    ++m_framesSinceSkip;
    m_e.m_frameInterval = FrameIntervalFor(info.height, m_e.m_video.videoFormat);
    m_e.PublishPictureSize(info.width, info.height);
    m_e.m_presentedPosition = info.position;
    m_shownFrameSkip = info.frameSkip;
    const uint16_t shown = ShownChannels();
    const bool visible = (ChannelBits(info.channels) & shown) != 0;
    if (visible) {
        m_cursor = info.position;
        m_haveCursor = true;
    }
    const double speed = m_e.m_speed.load();
    const int state = State();
    if (speed >= kNoWaitSpeed && (state == kStateForward || state == kStateBackward)) {
        // Shown when its recorded time is due: the time a jump passes over is waited for
        // before the first picture after it, not after it.
        const uint64_t due = m_fastPace.Due(info.position, FrameSeconds(info.time), MicrosPerByte(),
                                            speed, fromReverse, usClock());
        const uint32_t wait = PacingWaitMs(static_cast<int64_t>(due - usClock()));
        if (wait) WaitForEvents(wait);
    }
    VideoDisplay& display = *m_e.m_display;
    for (const auto& part : SplitChannelPictures(info.channels, picture, info.width, info.height,
                                                 m_left.get(), m_right.get()))
        display.Present(part.channel, info.time, part.yuv, part.width, part.height);
}

void FilePlaybackLoop::PresentChain(int key) {
    PresentPicture(m_chain.Info(key), m_chain.Buffer(key), false);
}

Then FilePlaybackLoop::Forward() {
    CRecordReader& reader = m_e.m_reader;
    const double speed = m_e.m_speed.load();
    if (speed >= kNoWaitSpeed && m_framesSinceSkip >= kPicturesPerJump) {
        reader.SetPosition(reader.Position() + FastJumpBytes(speed));  // ignored past the end
        m_framesSinceSkip = 0;
    }
    if (!ChainHolds() && !PreRoll(reader.Position())) return Then::NextPass;
    m_length = ChainRead();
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

const ReverseCache::Entry* FilePlaybackLoop::PreviousPicture() {
    CRecordReader& reader = m_e.m_reader;
    if (!m_reverse.Allocate()) return nullptr;
    uint64_t cursor = m_haveCursor ? m_cursor : reader.Position();
    for (int fill = 0; fill <= kMaxReverseFills; ++fill) {
        if (m_reverse.Covers(cursor)) {
            if (const ReverseCache::Entry* entry = m_reverse.Before(cursor)) return entry;
            // Nothing to show between the stretch's start and the cursor: go on before it.
            cursor = m_reverse.Low();
            m_cursor = cursor;
            m_haveCursor = true;
        }
        if (cursor == 0 || fill == kMaxReverseFills) break;
        if (!FillReverse(cursor)) break;
    }
    // Nothing to show: forward play would go on from the picture shown.
    if (m_haveCursor && m_cursor < reader.Size()) reader.SetPosition(m_cursor);
    m_chainValid = false;
    return nullptr;
}

bool FilePlaybackLoop::FillReverse(uint64_t top) {
    CRecordReader& reader = m_e.m_reader;
    VideoDecoder& video = m_e.m_video;
    const uint16_t shown = ShownChannels();
    const int channels = std::max(1, __builtin_popcount(m_knownKeys & shown));
    const int perChannel = ReverseCache::PerChannel(channels);
    uint64_t bottom = 0;
    uint16_t seen = 0, done = 0;
    const uint64_t start = ReadBackForFullPictures(top, perChannel, &bottom, &seen, &done);
    if (Interrupted()) return false;
    m_chain.Forget();
    m_reverse.Begin(top, perChannel);
    if (start < top && reader.SetPosition(start) && !DecodeStretch(top, shown)) {
        m_reverse.Clear();
        return false;
    }
    m_chainValid = false;
    // Complete down to the oldest picture held of each channel whose full picture was found
    // deep enough; a channel without one is complete down to where the reading back stopped
    // (what lies between could not be decoded within the bound).
    uint64_t low = bottom;
    for (int key = 0; key < kMaxChannels; ++key) {
        const uint16_t bit = uint16_t(1u << key);
        if (!(seen & bit) || !(done & bit)) continue;
        uint64_t oldest = 0;
        low = std::max(low, m_reverse.Oldest(key, &oldest) ? oldest : bottom);
    }
    m_reverse.End(low);
    return true;
}

void FilePlaybackLoop::PresentEntry(const ReverseCache::Entry& entry) {
    CRecordReader& reader = m_e.m_reader;
    // Forward play resumes after the picture shown, with a pre-roll.
    reader.SetPosition(entry.info.position);
    m_chainValid = false;
    m_e.PublishShown(entry.info.position, entry.info.time);
    PresentPicture(entry.info, m_reverse.Picture(entry), true);
    m_cursor = entry.info.position;
    m_haveCursor = true;
}

Then FilePlaybackLoop::Backward() {
    const double speed = m_e.m_speed.load();
    if (speed >= kNoWaitSpeed && m_framesSinceSkip >= kPicturesPerJump) {
        const uint64_t jump = FastJumpBytes(speed);
        if (m_haveCursor && m_cursor > jump) m_cursor -= jump;
        m_framesSinceSkip = 0;
    }
    const ReverseCache::Entry* entry = PreviousPicture();
    if (!entry) {
        if (Interrupted()) return Then::NextPass;
        if (++m_failures >= kFailuresToPause) {
            SetState(kStatePaused);
            m_failures = 0;
        }
        return Then::NextPass;
    }
    m_failures = 0;
    PresentEntry(*entry);
    return Then::Finish;
}

Then FilePlaybackLoop::StepForward() {
    if (!ChainHolds() && !PreRoll(m_e.m_reader.Position())) return Then::NextPass;
    m_length = ChainRead();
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
    // A sound unit is no step, nor a picture of a channel not shown: the step goes to the
    // previous picture of the shown channels.
    const ReverseCache::Entry* entry = PreviousPicture();
    if (!entry && Interrupted()) return Then::NextPass;
    SetState(kStatePaused);
    if (entry) PresentEntry(*entry);
    return Then::Finish;
}

Then FilePlaybackLoop::Seek() {
    // The state says "seek" while the pre-roll reads, and "paused" from the first picture
    // shown at the target on.
    if (!SeekAndShow()) return Then::NextPass;
    SetState(kStatePaused);
    return Then::Finish;
}

bool FilePlaybackLoop::SeekAndShow() {
    CRecordReader& reader = m_e.m_reader;
    VideoDecoder& video = m_e.m_video;
    if (!reader.SetSeekTarget(m_e.m_seekPosition.load())) return true;
    if (reader.SeekTarget() >= reader.Size() - 1) return true;
    if (!PreRoll(reader.SeekTarget() & kBlockMask)) return false;
    // The first picture at the target, sound on the way consumed.
    for (;;) {
        m_length = ChainRead();
        if (m_length == 0 && reader.SkippedBlock()) continue;
        if (m_length == 0 || !reader.Audio()) break;
    }
    Publish();
    // At the end there may be none: the pictures before the target are still shown.
    if (m_length) {
        m_parsed = video.ParseHeader(m_unit.get(), m_length);
        if (m_parsed) DecodeIntoChain();
    }
    // Every cell shown is redrawn for the new position: each channel's latest exact picture
    // up to the target, oldest first, so the last one shown is the target's. Paused from
    // here on, as after the seek.
    SetState(kStatePaused);
    int keys[kMaxChannels];
    int n = 0;
    for (int key = 0; key < kMaxChannels; ++key)
        if (m_chain.Exact(key)) keys[n++] = key;
    std::sort(keys, keys + n,
              [this](int a, int b) { return m_chain.Info(a).position < m_chain.Info(b).position; });
    uint16_t drawn = 0;
    for (int i = 0; i < n; ++i) {
        PresentChain(keys[i]);
        drawn |= ChainChannels(m_chain.Info(keys[i]));
    }
    // A camera with no picture up to the target (at the start of the recording) shows its
    // first one after it: the pictures from the target on are shown in order until every
    // cell has one, or a short way on. The position stays after the target's picture: play
    // goes on from there (the sound on the way is heard), showing those pictures again.
    const uint64_t afterTarget = reader.Position();
    FrameTime targetTime;
    reader.CurrentTime(&targetTime);
    const uint16_t want = ShownChannels() & m_knownKeys;
    const uint64_t limit = afterTarget + kCensusBytes;
    bool filled = false;
    for (int units = 0;
         m_length && (drawn & want) != want && units < kCensusUnits && reader.Position() < limit;) {
        filled = true;
        m_length = ChainRead();
        if (m_length == 0 && reader.SkippedBlock()) continue;
        if (m_length == 0 || reader.Audio()) continue;
        ++units;
        m_parsed = video.ParseHeader(m_unit.get(), m_length);
        if (!m_parsed || !DecodeIntoChain()) continue;
        const int key = ParsedKey(video);
        PresentChain(key);
        drawn |= ChainChannels(m_chain.Info(key));
    }
    if (!filled) return true;
    reader.SetPosition(afterTarget);
    m_chainValid = false;
    m_cursor = afterTarget;
    m_e.PublishShown(afterTarget, targetTime);
    return true;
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
    VideoDecoder& video = m_e.m_video;
    if (!m_headerParsed) m_parsed = video.ParseHeader(m_unit.get(), m_length);
    if (!m_parsed) {
        ++m_framesSinceSkip;
        return;
    }
    // A picture that cannot be decoded exactly is not shown; its time still passes.
    if (!DecodeIntoChain()) {
        ++m_framesSinceSkip;
        m_shownFrameSkip = m_e.m_reader.FrameSkip();
        return;
    }
    PresentChain(ParsedKey(video));
}

void FilePlaybackLoop::Finish() {
    const int state = State();
    if (state == kStateForward || state == kStateBackward) {
        if (m_e.m_speed.load() >= kNoWaitSpeed) {
            m_frameStartSet = false;  // paced as each picture is shown
            return;
        }
        const uint64_t target =
            PacingTargetMicros(m_e.m_speed.load(), m_shownFrameSkip, m_e.m_frameInterval.load());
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
