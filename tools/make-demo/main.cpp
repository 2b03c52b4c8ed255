// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the bundled demo recording: four cameras of synthetic scenes with running clocks,
// interleaved at the recorded pace, and an A-law chime on audio channel 0. The output is
// the same on every run: a fixed start time and no unseeded randomness.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "codec/g711.h"
#include "codec/video_encoder.h"
#include "frame/frame_model.h"
#include "media/record_writer.h"
#include "scene.h"

namespace {

using namespace quorvan;

constexpr int64_t kStartTime = 1768471200;  // 2026-01-15 10:00:00 UTC
constexpr int kChannels = 4;
constexpr int kQuantiser = 3;
// Finer than the encoder's defaults: the scenes have no noise, and soft edges that move
// slowly would otherwise leave traces.
constexpr int kSkipThreshold = 1;
constexpr int kPeakThreshold = 8;
// Layout 6 plays 272-line pictures on a 12.5 ms base interval; with frameSkip 2 each
// picture stands for 37.5 ms, so four cameras in turn get 6.7 pictures a second each.
constexpr int kFrameSkip = 2;
constexpr int64_t kPictureMicros = (kFrameSkip + 1) * 12500;
constexpr int kFullEvery = 12;  // per camera: a full picture every 1.8 s
constexpr int kSampleRate = 16000;
// Sound goes out in units of two pictures' length (75 ms, 1200 samples): well within what
// the player's 8 KB sound ring accepts in one piece (3584 A-law bytes).
constexpr int kAudioUnitSamples = static_cast<int>(2 * kPictureMicros * kSampleRate / 1000000);

struct Options {
    std::string output;
    double seconds = 60;
};

int Usage(FILE* to = stderr) {
    std::fputs("usage: quorvan-make-demo OUTPUT.zrf [--seconds N]\n", to);
    return to == stderr ? 2 : 0;
}

// A music box: a pentatonic tune, a note every half second, each a decaying bell-like
// tone (fundamental, octave, twelfth and a faint inharmonic partial), and a low chime
// every eight seconds.
std::vector<int16_t> Chime(size_t samples) {
    static const double scale[] = {523.25, 587.33,  659.25,  783.99,
                                   880.00, 1046.50, 1174.66, 1318.51};
    static const int tune[] = {0, 2, 4, 5, 4, 2, 1, 3, 0, 2, 4, 7, 5, 4, 2, 0,
                               3, 4, 6, 5, 3, 1, 2, 4, 5, 4, 2, 1, 0, 1, 2, 0};
    struct Note {
        double start, frequency, amplitude, decay;
    };
    std::vector<Note> notes;
    const double length = static_cast<double>(samples) / kSampleRate;
    for (int i = 0; i * 0.5 < length; ++i)
        notes.push_back({i * 0.5, scale[tune[i % 32]], i % 4 == 0 ? 5200.0 : 4000.0, 0.45});
    for (int i = 0; i * 8.0 < length; ++i) notes.push_back({i * 8.0, 261.63, 4500, 1.6});

    std::vector<double> mix(samples, 0.0);
    for (const Note& n : notes) {
        const size_t first = static_cast<size_t>(n.start * kSampleRate);
        const size_t last =
            std::min(samples, first + static_cast<size_t>(n.decay * 7 * kSampleRate));
        for (size_t s = first; s < last; ++s) {
            const double t = static_cast<double>(s - first) / kSampleRate;
            const double envelope = std::min(1.0, t / 0.004) * std::exp(-t / n.decay);
            const double w = 2 * std::numbers::pi * n.frequency * t;
            mix[s] += n.amplitude * envelope *
                      (std::sin(w) + 0.35 * std::sin(2 * w) * std::exp(-t / 0.3) +
                       0.12 * std::sin(3 * w) + 0.06 * std::sin(2.76 * w) * std::exp(-t / 0.15));
        }
    }
    std::vector<int16_t> pcm(samples);
    for (size_t s = 0; s < samples; ++s)
        pcm[s] = static_cast<int16_t>(std::lround(std::clamp(mix[s], -32000.0, 32000.0)));
    return pcm;
}

struct CameraOutput {
    std::vector<std::vector<uint8_t>> units;
    int full = 0;
    bool ok = true;
};

// Renders and encodes every picture of one camera; cameras are independent (each has its
// own reference), so they run side by side.
void EncodeCamera(int channel, int pictures, CameraOutput* out) {
    auto scene = demo::MakeScene(channel);
    EncoderSettings settings;
    settings.videoFormat = ZK_ZKC;
    settings.quantiser = kQuantiser;
    settings.skipThreshold = kSkipThreshold;
    settings.peakThreshold = kPeakThreshold;
    VideoEncoder encoder(settings);
    std::vector<uint8_t> picture(demo::kPictureBytes);
    out->units.resize(static_cast<size_t>(pictures));
    for (int n = 0; n < pictures; ++n) {
        const int64_t index = static_cast<int64_t>(n) * kChannels + channel;
        const double seconds = static_cast<double>(index * kPictureMicros) / 1e6;
        scene->Render(seconds, static_cast<double>(kStartTime) + seconds, picture.data());
        PictureHeaderFields fields;
        fields.channel = channel;
        // Cameras take their full pictures at different moments.
        fields.full = (n + 3 * channel) % kFullEvery == 0;
        if (!encoder.Encode(picture.data(), demo::kWidth, demo::kHeight, fields, &out->units[n])) {
            out->ok = false;
            return;
        }
        out->full += encoder.LastStats().full;
    }
}

int Run(const Options& options) {
    const auto began = std::chrono::steady_clock::now();
    const int pictures = static_cast<int>(std::lround(options.seconds * 1e6 / kPictureMicros));
    const int perCamera = (pictures + kChannels - 1) / kChannels;
    // One sound unit more than the pictures last: a unit is delivered when the next start
    // code is found, so the last picture needs something after it.
    const size_t samples =
        static_cast<size_t>(pictures) * kPictureMicros * kSampleRate / 1000000 + kAudioUnitSamples;

    std::vector<CameraOutput> cameras(kChannels);
    std::vector<int16_t> pcm;
    {
        std::vector<std::thread> threads;
        for (int c = 0; c < kChannels; ++c)
            threads.emplace_back(EncodeCamera, c, perCamera, &cameras[c]);
        pcm = Chime(samples);
        for (auto& t : threads) t.join();
    }
    for (const CameraOutput& c : cameras)
        if (!c.ok) {
            std::fprintf(stderr, "quorvan-make-demo: a picture could not be encoded\n");
            return 1;
        }
    std::vector<uint8_t> alaw(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) alaw[i] = LinearToAlaw(pcm[i]);

    // Block times follow the unit being written.
    int64_t nowMicros = 0;
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    writer.SetFrameSkip(kFrameSkip);
    writer.SetChannelMask((1u << kChannels) - 1);
    writer.SetClock([&] { return kStartTime + nowMicros / 1000000; });
    const std::string temp = options.output + ".part";
    std::string reason;
    if (!writer.Create(temp, &reason)) {
        std::fprintf(stderr, "quorvan-make-demo: %s: %s\n", temp.c_str(), reason.c_str());
        return 1;
    }

    size_t audioUnits = 0, nextSample = 0, videoBytes = 0;
    auto writeAudioUpTo = [&](int64_t micros) {
        while (nextSample < alaw.size() &&
               static_cast<int64_t>(nextSample) * 1000000 <= micros * kSampleRate) {
            const size_t n = std::min<size_t>(kAudioUnitSamples, alaw.size() - nextSample);
            nowMicros = static_cast<int64_t>(nextSample) * 1000000 / kSampleRate;
            if (!writer.WriteAudio(0, alaw.data() + nextSample, n)) return false;
            nextSample += n;
            ++audioUnits;
        }
        return true;
    };
    bool ok = true;
    for (int i = 0; ok && i < pictures; ++i) {
        const int64_t micros = static_cast<int64_t>(i) * kPictureMicros;
        ok = writeAudioUpTo(micros);
        nowMicros = micros;
        const auto& unit = cameras[i % kChannels].units[i / kChannels];
        ok = ok && writer.WriteVideo(unit.data(), unit.size());
        videoBytes += unit.size();
    }
    ok = ok && writeAudioUpTo(INT64_MAX / kSampleRate);
    if (!writer.Close(&reason) || !ok) {
        std::fprintf(stderr, "quorvan-make-demo: %s: cannot write (%s)\n", temp.c_str(),
                     reason.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    if (std::rename(temp.c_str(), options.output.c_str()) != 0) {
        std::perror(options.output.c_str());
        std::remove(temp.c_str());
        return 1;
    }

    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(options.output, error);
    int full = 0;
    for (const CameraOutput& c : cameras) full += c.full;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf(
        "%s: %llu bytes; %d pictures on %d cameras (%d full, %d header mode, %.0f bytes each on "
        "average), %zu sound units of %d samples; %.1f s at frameSkip %d; made in %.1f s\n",
        options.output.c_str(), static_cast<unsigned long long>(size), pictures, kChannels, full,
        pictures - full, static_cast<double>(videoBytes) / pictures, audioUnits, kAudioUnitSamples,
        static_cast<double>(pictures) * kPictureMicros / 1e6, kFrameSkip, elapsed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            options.seconds = std::strtod(argv[++i], &end);
            if (*end || !(options.seconds > 0 && options.seconds <= 3600)) return Usage();
        } else if (arg == "--help" || arg == "-h") {
            return Usage(stdout);
        } else if (!arg.empty() && arg[0] != '-' && options.output.empty()) {
            options.output = arg;
        } else {
            return Usage();
        }
    }
    if (options.output.empty()) return Usage();
    return Run(options);
}
