// SPDX-License-Identifier: GPL-3.0-or-later
// Where a capture's pictures fall in its file, against the sound or the pictures' own
// time, with every kind of arrival a capture meets: steady sound with pictures faster or
// slower than the file's rate, no sound at all, sound that stops and comes back, a pause.

#include "engine/avi_capture_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvan {
namespace {

constexpr int kSampleRate = 16000;

// What a capture of timed arrivals makes of the file.
struct Capture {
    uint64_t frames = 0;        // all video frames
    uint64_t copies = 0;        // frames of pictures as they came
    uint64_t samples = 0;       // sound samples, silence included
    uint64_t silence = 0;       // of which silence
    uint64_t pictures = 0;      // pictures offered
    uint64_t firstSilence = 0;  // silence before the first sound
    double VideoSeconds(int rate) const { return double(frames) / rate; }
    double SoundSeconds() const { return double(samples) / kSampleRate; }
};

struct Arrivals {
    // Sound: units of unitMs from soundFrom to soundTo (ms), each arriving as it ends.
    uint32_t soundFrom = 0, soundTo = 0, unitMs = 75;
    // Pictures every pictureMs from pictureFrom to pictureTo.
    uint32_t pictureFrom = 0, pictureTo = 0, pictureMs = 150;
    // A second stretch of sound (it came back), or none.
    uint32_t againFrom = 0, againTo = 0;
    uint32_t finishAt = 0;
};

Capture Simulate(const Arrivals& a, int rate, uint32_t startMs = 5000) {
    AviCaptureClock clock;
    clock.Start(rate, kSampleRate, startMs);
    Capture capture;
    bool heard = false;
    auto soundAt = [&](uint32_t t) {
        const bool inFirst = t > a.soundFrom && t <= a.soundTo && (t - a.soundFrom) % a.unitMs == 0;
        const bool inAgain = t > a.againFrom && t <= a.againTo && (t - a.againFrom) % a.unitMs == 0;
        return inFirst || inAgain;
    };
    for (uint32_t t = 0; t <= a.finishAt; ++t) {
        const uint32_t now = startMs + t;
        if (soundAt(t)) {
            const uint64_t silence = clock.SilenceBefore(now);
            if (!heard) capture.firstSilence = silence;
            heard = true;
            const uint64_t unit = uint64_t(a.unitMs) * kSampleRate / 1000;
            capture.silence += silence;
            capture.samples += silence + unit;
            clock.SoundWritten(silence + unit, now);
        }
        if (t >= a.pictureFrom && t < a.pictureTo && (t - a.pictureFrom) % a.pictureMs == 0) {
            const AviCaptureClock::Frames f = clock.Picture(now);
            ++capture.pictures;
            capture.frames += f.repeats + f.copies;
            capture.copies += f.copies;
        }
    }
    const AviCaptureClock::Ending end = clock.Finish(startMs + a.finishAt);
    capture.frames += end.repeats;
    capture.samples += end.silenceSamples;
    capture.silence += end.silenceSamples;
    EXPECT_EQ(clock.FramesWritten(), capture.frames);
    return capture;
}

struct Case {
    const char* name;
    Arrivals arrivals;
    int rate;
    double seconds;  // what both streams should last
};

// Video and sound last as long as the capture's time, within half a frame (so within 2%
// over 10 s at any rate from 4 frames a second up).
TEST(AviCaptureClock, VideoAndSoundLastAlike) {
    const Case cases[] = {
        // The player's four cameras: rounds at 6.6 a second against a rate of 4.
        {"pictures faster than the rate", {0, 10050, 75, 0, 10050, 151, 0, 0, 10060}, 4, 10.05},
        // A DVR sending 6.8 pictures a second into a 25-frame file.
        {"pictures slower than the rate", {0, 9150, 64, 40, 9150, 147, 0, 0, 9160}, 25, 9.15},
        // The low-speed mode: a picture every 40 ms tick, sound in 64 ms units.
        {"one picture per tick", {0, 10048, 64, 0, 10048, 40, 0, 0, 10050}, 25, 10.05},
        // No sound: the pictures' own time.
        {"no sound", {0, 0, 75, 0, 10000, 100, 0, 0, 10000}, 25, 10.0},
        {"no sound, slow pictures", {0, 0, 75, 0, 10000, 500, 0, 0, 10000}, 30, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Capture capture = Simulate(c.arrivals, c.rate);
        const double halfFrame = 0.5 / c.rate + 1e-9;
        const double unit = c.arrivals.soundTo > 0 ? c.arrivals.unitMs / 1000.0 : 0;
        EXPECT_NEAR(capture.VideoSeconds(c.rate), c.seconds, halfFrame + unit)
            << capture.frames << " frames";
        if (c.arrivals.soundTo > 0) {
            EXPECT_NEAR(capture.VideoSeconds(c.rate), capture.SoundSeconds(), halfFrame);
            // Only the end, where the last picture's frame may reach past the sound.
            EXPECT_LE(double(capture.silence) / kSampleRate, 1.0 / c.rate + 1e-9);
        }
        EXPECT_LE(capture.copies, capture.pictures);
    }
}

// The sound stops for 5 s while pictures go on (fast play), then comes back: the pictures'
// time carries the video on, the sound starts again after silence where the pictures got
// to, and the two end together at the capture's real length.
TEST(AviCaptureClock, SoundThatStopsAndComesBackIsFilledWithSilence) {
    const Arrivals a{0, 3000, 75, 0, 12000, 40, 8000, 12000, 12000};
    const Capture capture = Simulate(a, 25);
    // Within a unit or two: a unit's sound is placed where it ends.
    EXPECT_NEAR(double(capture.silence) / kSampleRate, 5.0, 0.15);
    EXPECT_NEAR(capture.VideoSeconds(25), capture.SoundSeconds(), 0.5 / 25 + 1e-9);
    EXPECT_NEAR(capture.VideoSeconds(25), 12.0, 0.15);
}

// Nothing at all for 20 s (the player paused) is not recorded with sound, and counts as
// one step at most without.
TEST(AviCaptureClock, APauseIsNotRecorded) {
    for (const bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        // Pictures and sound for 2 s, nothing for 20 s, then 2 s more.
        AviCaptureClock clock;
        clock.Start(25, kSampleRate, 0);
        uint64_t frames = 0, samples = 0;
        for (uint32_t t : {0u, 22000u}) {
            for (uint32_t ms = t; ms < t + 2000; ms += 40) {
                if (sound) {
                    const uint64_t s = clock.SilenceBefore(ms) + 640;
                    samples += s;
                    clock.SoundWritten(s, ms);
                }
                const AviCaptureClock::Frames f = clock.Picture(ms);
                frames += f.repeats + f.copies;
            }
        }
        const AviCaptureClock::Ending end = clock.Finish(24000);
        frames += end.repeats;
        samples += end.silenceSamples;
        EXPECT_LE(double(frames) / 25, 4.0 + AviCaptureClock::kLongestStepMs / 1000.0 + 0.05);
        EXPECT_GE(double(frames) / 25, 3.9);
        if (sound) {
            EXPECT_NEAR(double(frames) / 25, 4.0, 0.05);
            EXPECT_NEAR(double(frames) / 25, double(samples) / kSampleRate, 0.5 / 25);
        }
    }
}

// Pictures before the first sound (in the first second) wait for it: the first stands at
// the start, and the sound that follows gets no silence in front of it.
TEST(AviCaptureClock, PicturesBeforeTheFirstSoundWaitForIt) {
    const Arrivals a{300, 5300, 100, 0, 5300, 40, 0, 0, 5300};
    const Capture capture = Simulate(a, 25);
    EXPECT_EQ(capture.firstSilence, 0u);
    EXPECT_NEAR(capture.VideoSeconds(25), capture.SoundSeconds(), 0.5 / 25 + 1e-9);
    // Sound that comes only after a second without it starts where the pictures are: its
    // first unit, heard at 1.6 s, ends there.
    const Arrivals late{1500, 6500, 100, 0, 6500, 40, 0, 0, 6500};
    const Capture second = Simulate(late, 25);
    EXPECT_NEAR(double(second.firstSilence) / kSampleRate, 1.6, 0.05);
    EXPECT_NEAR(second.VideoSeconds(25), second.SoundSeconds(), 0.5 / 25 + 1e-9);
    EXPECT_NEAR(second.VideoSeconds(25), 6.5 + 0.1, 0.05);
}

// No picture: nothing to end, whatever the sound.
TEST(AviCaptureClock, NoPictureNoFrames) {
    AviCaptureClock clock;
    clock.Start(25, kSampleRate, 100);
    clock.SoundWritten(16000, 1100);
    const AviCaptureClock::Ending end = clock.Finish(1200);
    EXPECT_EQ(end.repeats, 0u);
    EXPECT_EQ(end.silenceSamples, 0u);
    EXPECT_EQ(clock.FramesWritten(), 0u);
}

// The millisecond clock wraps; the capture's time does not notice.
TEST(AviCaptureClock, AcrossTheClocksWrap) {
    const Arrivals a{0, 10050, 75, 0, 10050, 151, 0, 0, 10060};
    const Capture wrapped = Simulate(a, 4, 0xFFFFFFFFu - 3000);
    const Capture plain = Simulate(a, 4);
    EXPECT_EQ(wrapped.frames, plain.frames);
    EXPECT_EQ(wrapped.samples, plain.samples);
}

}  // namespace
}  // namespace quorvan
