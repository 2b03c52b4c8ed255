// SPDX-License-Identifier: GPL-3.0-or-later
// zrf decode: decodes every picture of a recording, as the player would, into Y4M, raw
// YUV, per-picture CRCs, or nothing (for timing).

#include <zlib.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "codec/dual_picture.h"
#include "codec/idct.h"
#include "codec/video_decoder.h"
#include "media/record_reader.h"
#include "y4m.h"

namespace quorvan::zrf {

namespace {

constexpr const char* kDecodeHelp =
    "usage: zrf decode PATH [--channel N] [--y4m|--yuv|--null|--framecrc] [-o OUT|-]\n"
    "                       [--format N] [--drive] [--idct plain|ap922|sse2|avx2]\n"
    "\n"
    "Decodes every picture, keeping one picture per channel so that pictures which code\n"
    "only their changes build on the channel's previous picture. Dual pictures are split\n"
    "into their two channels.\n"
    "  --y4m        YUV4MPEG2 of one channel (the first one met unless --channel)\n"
    "  --yuv        raw planar 4:2:0 pictures, all channels in delivery order unless --channel\n"
    "  --null       decode only and print pictures per second\n"
    "  --framecrc   one line per picture: index, channel, width, height, CRC-32 and the\n"
    "               unit's position (as zrf units prints it) (default)\n"
    "  -o OUT       output file, or - for stdout (default -)\n"
    "  --idct NAME  inverse DCT routine instead of the processor's best\n"
    "  --progress / --quiet   force or silence progress on stderr\n"
    "Example: zrf decode demo.zrf --channel 0 --y4m - | ffplay -\n";

enum class Mode { FrameCrc, Y4m, Yuv, Null };

using Picture = ChannelPictures::Picture;

class PictureSink {
  public:
    PictureSink(Mode mode, int channel, Output* out)
        : m_mode(mode), m_channel(channel), m_out(out) {}

    bool Take(const Picture& p, int videoFormat, int frameSkip, uint16_t channelMask,
              uint64_t position) {
        const size_t bytes = size_t(p.width) * p.height * 3 / 2;
        const bool wanted =
            m_channel < 0 ? m_mode != Mode::Y4m || m_y4mChannel < 0 || p.channel == m_y4mChannel
                          : p.channel == m_channel;
        if (!wanted) return true;
        ++m_count;
        switch (m_mode) {
            case Mode::Null:
                return true;
            case Mode::FrameCrc: {
                char line[128];
                int n = std::snprintf(line, sizeof line,
                                      "%" PRIu64 ", %d, %u, %u, 0x%08lx, %" PRIu64 "\n",
                                      m_count - 1, p.channel, p.width, p.height,
                                      crc32(0L, p.yuv, static_cast<uInt>(bytes)), position);
                return m_out->Write(line, size_t(n));
            }
            case Mode::Yuv:
                return m_out->Write(p.yuv, bytes);
            case Mode::Y4m: {
                if (m_y4mChannel < 0) {
                    m_y4mChannel = p.channel;
                    m_format.width = int(p.width);
                    m_format.height = int(p.height);
                    // One picture of the channel per (frameSkip + 1) intervals per recorded
                    // channel.
                    int channels = __builtin_popcount(channelMask ? channelMask : 1);
                    m_format.rateNum = 1000000;
                    m_format.rateDen =
                        (frameSkip + 1) * FrameIntervalUs(videoFormat, p.height) * channels;
                    std::string header = Y4mHeader(m_format, true);
                    if (!m_out->Write(header.data(), header.size())) return false;
                } else if (int(p.width) != m_format.width || int(p.height) != m_format.height) {
                    ++m_sizeChanges;  // a Y4M stream has one size
                    --m_count;
                    return true;
                }
                return m_out->Write(kY4mFrameHeader, sizeof kY4mFrameHeader - 1) &&
                       m_out->Write(p.yuv, bytes);
            }
        }
        return true;
    }
    uint64_t Count() const { return m_count; }
    uint64_t SizeChanges() const { return m_sizeChanges; }

  private:
    Mode m_mode;
    int m_channel;
    Output* m_out;
    int m_y4mChannel = -1;
    Y4mFormat m_format;
    uint64_t m_count = 0;
    uint64_t m_sizeChanges = 0;
};

}  // namespace

int RunDecode(Args& args) {
    ReaderOptions options;
    Progress progress;
    std::string path, outPath = "-", idct;
    Mode mode = Mode::FrameCrc;
    int channel = -1;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        std::string value;
        if (options.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (progress.Parse(arg)) {
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kDecodeHelp, stdout);
            return kExitOk;
        } else if (arg == "--y4m") {
            mode = Mode::Y4m;
        } else if (arg == "--yuv") {
            mode = Mode::Yuv;
        } else if (arg == "--null") {
            mode = Mode::Null;
        } else if (arg == "--framecrc") {
            mode = Mode::FrameCrc;
        } else if (arg == "--channel") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (!ParseInt(value, &channel) || channel < 0 || channel >= kMaxChannels)
                return UsageError("bad channel '" + value + "' (0-15)");
        } else if (arg == "--idct") {
            if (!args.TakeValue(arg, &idct)) return kExitUsage;
            if (!IdctByName(idct.c_str()))
                return UsageError("inverse DCT '" + idct + "' is unknown or not supported here");
        } else if (arg == "-o" || arg == "--output") {
            if (!args.TakeValue(arg, &outPath)) return kExitUsage;
        } else if (arg == "-") {
            outPath = "-";
        } else if (int usage = TakeRecording("decode", arg, &path)) {
            return usage;
        }
    }
    if (path.empty()) return UsageError("decode: no recording given");

    CRecordReader reader;
    if (!OpenReader(reader, path, options)) return kExitFailure;
    Output out;
    if (mode != Mode::Null && !out.Open(outPath)) return kExitFailure;

    if (!idct.empty()) SetIdctOverride(idct.c_str());
    VideoDecoder decoder;
    decoder.Reset(options.videoFormat);

    auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    // One picture per channel; decoding must keep what a picture leaves uncoded.
    std::vector<uint8_t> pictures(size_t(kMaxChannels) * kPictureBufferSize, 0);
    std::vector<uint8_t> halves(kPictureBufferSize, 0);
    PictureSink sink(mode, channel, &out);
    uint64_t failed = 0, decoded = 0;
    bool writeOk = true;
    auto start = std::chrono::steady_clock::now();

    while (uint32_t length = ReadUnit(reader, unit.get())) {
        progress.Update(reader.Position(), reader.Size());
        if (reader.Audio()) continue;
        if (decoder.ParseHeader(unit.get(), length) == 0) continue;
        uint8_t* picture = pictures.data() + size_t(decoder.Channel() & 15) * kPictureBufferSize;
        if (!decoder.Decode(unit.get(), length, picture)) {
            ++failed;
            continue;
        }
        ++decoded;
        for (const auto& part : SplitChannelPictures(
                 ParsedPictureChannels(decoder), picture, decoder.Width(), decoder.Height(),
                 halves.data(), halves.data() + kPictureBufferSize / 2)) {
            writeOk = sink.Take(part, options.videoFormat, reader.FrameSkip(), reader.ChannelMask(),
                                reader.Position());
            if (!writeOk) break;
        }
        if (!writeOk) break;
    }
    progress.Finish();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (mode == Mode::Null) {
        std::printf("%" PRIu64 " pictures in %.3f s: %.1f pictures/s (%s)\n", decoded, seconds,
                    seconds > 0 ? decoded / seconds : 0.0, decoder.Routine().name);
        if (cli::FlushStdout() != kExitOk) return kExitFailure;
    } else if (!out.Commit()) {
        return kExitFailure;
    }
    if (failed)
        std::fprintf(stderr, "zrf: %s: %" PRIu64 " pictures failed to decode\n", path.c_str(),
                     failed);
    if (sink.SizeChanges())
        std::fprintf(stderr,
                     "zrf: %s: %" PRIu64 " pictures of another size left out of the Y4M stream\n",
                     path.c_str(), sink.SizeChanges());
    return kExitOk;
}

}  // namespace quorvan::zrf
