// zrf info: what a recording holds, from one pass over its block headers and one over its
// units.

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "media/block_format.h"
#include "media/record_reader.h"
#include "output.h"
#include "platform/file.h"

namespace quorvan::zrf {

namespace {

constexpr const char* kInfoHelp =
    "usage: zrf info PATH [--json] [--format N] [--drive]\n"
    "\n"
    "Summarises a recording: size, blocks, blocks that pass and fail their header check,\n"
    "the first and last valid block time, channels seen, units per channel and kind, and\n"
    "the time span.\n"
    "  --format N   video format 0-6 or its name (default 6, ZK_ZKC)\n"
    "  --drive      the input is a raw DVR disk or disk image (byte-swapped)\n"
    "  --json       one JSON object\n";

struct BlockStats {
    uint64_t blocks = 0;
    uint64_t valid = 0;
    bool haveTime = false;
    FrameTime first, last;
};

struct UnitStats {
    uint64_t video[kMaxChannels] = {};
    uint64_t audio[kMaxAudioChannels] = {};
    uint64_t videoBytes = 0;
    uint64_t audioBytes = 0;
};

// Checks every block header the way the reader does, without assembling units.
bool ScanBlocks(RandomAccessSource& source, uint64_t size, const ReaderOptions& options,
                BlockStats* stats) {
    uint8_t block[kBlockSize];
    stats->blocks = size / kBlockSize;
    for (uint64_t n = 0; n < stats->blocks; ++n) {
        if (source.ReadAt(n * kBlockSize, block, kBlockSize) != kBlockSize) return false;
        if (options.drive) SwapWordBytes(block, kBlockHeaderSize);
        BlockHeaderInfo header =
            UsesOldStyleBlocks(options.videoFormat)
                ? ParseOldStyleHeader(block)
                : ParseNewStyleHeader(block, UsesBigEndianBlocks(options.videoFormat));
        if (!header.valid) continue;
        ++stats->valid;
        if (!header.time.IsValid()) continue;
        if (!stats->haveTime) stats->first = header.time;
        stats->last = header.time;
        stats->haveTime = true;
    }
    return true;
}

void CountUnits(CRecordReader& reader, UnitStats* stats) {
    auto buffer = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    while (uint32_t length = ReadUnit(reader, buffer.get())) {
        if (reader.Audio()) {
            stats->audio[reader.Channel() & 3]++;
            stats->audioBytes += length;
        } else {
            stats->video[reader.Channel() & 15]++;
            stats->videoBytes += length;
        }
    }
}

void PrintText(const std::string& path, uint64_t size, const ReaderOptions& options,
               const BlockStats& blocks, const UnitStats& units) {
    std::printf("file          %s\n", path.c_str());
    std::printf("size          %" PRIu64 " bytes\n", size);
    std::printf("format        %d (%.*s), %s blocks%s%s\n", options.videoFormat,
                static_cast<int>(VideoFormatName(options.videoFormat).size()),
                VideoFormatName(options.videoFormat).data(),
                UsesOldStyleBlocks(options.videoFormat) ? "old-style" : "new-style",
                UsesBigEndianBlocks(options.videoFormat) ? ", big-endian" : "",
                options.drive ? ", byte-swapped drive" : "");
    std::printf("blocks        %" PRIu64 " (%" PRIu64 " pass, %" PRIu64 " fail the header check)\n",
                blocks.blocks, blocks.valid, blocks.blocks - blocks.valid);
    if (blocks.haveTime) {
        std::printf("first time    %s\n", FormatTime(blocks.first).c_str());
        std::printf("last time     %s\n", FormatTime(blocks.last).c_str());
        std::printf("time span     %" PRId64 " s\n", SecondsBetween(blocks.first, blocks.last));
    } else {
        std::printf("first time    -\nlast time     -\ntime span     -\n");
    }
    std::string seen;
    for (int c = 0; c < kMaxChannels; ++c)
        if (units.video[c]) seen += (seen.empty() ? "" : " ") + std::to_string(c);
    std::printf("channels      %s\n", seen.empty() ? "-" : seen.c_str());
    std::printf("video units   %" PRIu64 " bytes\n", units.videoBytes);
    for (int c = 0; c < kMaxChannels; ++c)
        if (units.video[c]) std::printf("  channel %-3d %" PRIu64 "\n", c, units.video[c]);
    std::printf("audio units   %" PRIu64 " bytes\n", units.audioBytes);
    for (int c = 0; c < kMaxAudioChannels; ++c)
        if (units.audio[c]) std::printf("  channel %-3d %" PRIu64 "\n", c, units.audio[c]);
}

void PrintJson(const std::string& path, uint64_t size, const ReaderOptions& options,
               const BlockStats& blocks, const UnitStats& units) {
    auto perChannel = [](const uint64_t* counts, int n) {
        std::string out = "{";
        for (int c = 0; c < n; ++c) {
            if (!counts[c]) continue;
            if (out.size() > 1) out += ",";
            out += "\"" + std::to_string(c) + "\":" + std::to_string(counts[c]);
        }
        return out + "}";
    };
    std::string channels = "[";
    for (int c = 0; c < kMaxChannels; ++c)
        if (units.video[c]) channels += (channels.size() > 1 ? "," : "") + std::to_string(c);
    channels += "]";
    std::printf("{\"path\":%s,\"size\":%" PRIu64 ",\"format\":%d,\"drive\":%s,\"blocks\":%" PRIu64
                ",\"valid_blocks\":%" PRIu64 ",\"failed_blocks\":%" PRIu64
                ",\"first_time\":%s,\"last_time\":%s,\"span_seconds\":%s,\"channels\":%s,"
                "\"video_units\":%s,\"audio_units\":%s,\"video_bytes\":%" PRIu64
                ",\"audio_bytes\":%" PRIu64 "}\n",
                JsonString(path).c_str(), size, options.videoFormat,
                options.drive ? "true" : "false", blocks.blocks, blocks.valid,
                blocks.blocks - blocks.valid, JsonTime(blocks.first, blocks.haveTime).c_str(),
                JsonTime(blocks.last, blocks.haveTime).c_str(),
                blocks.haveTime ? std::to_string(SecondsBetween(blocks.first, blocks.last)).c_str()
                                : "null",
                channels.c_str(), perChannel(units.video, kMaxChannels).c_str(),
                perChannel(units.audio, kMaxAudioChannels).c_str(), units.videoBytes,
                units.audioBytes);
}

}  // namespace

int RunInfo(Args& args) {
    ReaderOptions options;
    std::string path;
    bool json = false;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        if (options.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kInfoHelp, stdout);
            return kExitOk;
        } else if (arg == "--json") {
            json = true;
        } else if (int usage = TakeRecording("info", arg, &path)) {
            return usage;
        }
    }
    if (path.empty()) return UsageError("info: no recording given");

    CRecordReader reader;
    if (!OpenReader(reader, path, options)) return kExitFailure;
    ReadOnlyFile file;
    std::string reason;
    if (!file.Open(path, &reason)) return Fail(path, "Open Error (" + reason + ")");
    BlockStats blocks;
    if (!ScanBlocks(file, reader.Size(), options, &blocks)) return Fail(path, "read error");
    UnitStats units;
    CountUnits(reader, &units);
    if (json)
        PrintJson(path, reader.Size(), options, blocks, units);
    else
        PrintText(path, reader.Size(), options, blocks, units);
    return kExitOk;
}

}  // namespace quorvan::zrf
