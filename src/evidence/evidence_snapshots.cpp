// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/evidence_snapshots.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "codec/colour_convert.h"
#include "codec/dual_picture.h"
#include "codec/video_decoder.h"
#include "frame/frame_time.h"
#include "media/record_reader.h"
#include "platform/message_sink.h"
#include "present/labels.h"
#include "present/snapshot_png.h"

namespace quorvan {

namespace {

std::string TimeText(const FrameTime& t) {
    // A date with a four-digit year takes 19 characters and the closing zero, as in 2024-03-05
    // 07:08:09; snprintf would cut a longer text rather than overrun the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// One pass over the span's pictures; visit(channel, index, yuv, w, h, time) for each picture
// of a wanted channel.
template <typename Visit>
bool WalkPictures(const SnapshotRequest& request,
                  const std::function<bool(uint64_t, uint64_t)>& progress, Visit visit,
                  std::string* reason) {
    CRecordReader reader;
    RecordingMessageSink messages;
    reader.SetMessageSink(&messages);
    reader.SetFormat(request.videoFormat);
    if (!reader.Open(request.recording, false)) {
        *reason = "cannot read the copy of the span";
        return false;
    }
    VideoDecoder decoder;
    decoder.Reset(request.videoFormat);
    // ReadNext gets no buffer size, so this one has to hold the largest unit it can return.
    auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    // Each channel keeps its own picture buffer for the whole pass, so decoding one channel
    // doesn't overwrite what another left. The index is masked with 15, which needs kMaxChannels
    // to be at least 16.
    std::vector<uint8_t> pictures(size_t(kMaxChannels) * kPictureBufferSize);
    std::vector<uint8_t> halves(size_t(kMaxChannels) * kPictureBufferSize / 2);
    uint16_t wanted = 0;
    // One bit per wanted channel: channels 0 and 3 give 0x0009, and a channel named twice sets the
    // same bit again.
    for (int c : request.channels) wanted |= uint16_t(1u << (c & 15));
    int counts[kMaxChannels] = {};
    const uint64_t size = reader.Size();
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t length = reader.ReadNext(unit.get());
        if (!length) {
            // A zero length ends the pass only if the reader has not moved; if it moved, reading
            // goes on from the new position. Without this test the loop would never end at the end
            // of the recording.
            if (reader.Position() <= before) break;
            continue;
        }
        if (progress && !progress(reader.Position(), size)) {
            *reason = "interrupted";
            return false;
        }
        if (reader.Audio() || decoder.ParseHeader(unit.get(), length) == 0) continue;
        const int channel = decoder.Channel() & 15;
        uint8_t* picture = pictures.data() + size_t(channel) * kPictureBufferSize;
        // Decoding comes before the range test on purpose: pictures ahead of the range still
        // update the channel's buffer, so it is current when the range begins.
        if (!decoder.Decode(unit.get(), length, picture)) continue;
        FrameTime time{};
        const bool timed = reader.CurrentTime(&time) != 0;
        const int64_t second = timed ? FrameSeconds(time) : -1;
        // With fromByte 1000, a position of 1001 after the read is in and 1000 is out. fromSeconds
        // is included and toSeconds is not; once either is set, a picture without a time is left
        // out.
        const bool inRange =
            reader.Position() - 1 >= request.fromByte &&
            (request.fromSeconds < 0 || (timed && second >= request.fromSeconds)) &&
            (request.toSeconds < 0 || (timed && second < request.toSeconds));
        if (!inRange) continue;
        // One decoded unit can carry pictures of two channels. They are split into halves and then
        // filtered and counted under their own channel numbers, not under the unit's.
        const PictureChannels channels = ParsedPictureChannels(decoder);
        uint8_t* left = halves.data() + size_t(channels.firstChannel) * kPictureBufferSize / 2;
        uint8_t* right = halves.data() + size_t(channels.secondChannel) * kPictureBufferSize / 2;
        const ChannelPictures parts =
            SplitChannelPictures(channels, picture, decoder.Width(), decoder.Height(), left, right);
        for (const auto& part : parts) {
            const int c = part.channel & 15;
            if (!(wanted & (1u << c))) continue;
            // The index counts from 0 per channel and only over pictures that passed every test
            // above, so two passes with the same request number them alike.
            visit(c, counts[c]++, part.yuv, int(part.width), int(part.height), time);
        }
    }
    return true;
}

// The picture as the viewer shows it at its own size, with its label where the viewer puts
// it (4, 2) in its look.
QImage LabelledPicture(const uint8_t* yuv, int w, int h, int channel, const FrameTime& time) {
    // The label's outline is drawn as the viewer draws it, into 32-bit pixels.
    QImage image(w, h, QImage::Format_RGB32);
    YuvToSurface(Rgb32, image.bits(), image.bytesPerLine(), yuv, w, h);
    // Format_RGB32 expects FF in the top byte of each pixel, so it is set whatever the conversion
    // left there: 0x00102030 becomes 0xFF102030.
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
    }
    // Where text can't be drawn the picture is returned without a label, which is not treated as
    // an error.
    if (TextAvailable()) {
        const LabelStyle style =
            MakeLabelStyle(MakeLabelFont(16, 0, 500, false, QStringLiteral("Arial")),
                           ColourRef(255, 255, 128), NonBlackColour(0));
        const std::string text = ChannelLabelText(channel, time, true, true, kDefaultTimeFormat);
        // Drawn apart and laid over the picture, as the export burns it in.
        const QString label = QString::fromLatin1(text.data(), qsizetype(text.size()));
        const QFontMetrics metrics(style.font);
        QImage drawn(metrics.horizontalAdvance(label) + 4, metrics.height() + 4,
                     QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            // The inner block ends this painter before the second one uses drawn as its source.
            QPainter painter(&drawn);
            DrawOutlinedText(painter, style, label, 1, 1);
        }
        QPainter painter(&image);
        // The text sits at (1, 1) inside drawn, so placing that at (3, 1) brings it to (4, 2) on
        // the picture.
        painter.drawImage(3, 1, drawn);
    }
    return image;
}

}  // namespace

// The span is walked twice, since the middle and last picture of a channel are known only once its
// pictures are counted; the second walk writes the files.
bool MakeSnapshots(const SnapshotRequest& request,
                   const std::function<bool(uint64_t, uint64_t)>& progress,
                   std::vector<SnapshotFile>* files, std::string* reason) {
    int counts[kMaxChannels] = {};
    // Each pass fills half of the progress: with a total of 1000, a done of 600 is reported as 300
    // in the first pass and 800 in the second.
    auto half = [&](uint64_t done, uint64_t total) {
        return !progress || progress(done / 2, total);
    };
    if (!WalkPictures(
            request, half,
            [&](int c, int, const uint8_t*, int, int, const FrameTime&) { ++counts[c]; }, reason))
        return false;
    bool ok = true;
    auto second = [&](uint64_t done, uint64_t total) {
        return !progress || progress(total / 2 + done / 2, total);
    };
    if (!WalkPictures(
            request, second,
            [&](int c, int index, const uint8_t* yuv, int w, int h, const FrameTime& time) {
                const int n = counts[c];
                const char* names[3] = {"first", "middle", "last"};
                // Five pictures give 0, 2 and 4. Two give 0, 1 and 1, so the second is saved as
                // middle and there is no last; one gives only first.
                const int at[3] = {0, n / 2, n - 1};
                for (int k = 0; k < 3 && ok; ++k) {
                    if (index != at[k]) continue;
                    // A channel of one or two pictures repeats none.
                    if (k > 0 && at[k] == at[k - 1]) continue;
                    if (k == 2 && at[2] == at[0]) continue;
                    char name[48];
                    // File names count channels from 1, while the entry in files keeps the number
                    // from 0: channel 0 is saved as channel-01-first.png.
                    std::snprintf(name, sizeof name, "channel-%02d-%s.png", c + 1, names[k]);
                    const QImage image = LabelledPicture(yuv, w, h, c, time);
                    if (!WritePngFile(request.folder + "/" + name, image)) {
                        *reason = std::string("cannot write snapshots/") + name;
                        // The return leaves only this callback, not the walk; ok is what keeps
                        // later pictures from being written and makes MakeSnapshots return false.
                        ok = false;
                        return;
                    }
                    files->push_back({name, c, names[k], TimeText(time), w, h});
                }
            },
            reason))
        return false;
    // A wanted channel without pictures in the range is no failure: it just adds nothing to files.
    return ok;
}

}  // namespace quorvan
