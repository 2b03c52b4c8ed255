// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the pictures of a capture fall in its file. The file has a fixed frame rate, but
// pictures come as the player shows them or as the DVR sends them, at their own pace. The
// sound sets the time: a picture takes the frame that begins nearest the sound written so
// far, repeating the last picture over frames no picture reached and dropping pictures that
// come while their frame is already written. Without sound (none yet, or none for a while,
// as in fast play) the time the pictures are shown moves the clock on instead, and sound
// that comes back starts after silence where the pictures have got to.

#include <cstdint>

namespace quorvan {

class AviCaptureClock {
  public:
    // No sound for this long and the pictures' own time takes over.
    static constexpr uint32_t kSoundGapMs = 1000;
    // Without sound a gap between pictures counts at most this much, so that a pause is not
    // recorded as that long a still picture. With sound, a pause (nothing at all for over
    // kSoundGapMs) is not recorded at all.
    static constexpr uint32_t kLongestStepMs = 2000;

    struct Frames {
        uint32_t repeats = 0;  // frames of the last picture again, before this one
        uint32_t copies = 0;   // frames of this picture: 0 drops it
    };
    struct Ending {
        uint32_t repeats = 0;         // frames of the last picture to end the video with
        uint64_t silenceSamples = 0;  // silence to end the sound with
    };

    // A new file of `rate` frames a second and sound of `sampleRate` samples a second.
    void Start(int rate, int sampleRate, uint32_t nowMs);
    // Silence to write before sound that arrives now, so that it starts where the pictures
    // are (after a second or more without sound); call SoundWritten after writing both.
    uint64_t SilenceBefore(uint32_t nowMs);
    void SoundWritten(uint64_t samples, uint32_t nowMs);
    // The frames a picture shown now takes; counted as written.
    Frames Picture(uint32_t nowMs);
    // What makes the video as long as the sound at the end (or as the time shown, with no
    // sound), and the sound as long as the video; counted as written.
    Ending Finish(uint32_t nowMs);

    uint64_t FramesWritten() const { return m_frames; }
    uint64_t SoundSamples() const { return m_soundSamples; }

  private:
    // Moves the clock on to now; the file's time of now, in microseconds. Soundless: by
    // the pictures' own time, whatever the sound.
    int64_t Advance(uint32_t nowMs, bool soundless = false);
    int64_t SoundUs() const;
    // The frame showing that time, or (nearest) the frame boundary nearest it.
    uint64_t FrameAt(int64_t us, bool nearest) const;

    int m_rate = 1;
    int m_sampleRate = 1;
    uint64_t m_frames = 0;
    uint64_t m_soundSamples = 0;
    int64_t m_clockUs = 0;
    int64_t m_lastUnitUs = 0;    // the length of the last sound written
    uint32_t m_lastMs = 0;       // the last picture or sound
    uint32_t m_lastSoundMs = 0;  // the last sound (the start, before any)
};

}  // namespace quorvan
