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
#include "codec/channel_workers.h"
#include "codec/dual_picture.h"
#include "codec/idct.h"
#include "codec/video_decoder.h"
#include "media/record_reader.h"
#include "y4m.h"

namespace quorvan::zrf {

namespace {

// Decodes the video units of one recording and hands each picture to a PictureSink, which filters
// by channel and writes Y4M, raw planes or CRC lines, or only counts. RunDecode picks between two
// paths. For CRC and null modes, DecodeOnWorkers lets threads decode while the calling thread
// reads units and collects results in read order. For Y4M and raw output, a loop on the calling
// thread decodes and writes. Both paths keep one picture buffer per channel for the whole run,
// because a picture that codes only changes leaves the rest of the buffer as it was.
constexpr const char* kDecodeHelp =
    "usage: zrf decode PATH [--channel N] [--y4m|--yuv|--null|--framecrc] [-o OUT|-]\n"
    "                       [--threads N] [--format N] [--drive]\n"
    "                       [--idct plain|ap922|sse2|avx2]\n"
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
    "  --threads N  decoding threads for --null and --framecrc, each channel's pictures\n"
    "               on one at a time, the output in the same order (default 0: one per\n"
    "               processor; 1: the calling thread only)\n"
    "  --idct NAME  inverse DCT routine instead of the processor's best\n"
    "  --progress / --quiet   force or silence progress on stderr\n"
    "Example: zrf decode demo.zrf --channel 0 --y4m - | ffplay -\n";

enum class Mode { FrameCrc, Y4m, Yuv, Null };

using Picture = ChannelPictures::Picture;

// Picks the wanted pictures and turns them into output, on the calling thread in both paths; just
// the static PictureCrc runs on the workers, so the members need no lock. A false return from Take
// or TakeCrc means that a write failed. A picture that is filtered out returns true, so callers
// can stop at the first false.
class PictureSink {
  public:
    PictureSink(Mode mode, int channel, Output* out)
        : m_mode(mode), m_channel(channel), m_out(out) {}

    bool Take(const Picture& p, int videoFormat, int frameSkip, uint16_t channelMask,
              uint64_t position) {
        // A 4:2:0 picture has a full-size luma plane and two quarter-size chroma planes, so
        // 640x224 takes 143360 * 3 / 2 = 215040 bytes.
        const size_t bytes = size_t(p.width) * p.height * 3 / 2;
        // Without --channel, Y4M output stays with the channel of its first picture, since the
        // stream carries a single picture sequence, while the other modes take every channel. With
        // --channel just that one passes.
        const bool wanted =
            m_channel < 0 ? m_mode != Mode::Y4m || m_y4mChannel < 0 || p.channel == m_y4mChannel
                          : p.channel == m_channel;
        if (!wanted) return true;
        switch (m_mode) {
            case Mode::Null:
                ++m_count;
                return true;
            case Mode::FrameCrc:
                // TakeCrc does its own counting, so this case returns before the increment below;
                // counting in both places would make the printed indexes skip.
                return TakeCrc(p.channel, p.width, p.height, PictureCrc(p), position);
            default:
                break;
        }
        ++m_count;
        switch (m_mode) {
            case Mode::Yuv:
                return m_out->Write(p.yuv, bytes);
            default:
                return true;
            case Mode::Y4m: {
                // The first picture fixes channel, size and rate for the whole stream, because the
                // header is written once, ahead of the first frame.
                if (m_y4mChannel < 0) {
                    m_y4mChannel = p.channel;
                    m_format.width = int(p.width);
                    m_format.height = int(p.height);
                    // One picture of the channel per (frameSkip + 1) intervals per recorded
                    // channel.
                    int channels = __builtin_popcount(channelMask ? channelMask : 1);
                    // With frameSkip 1, an interval of 40000 us and two bits set in the mask,
                    // rateDen is 2 * 40000 * 2 = 160000, and 1000000 / 160000 gives 6.25 pictures
                    // per second. An empty mask counts as one channel, which keeps the mask from
                    // making the denominator zero.
                    m_format.rateNum = 1000000;
                    m_format.rateDen =
                        (frameSkip + 1) * FrameIntervalUs(videoFormat, p.height) * channels;
                    std::string header = Y4mHeader(m_format, true);
                    if (!m_out->Write(header.data(), header.size())) return false;
                } else if (int(p.width) != m_format.width || int(p.height) != m_format.height) {
                    ++m_sizeChanges;  // a Y4M stream has one size
                    // Takes back the increment made above, so m_count holds only pictures meant
                    // for the stream. Returning true lets decoding go on with the next picture.
                    --m_count;
                    return true;
                }
                return m_out->Write(kY4mFrameHeader, sizeof kY4mFrameHeader - 1) &&
                       m_out->Write(p.yuv, bytes);
            }
        }
        return true;
    }
    // A picture whose CRC was taken where it was decoded (--null and --framecrc only).
    bool TakeCrc(int channel, unsigned width, unsigned height, uint32_t crc, uint64_t position) {
        // Results from the workers do not pass through Take, so the channel filter has to be
        // applied here as well.
        if (m_channel >= 0 && channel != m_channel) return true;
        ++m_count;
        if (m_mode != Mode::FrameCrc) return true;
        char line[128];
        // The index counts the pictures that passed the filter and starts at 0, hence m_count - 1
        // after the increment. The longest possible line is 92 characters, so it fits in the
        // buffer and n is the length really held there.
        int n = std::snprintf(line, sizeof line,
                              "%" PRIu64 ", %d, %u, %u, 0x%08" PRIx32 ", %" PRIu64 "\n",
                              m_count - 1, channel, width, height, crc, position);
        return m_out->Write(line, size_t(n));
    }
    static uint32_t PictureCrc(const Picture& p) {
        const size_t bytes = size_t(p.width) * p.height * 3 / 2;
        // One CRC runs over all three planes, in the order they lie in the buffer.
        return uint32_t(crc32(0L, p.yuv, static_cast<uInt>(bytes)));
    }
    uint64_t Count() const { return m_count; }
    uint64_t SizeChanges() const { return m_sizeChanges; }

  private:
    Mode m_mode;
    int m_channel;
    Output* m_out;
    // Stays -1 until the first Y4M picture is taken.
    int m_y4mChannel = -1;
    Y4mFormat m_format;
    uint64_t m_count = 0;
    uint64_t m_sizeChanges = 0;
};

// A unit on its way through the decoding threads, and what its pictures gave.
struct DecodeJob {
    // The buffer stays with its slot and is overwritten by later units; length tells how much of
    // it belongs to the current one.
    std::unique_ptr<uint8_t[]> unit;
    uint32_t length = 0;
    uint64_t position = 0;
    // If both flags are false after the job ran, the header parsed but the picture did not decode,
    // and takeOldest counts it as failed.
    bool decoded = false;
    bool rejected = false;
    int parts = 0;
    struct Part {
        int channel = 0;
        unsigned width = 0, height = 0;
        uint32_t crc = 0;
    } part[2];
};

struct DecodeCounts {
    // These count units, so a dual picture adds one to decoded though it can give two output
    // lines.
    uint64_t decoded = 0, failed = 0;
    bool writeOk = true;
};

// Decodes on `threads` threads (see ChannelWorkers), each channel's pictures in turn on its
// own buffer, and hands the pictures to the sink in the order read. The CRCs are taken on
// the threads that decode.
DecodeCounts DecodeOnWorkers(CRecordReader& reader, int videoFormat, int threads, bool withCrc,
                             PictureSink& sink, Progress& progress, const char** routine) {
    const int count = ChannelWorkers::ThreadsFor(threads);
    // Enough units in flight that a channel's long full picture holds nobody up: every
    // thread finds another channel to work on meanwhile.
    const size_t slots = size_t(count) * 16 + 4;
    // Slot numbers from the workers index this vector, so it must keep its size while they run. A
    // count of 4 makes 68 jobs.
    std::vector<DecodeJob> jobs(slots);
    // Left uninitialised: only what a unit fills is ever touched.
    for (DecodeJob& job : jobs) job.unit.reset(new uint8_t[kMaxVideoUnit]);
    // Each worker has its own decoder and scratch buffer, because ParseHeader leaves state that
    // Channel, Width and Height read back. Two workers on one decoder would mix up their headers.
    std::vector<std::unique_ptr<VideoDecoder>> decoders;
    std::vector<std::vector<uint8_t>> halves;
    for (int i = 0; i < ChannelWorkers::WorkersFor(threads); ++i) {
        decoders.push_back(std::make_unique<VideoDecoder>());
        decoders.back()->Reset(videoFormat);
        halves.emplace_back(kPictureBufferSize, 0);
    }
    *routine = decoders[0]->Routine().name;
    // Shared by the workers but divided by channel. It needs no lock as long as units of one
    // channel are submitted under the same key, since those run one after another.
    std::vector<uint8_t> pictures(size_t(kMaxChannels) * kPictureBufferSize, 0);

    // Last, so that it ends first: no job outlives what it works on.
    ChannelWorkers workers;
    // Runs once for each submitted slot, possibly on another thread. It may touch its job, its
    // worker's decoder and scratch buffer, and the picture buffer of the unit's channel; the sink,
    // the reader and the counts belong to the calling thread.
    workers.Start(count, slots, [&](int worker, size_t slot) {
        DecodeJob& job = jobs[slot];
        VideoDecoder& decoder = *decoders[size_t(worker)];
        // Slots are reused, so the results of the unit that sat here before must be cleared first.
        job.decoded = false;
        job.rejected = false;
        job.parts = 0;
        if (decoder.ParseHeader(job.unit.get(), job.length) == 0) {
            job.rejected = true;  // no picture: passed over, as on one thread
            return;
        }
        uint8_t* picture = pictures.data() + size_t(decoder.Channel() & 15) * kPictureBufferSize;
        if (!decoder.Decode(job.unit.get(), job.length, picture)) return;
        job.decoded = true;
        // Room for the two pictures of a dual unit, half the buffer each. The next job on this
        // worker may overwrite it, so the CRC is taken here and only numbers leave the job.
        uint8_t* half = halves[size_t(worker)].data();
        for (const auto& p :
             SplitChannelPictures(ParsedPictureChannels(decoder), picture, decoder.Width(),
                                  decoder.Height(), half, half + kPictureBufferSize / 2))
            job.part[job.parts++] = {p.channel, p.width, p.height,
                                     withCrc ? PictureSink::PictureCrc(p) : 0};
    });

    DecodeCounts counts;
    auto takeOldest = [&] {
        const DecodeJob& job = jobs[workers.Oldest()];
        if (job.decoded) {
            ++counts.decoded;
            for (int i = 0; i < job.parts && counts.writeOk; ++i)
                counts.writeOk = sink.TakeCrc(job.part[i].channel, job.part[i].width,
                                              job.part[i].height, job.part[i].crc, job.position);
        } else if (!job.rejected) {
            ++counts.failed;
        }
        // Gives the slot back for a new unit, so it must come after the last use of job.
        workers.Release();
    };
    // Reading and collecting take turns on this thread: once the slots are full, the oldest result
    // is fetched to make room before the next unit is read. A write error or a length of 0 ends
    // the loop, and in the second case the units still in flight are collected afterwards.
    for (;;) {
        if (workers.Full()) takeOldest();
        if (!counts.writeOk) break;
        DecodeJob& job = jobs[workers.Next()];
        job.length = ReadUnit(reader, job.unit.get());
        if (job.length == 0) break;
        progress.Update(reader.Position(), reader.Size());
        // Split by the channel of the header: the buffer the picture decodes into. What
        // is no picture goes in order too and is passed over where it is parsed.
        if (reader.Audio()) continue;
        // Stored with the job because the reader may have moved on by the time this unit's line is
        // written.
        job.position = reader.Position();
        // The length test guards the read of byte 4. The mask must match the one the worker
        // applies to decoder.Channel(): a different key could let two threads write to the same
        // picture buffer at once.
        workers.Submit(job.length > 4 ? VideoDecoder::HeaderChannel(videoFormat, job.unit[4]) & 15
                                      : 0);
    }
    while (counts.writeOk && workers.InFlight()) takeOldest();
    return counts;
}

}  // namespace

int RunDecode(Args& args) {
    ReaderOptions options;
    Progress progress;
    std::string path, outPath = "-", idct;
    Mode mode = Mode::FrameCrc;
    int channel = -1, threads = 0;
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
            if (int usage = TakeChannel(arg, args, &channel)) return usage;
        } else if (arg == "--threads") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (!ParseInt(value, &threads) || threads < 0 || threads > ChannelWorkers::kMaxThreads)
                return UsageError("bad thread count '" + value + "' (0-" +
                                  std::to_string(ChannelWorkers::kMaxThreads) + ")");
        } else if (arg == "--idct") {
            if (!args.TakeValue(arg, &idct)) return kExitUsage;
            // Checked while parsing, so a name that cannot be used is refused before the recording
            // is opened; the override itself is set further down.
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
    // With --null no output is opened, so a file named with -o stays untouched, and Commit is not
    // called below.
    if (mode != Mode::Null && !out.Open(outPath)) return kExitFailure;

    // Comes before any decoder is made, here or in DecodeOnWorkers, so that the choice is in place
    // for all of them.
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
    // The clock starts before DecodeOnWorkers sets up its threads and buffers, so the --null
    // figures include that setup as well as the reading.
    auto start = std::chrono::steady_clock::now();
    const char* routine = decoder.Routine().name;

    // Y4M and raw output write the pictures themselves, from the one thread.
    const bool parallel = mode == Mode::Null || mode == Mode::FrameCrc;
    if (parallel) {
        const DecodeCounts counts = DecodeOnWorkers(
            reader, options.videoFormat, threads, mode == Mode::FrameCrc, sink, progress, &routine);
        decoded = counts.decoded;
        failed = counts.failed;
        writeOk = counts.writeOk;
    }
    // The parallel modes have finished reading by now, so a length of 0 skips this loop for them.
    // Otherwise a 0 from ReadUnit ends it.
    while (uint32_t length = parallel ? 0 : ReadUnit(reader, unit.get())) {
        progress.Update(reader.Position(), reader.Size());
        if (reader.Audio()) continue;
        // A unit without a usable picture header counts neither as decoded nor as failed, which
        // matches the rejected jobs of the workers.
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
            // Leaves only the loop over the parts; the same test after it ends the read loop.
            if (!writeOk) break;
        }
        if (!writeOk) break;
    }
    progress.Finish();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (mode == Mode::Null) {
        // The --channel option does not lower this figure, because units are decoded before the
        // sink filters them.
        std::printf("%" PRIu64 " pictures in %.3f s: %.1f pictures/s (%s)\n", decoded, seconds,
                    seconds > 0 ? decoded / seconds : 0.0, routine);
        if (cli::FlushStdout() != kExitOk) return kExitFailure;
    } else if (!out.Commit()) {
        return kExitFailure;
    }
    // Pictures that fail to decode are only reported; the exit code stays kExitOk, so the output
    // from the rest of a damaged recording is kept.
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
