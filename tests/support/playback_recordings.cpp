// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/playback_recordings.h"

#include <algorithm>
#include <memory>

#include "codec/video_encoder.h"
#include "frame/frame_model.h"
#include "media/record_reader.h"
#include "media/record_writer.h"
#include "support/recording_fixtures.h"
#include "support/test_pictures.h"

namespace quorvan::fixtures {

namespace {

// Consecutive bytes differ by a step of 7 before the XOR, so the pattern repeats after 256
// samples, and another seed starts it elsewhere. A sample comes out as 0 where the low byte of the
// sum is 0x55: with seed 3, sample 72 gives 93 + 504 = 597 = 2 * 256 + 0x55, and the loop below
// turns it into 0xD5.
std::vector<uint8_t> SoundSamples(size_t n, uint32_t seed) {
    std::vector<uint8_t> samples(n);
    for (size_t i = 0; i < n; ++i) samples[i] = static_cast<uint8_t>(0x55 ^ (seed * 31 + i * 7));
    // A-law bytes with no zeros: no start code can form among them.
    for (uint8_t& s : samples)
        if (s == 0) s = 0xD5;
    return samples;
}

}  // namespace

bool WriteCameraRecording(const std::string& path, const CameraRecordingPlan& plan,
                          std::string* reason) {
    EncoderSettings settings;
    settings.videoFormat = ZK_ZKC;
    settings.quantiser = 8;
    VideoEncoder encoder(settings);
    // Recorded time since the start. The clock lambda holds it by reference, so each change made
    // below is what the writer sees the next time it asks.
    int64_t micros = 0;
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    writer.SetFrameSkip(static_cast<uint8_t>(plan.frameSkip));
    // One bit per camera from bit 0 up: 4 cameras give 0x000F. The shift is done in 32 bits, so 16
    // cameras still work and give 0xFFFF.
    writer.SetChannelMask(static_cast<uint16_t>((1u << plan.channels) - 1));
    writer.SetClock([&] { return plan.startSeconds + micros / 1000000; });
    if (!writer.Create(path, reason)) return false;
    // The order of the pictures: camera c's n-th picture at its place.
    std::vector<int> order;
    if (!plan.bursts) {
        for (int n = 0; n < plan.picturesPerChannel; ++n)
            for (int c = 0; c < plan.channels; ++c) order.push_back(c);
    } else {
        // Seeded, so the same plan gives the same order on every run.
        Random random(plan.seed);
        std::vector<int> left(static_cast<size_t>(plan.channels), plan.picturesPerChannel);
        for (int remaining = plan.channels * plan.picturesPerChannel; remaining > 0;) {
            // A camera with nothing left passes its turn to the next one, wrapping round. With {0,
            // 2, 0} left and camera 2 drawn, the search goes 2, 0, 1. It ends because remaining >
            // 0 means that some camera still has pictures.
            int c = static_cast<int>(random.Below(static_cast<uint32_t>(plan.channels)));
            while (left[static_cast<size_t>(c)] == 0) c = (c + 1) % plan.channels;
            const int run =
                std::min(left[static_cast<size_t>(c)], 1 + static_cast<int>(random.Below(4)));
            for (int i = 0; i < run; ++i) order.push_back(c);
            left[static_cast<size_t>(c)] -= run;
            remaining -= run;
        }
    }
    // How many pictures of each camera have been made. The order holds camera numbers only, so
    // this count is what tells a camera's n-th picture, in turn or in bursts alike.
    std::vector<int> next(static_cast<size_t>(plan.channels), 0);
    std::vector<uint8_t> unit;
    int index = 0;
    for (const int c : order) {
        const int n = next[static_cast<size_t>(c)]++;
        const int height = plan.mixedHeights && c % 2 ? 272 : plan.height;
        // Set before the picture is written, so that the clock already shows this picture's time.
        // It counts the pictures of all cameras together: at 37500 microseconds each, index 27 is
        // the first in the next whole second.
        micros = static_cast<int64_t>(index) * plan.pictureMicros;
        const std::vector<uint8_t> picture = test::MakeTestPicture(
            640, height, test::TestScene::Natural, static_cast<uint32_t>(c + 1), n);
        PictureHeaderFields fields;
        fields.channel = c;
        // Adding the camera number staggers the full pictures. With fullEvery 8, camera 0 asks for
        // one at n = 0, 8, 16 and camera 3 at n = 5, 13, 21.
        fields.full = (n + c) % plan.fullEvery == 0;
        if (!encoder.Encode(picture.data(), 640, height, fields, &unit)) {
            if (reason) *reason = "a picture could not be encoded";
            return false;
        }
        // A damaged picture: its body overwritten, never a start code.
        if (plan.damagedEvery > 0 && index % plan.damagedEvery == plan.damagedEvery - 1)
            for (size_t i = unit.size() / 3; i < unit.size() / 3 + 48 && i < unit.size(); ++i)
                unit[i] = static_cast<uint8_t>(0xA5 ^ i);
        if (!writer.WriteVideo(unit.data(), unit.size())) {
            if (reason) *reason = "a picture could not be written";
            return false;
        }
        // Counted up before the test for sound, so sound follows the 4th, 8th and 12th picture and
        // never the first. The seed below takes the index of the picture just written: 3, 7, 11.
        ++index;
        if (plan.sound && index % 4 == 0) {
            const std::vector<uint8_t> samples =
                SoundSamples(400, static_cast<uint32_t>(index - 1));
            if (!writer.WriteAudio(0, samples.data(), samples.size())) {
                if (reason) *reason = "sound could not be written";
                return false;
            }
        }
    }
    // A bare start code ends the last picture, so that it is delivered too.
    const uint8_t end[] = {0, 0, 1, kTypeVideoPredicted};
    micros += plan.pictureMicros;
    return writer.WriteStream(end, sizeof end) && writer.Close(reason);
}

// Writes camera 1's sparse full pictures between copies of one filler unit, then reads the file
// back to learn where they ended up. It succeeds only if the reader finds exactly the two full
// pictures that were asked for.
bool WriteSparseFullRecording(const std::string& path, uint64_t gapBytes, SparseFullRecording* out,
                              std::string* reason) {
    // Camera 0: one large full picture, written again and again.
    EncoderSettings big;
    big.videoFormat = ZK_ZKC;
    // Noise at a fine quantiser makes a large unit, so fewer pairs are needed to cover gapBytes.
    // It is encoded once, and the same bytes are written each time.
    big.quantiser = 1;
    VideoEncoder bigEncoder(big);
    std::vector<uint8_t> filler;
    const std::vector<uint8_t> noise = test::MakeTestPicture(640, 272, test::TestScene::Noise, 7);
    PictureHeaderFields bigFields;
    bigFields.channel = 0;
    if (!bigEncoder.Encode(noise.data(), 640, 272, bigFields, &filler)) {
        if (reason) *reason = "the filler picture could not be encoded";
        return false;
    }
    EncoderSettings small;
    small.videoFormat = ZK_ZKC;
    small.quantiser = 8;
    // Camera 1 has an encoder of its own, so the filler's settings and picture never enter its
    // coding.
    VideoEncoder encoder(small);

    int64_t micros = 0;
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    writer.SetFrameSkip(2);
    writer.SetChannelMask(3);
    writer.SetClock([&] { return int64_t{1767261600} + micros / 1000000; });
    if (!writer.Create(path, reason)) return false;
    std::vector<uint8_t> unit;
    int frame = 0;
    // Encodes and writes camera 1's next picture. The frame number moves on with each call, so the
    // scene advances whether the picture is full or not, and nothing is written when encoding
    // fails.
    auto camera1 = [&](bool full) {
        const std::vector<uint8_t> picture =
            test::MakeTestPicture(640, 224, test::TestScene::Edges, 2, frame++);
        PictureHeaderFields fields;
        fields.channel = 1;
        fields.full = full;
        return encoder.Encode(picture.data(), 640, 224, fields, &unit) &&
               writer.WriteVideo(unit.data(), unit.size());
    };
    // One step of the recording: the filler first, then camera 1, both at the same recorded time.
    // 14 steps of 75000 microseconds pass one second.
    auto pair = [&](bool full) {
        micros += 75000;
        return writer.WriteVideo(filler.data(), filler.size()) && camera1(full);
    };
    bool ok = camera1(true);
    // The gap is measured from here, behind the first full picture. With gapBytes 0 the loop
    // writes nothing, and just one filler separates the two full pictures.
    const uint64_t firstFullEnd = writer.BytesWritten();
    while (ok && writer.BytesWritten() < firstFullEnd + gapBytes) ok = pair(false);
    ok = ok && pair(true);
    // Twelve more steps give playback something to show after the second full picture.
    for (int i = 0; ok && i < 12; ++i) ok = pair(false);
    const uint8_t end[] = {0, 0, 1, kTypeVideoPredicted};
    ok = ok && writer.WriteStream(end, sizeof end);
    // Close stands first in the condition so that it runs even after a failed write. A reason it
    // has given is kept; the general text only fills an empty one.
    if (!writer.Close(reason) || !ok) {
        if (reason && reason->empty()) *reason = "the recording could not be written";
        return false;
    }

    // Where camera 1's full pictures end, as the reader reports them.
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    if (!reader.Open(path, 0)) return false;
    auto buffer = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    out->fullPositions.clear();
    out->size = reader.Size();
    while (uint32_t n = reader.ReadNext(buffer.get())) {
        // Bytes 3 and 4, the type and the header byte, are read below, so shorter units are passed
        // over along with sound and camera 0.
        if (reader.Audio() || n < 5 || reader.Channel() != 1) continue;
        if (IsFullPicture(ZK_ZKC, buffer[3], buffer[4]))
            out->fullPositions.push_back(reader.Position());
    }
    // A further full picture from camera 1 would break the gap, and a missing one would leave
    // nothing to look for, so any count but two is a failure.
    return out->fullPositions.size() == 2;
}

}  // namespace quorvan::fixtures
