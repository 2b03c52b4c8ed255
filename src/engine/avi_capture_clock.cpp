// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/avi_capture_clock.h"

#include <algorithm>

#include "platform/ms_clock.h"

namespace quorvan {

void AviCaptureClock::Start(int rate, int sampleRate, uint32_t nowMs) {
    m_rate = std::max(rate, 1);
    m_sampleRate = std::max(sampleRate, 1);
    m_frames = 0;
    m_soundSamples = 0;
    m_clockUs = 0;
    m_lastMs = nowMs;
    m_lastSoundMs = nowMs;
}

int64_t AviCaptureClock::SoundUs() const {
    return static_cast<int64_t>(m_soundSamples * 1000000 / static_cast<uint64_t>(m_sampleRate));
}

uint64_t AviCaptureClock::FrameAt(int64_t us, bool nearest) const {
    if (us <= 0) return 0;
    return (static_cast<uint64_t>(us) * static_cast<uint64_t>(m_rate) + (nearest ? 500000 : 0)) /
           1000000;
}

int64_t AviCaptureClock::Advance(uint32_t nowMs, bool soundless) {
    uint32_t gap = MsBetween(m_lastMs, nowMs);
    const uint32_t held = MsBetween(m_lastSoundMs, m_lastMs);
    if (held <= kSoundGapMs && gap > kSoundGapMs) {
        // Nothing at all for a while, sound or picture, while the sound went on: the player
        // paused or the source stalled. Time stands still over it.
        m_lastSoundMs += gap;
        gap = 0;
    }
    m_lastMs = nowMs;
    const uint32_t sinceSound = MsBetween(m_lastSoundMs, nowMs);
    const uint32_t step = std::min(gap, kLongestStepMs);
    const int64_t sound = SoundUs();
    if (soundless || sinceSound > kSoundGapMs) {
        // The pictures' own time. When the sound has only just been given up, the time
        // since it was last heard counts too, so that the file keeps the real time.
        const int64_t since = held <= kSoundGapMs ? sound + int64_t(held) * 1000 : 0;
        m_clockUs = std::max({m_clockUs, sound, since}) + int64_t(step) * 1000;
    } else {
        // Sound comes in units: between two, time goes on from the last one's end, as far
        // as a unit lasts.
        const int64_t since = std::min(int64_t(sinceSound) * 1000, m_lastUnitUs);
        m_clockUs = std::max(m_clockUs, sound + since);
    }
    return m_clockUs;
}

uint64_t AviCaptureClock::SilenceBefore(uint32_t nowMs) {
    const bool gap = MsBetween(m_lastSoundMs, nowMs) > kSoundGapMs;
    const int64_t ahead = Advance(nowMs) - SoundUs();
    if (!gap || ahead <= 0) return 0;
    return static_cast<uint64_t>(ahead) * static_cast<uint64_t>(m_sampleRate) / 1000000;
}

void AviCaptureClock::SoundWritten(uint64_t samples, uint32_t nowMs) {
    m_soundSamples += samples;
    m_lastUnitUs = static_cast<int64_t>(samples * 1000000 / static_cast<uint64_t>(m_sampleRate));
    m_lastSoundMs = nowMs;
    m_lastMs = nowMs;
    m_clockUs = std::max(m_clockUs, SoundUs());
}

AviCaptureClock::Frames AviCaptureClock::Picture(uint32_t nowMs) {
    // The frame on the screen at that time.
    const uint64_t frame = FrameAt(Advance(nowMs), false);
    Frames frames;
    if (m_frames == 0) {
        frames.copies = static_cast<uint32_t>(frame + 1);  // the first picture from the start
    } else if (frame >= m_frames) {
        frames.repeats = static_cast<uint32_t>(frame - m_frames);
        frames.copies = 1;
    }  // else its frame is written: dropped
    m_frames += uint64_t(frames.repeats) + frames.copies;
    return frames;
}

AviCaptureClock::Ending AviCaptureClock::Finish(uint32_t nowMs) {
    Ending ending;
    if (m_frames == 0) return ending;  // no picture: there is no file to end
    // With sound the video ends with it, unless the pictures went on without it. Without
    // sound the last picture lasts until now (as far as one step goes).
    const int64_t sound = SoundUs();
    int64_t end = sound;
    if (m_soundSamples == 0)
        end = Advance(nowMs, true);
    else if (m_clockUs > sound + m_lastUnitUs)
        end = m_clockUs;
    const uint64_t frames = FrameAt(end, true);
    if (frames > m_frames) ending.repeats = static_cast<uint32_t>(frames - m_frames);
    m_frames += ending.repeats;
    // The last picture's frame may reach past the sound: silence fills the sound up to the
    // video's end, as it does where the pictures went on without sound.
    const int64_t videoEnd =
        static_cast<int64_t>(m_frames * 1000000 / static_cast<uint64_t>(m_rate));
    if (m_soundSamples > 0 && videoEnd > sound)
        ending.silenceSamples =
            static_cast<uint64_t>(videoEnd - sound) * static_cast<uint64_t>(m_sampleRate) / 1000000;
    m_soundSamples += ending.silenceSamples;
    return ending;
}

}  // namespace quorvan
