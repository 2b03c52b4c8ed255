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

uint64_t AviCaptureClock::FrameNearest(int64_t us) const {
    if (us <= 0) return 0;
    return (static_cast<uint64_t>(us) * static_cast<uint64_t>(m_rate) + 500000) / 1000000;
}

int64_t AviCaptureClock::Advance(uint32_t nowMs) {
    const uint32_t sinceSound = MsBetween(m_lastSoundMs, nowMs);
    const uint32_t step = std::min(MsBetween(m_lastMs, nowMs), kLongestStepMs);
    m_lastMs = nowMs;
    const int64_t sound = SoundUs();
    if (sinceSound > kSoundGapMs) {
        m_clockUs = std::max(m_clockUs, sound) + int64_t(step) * 1000;  // the pictures' time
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
    const uint64_t frame = FrameNearest(Advance(nowMs));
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
    // With sound the video ends with it, unless the pictures went on without it; then the
    // sound is filled up with silence to where they got. Without sound the last picture
    // lasts until now (as far as one step goes).
    const int64_t sound = SoundUs();
    int64_t end = sound;
    if (m_soundSamples == 0)
        end = Advance(nowMs);
    else if (m_clockUs > sound + m_lastUnitUs)
        end = m_clockUs;
    const uint64_t frames = FrameNearest(end);
    if (frames > m_frames) ending.repeats = static_cast<uint32_t>(frames - m_frames);
    m_frames += ending.repeats;
    if (m_soundSamples > 0 && end > sound)
        ending.silenceSamples =
            static_cast<uint64_t>(end - sound) * static_cast<uint64_t>(m_sampleRate) / 1000000;
    return ending;
}

}  // namespace quorvan
