// SPDX-License-Identifier: GPL-3.0-or-later
// zrf encode: makes a recording from a Y4M stream of 640x224 or 640x272 4:2:0 pictures.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "codec/video_encoder.h"
#include "media/record_writer.h"
#include "y4m.h"

namespace quorvan::zrf {

namespace {

// Turns a Y4M stream into a recording of one channel: RunEncode checks the options and the stream
// header, then passes each picture through Y4mReader, VideoEncoder and RecordWriter into the
// output that Output holds open. The writer works on Output's descriptor, so it is closed before
// Output commits, and a return before the commit gives up the result. The picture index ties the
// parts together: it decides which pictures are full, numbers them and sets the time the writer's
// clock reports.
constexpr const char* kEncodeHelp =
    "usage: zrf encode [--format N] [--quantiser Q] [--full-every N] [--channel N] INPUT.y4m -o "
    "OUT.zrf\n"
    "\n"
    "Encodes a YUV4MPEG2 stream (- for stdin) of 640x224 or 640x272 4:2:0 pictures into a\n"
    "recording of one channel (-o - for stdout). Pictures between full ones code only their\n"
    "changes. A stream that breaks off or does not match its header is an error.\n"
    "  --format N      video format 0-6 or its name (default 6, ZK_ZKC)\n"
    "  --quantiser Q   1-14 (default 2); larger is smaller and coarser\n"
    "  --full-every N  a full picture every N pictures (default 25; 1 = all full)\n"
    "  --channel N     channel 0-15 of the pictures (default 0)\n"
    "Example:\n"
    "  ffmpeg -i clip.mp4 -s 640x224 -pix_fmt yuv420p -f yuv4mpegpipe - | zrf encode - -o "
    "clip.zrf\n";

}  // namespace

int RunEncode(Args& args) {
    Progress progress;
    std::string input, outPath, value;
    int videoFormat = kConfiguredVideoFormat, quantiser = 2, fullEvery = 25, channel = 0;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        if (progress.Parse(arg)) continue;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kEncodeHelp, stdout);
            return kExitOk;
        }
        if (arg == "--format" || arg == "--quantiser" || arg == "--full-every" ||
            arg == "--channel" || arg == "-o" || arg == "--output") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (arg == "--format") {
                videoFormat = VideoFormatFromArgument(value);
                if (videoFormat < 0) return UsageError("unknown video format '" + value + "'");
            } else if (arg == "--quantiser") {
                if (!ParseInt(value, &quantiser) || quantiser < 1 || quantiser > 14)
                    return UsageError("bad quantiser '" + value + "' (1-14)");
            } else if (arg == "--full-every") {
                if (!ParseInt(value, &fullEvery) || fullEvery < 1)
                    return UsageError("bad --full-every '" + value + "'");
            } else if (arg == "--channel") {
                if (!ParseInt(value, &channel) || channel < 0 || channel >= kMaxChannels ||
                    (videoFormat == ZK_ZK4 && channel > 3))
                    return UsageError("bad channel '" + value + "'");
            } else {
                outPath = value;
            }
            continue;
        }
        // A lone - is no option but the name for stdin, so it falls through to become the input.
        if (arg != "-" && arg.size() > 1 && arg[0] == '-')
            return UsageError("encode: unknown option '" + std::string(arg) + "'");
        if (!input.empty()) return UsageError("encode: one input at a time");
        input = arg;
    }
    if (input.empty()) return UsageError("encode: no input given (a .y4m file or -)");
    if (outPath.empty()) return UsageError("encode: no output given (-o OUT.zrf)");

    FILE* in = input == "-" ? stdin : std::fopen(input.c_str(), "rb");
    if (!in) return Fail(input, std::string("Open Error (") + std::strerror(errno) + ")");
    // Holds a null pointer for stdin, and unique_ptr calls no deleter on null, so only a file
    // opened here gets closed.
    std::unique_ptr<FILE, int (*)(FILE*)> closer(in == stdin ? nullptr : in, &std::fclose);

    Y4mReader y4m;
    std::string reason;
    if (!y4m.Open(in, &reason)) return Fail(input, reason);
    const Y4mFormat& format = y4m.Format();
    // Checked before the output is opened, so an input of the wrong size does not touch OUT.
    if (format.width != 640 || (format.height != 224 && format.height != 272))
        return Fail(input, "pictures must be 640x224 or 640x272, not " +
                               std::to_string(format.width) + "x" + std::to_string(format.height));

    EncoderSettings settings;
    settings.videoFormat = videoFormat;
    settings.quantiser = quantiser;
    VideoEncoder encoder(settings);

    // Block times follow the stream's own pace from the moment of encoding; frameSkip
    // makes the player show the pictures at that pace.
    const double pictureSeconds = double(format.rateDen) / format.rateNum;
    const int interval = FrameIntervalUs(videoFormat, format.height);
    // At 5 pictures per second each lasts 200000 us; with an interval of 40000 us that is 5
    // intervals, so frameSkip is 4. Rounding picks the nearest whole interval. The clamp gives 0
    // to streams faster than one picture per interval and 127 to very slow ones.
    const int frameSkip = std::clamp(int(std::lround(pictureSeconds * 1e6 / interval)) - 1, 0, 127);
    const int64_t startTime = static_cast<int64_t>(std::time(nullptr));
    uint64_t index = 0;

    Output out;
    if (!out.Open(outPath)) return kExitFailure;
    RecordWriter writer;
    writer.SetFormat(videoFormat);
    writer.SetFrameSkip(static_cast<uint8_t>(frameSkip));
    writer.SetChannelMask(static_cast<uint16_t>(1u << channel));
    // The lambda holds index by reference, so the clock advances as the loop below counts. At 25
    // pictures per second, picture 30 is 1.2 s in and gets startTime + 1, since the cast drops the
    // fraction.
    writer.SetClock([&] { return startTime + static_cast<int64_t>(index * pictureSeconds); });
    writer.CreateOn(out.Descriptor());
    // Returning drops the unfinished output.
    auto fail = [&](const std::string& subject, const std::string& text) {
        // The writer goes first, while the descriptor it writes to is still open.
        writer.Close();
        return Fail(subject, text);
    };

    std::vector<uint8_t> picture(y4m.PictureBytes()), coded;
    for (;; ++index) {
        // After a false return, an empty reason means the stream ended cleanly and a text means it
        // broke off. A text left from earlier would turn the clean end into an error.
        reason.clear();
        if (!y4m.ReadPicture(picture.data(), &reason)) {
            if (!reason.empty()) return fail(input, reason);
            break;
        }
        PictureHeaderFields fields;
        fields.channel = channel;
        // Picture 0 is always full, since there is no earlier one to build on. With 25 the next
        // full ones are 25, 50 and so on; with 1 every picture is full.
        fields.full = index % uint64_t(fullEvery) == 0;
        // Keeps the low 16 bits, so the number goes back to 0 after 65535.
        fields.sequence = static_cast<uint16_t>(index);
        if (!encoder.Encode(picture.data(), format.width, format.height, fields, &coded))
            return fail(input, "cannot encode picture " + std::to_string(index));
        if (!writer.WriteVideo(coded.data(), coded.size())) {
            // This text stays if Close has no system error to put in its place.
            reason = "it does not fit the format's staging area";
            writer.Close(&reason);  // the system's reason when a write failed
            return Fail(out.Name(),
                        "cannot write picture " + std::to_string(index) + " (" + reason + ")");
        }
    }
    progress.Finish();
    // A unit ends where the next start code begins; a bare one after the last picture lets
    // readers deliver that picture too.
    static constexpr uint8_t kEndMark[] = {0x00, 0x00, 0x01, kTypeVideoPredicted};
    if (!UsesOldStyleBlocks(videoFormat) && !writer.WriteStream(kEndMark, sizeof kEndMark))
        return fail(out.Name(), "cannot write the end mark");
    // Closing can still fail, and its result has to be known before Commit, or an incomplete
    // recording could be put in place as finished.
    if (!writer.Close(&reason)) return fail(out.Name(), "cannot write (" + reason + ")");
    if (!out.Commit()) return kExitFailure;
    // The read that ended the stream did not advance index, so it equals the number of pictures
    // written.
    std::fprintf(stderr, "zrf: %s: %llu pictures\n", out.Name().c_str(),
                 static_cast<unsigned long long>(index));
    return kExitOk;
}

}  // namespace quorvan::zrf
