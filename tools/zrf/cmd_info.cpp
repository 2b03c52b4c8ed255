// SPDX-License-Identifier: GPL-3.0-or-later
// zrf info: what a recording holds, from one pass that reads its units and counts its block
// headers on the way, and its recorded stretches and gaps from a sampled timeline; with
// --quick the timeline alone.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cli.h"
#include "media/block_format.h"
#include "media/record_reader.h"
#include "output.h"
#include "stretches.h"

namespace quorvan::zrf {

namespace {

// Summarises a recording by one of two routes, both ending in text or a single JSON object. The
// full route lets CountUnits pull every unit out of the reader, while BlockStats, attached to the
// same reader, tallies the block headers that go by underneath. RunInfo then compares the blocks
// seen with the file's size to tell a complete scan from one that broke off, and adds the sampled
// timeline. The quick route takes only the size and that timeline, so it has no unit counts and no
// header check results.
constexpr const char* kInfoHelp =
    "usage: zrf info PATH [--quick] [--json] [--format N] [--drive]\n"
    "\n"
    "Summarises a recording: size, blocks, blocks that pass and fail their header check,\n"
    "the first and last valid block time, channels seen, units per channel and kind, and\n"
    "the time span; the recorded stretches and the gaps between them, from block times\n"
    "sampled at evenly spaced blocks and refined to the block where they change. It reads\n"
    "the whole recording through: on a 2 TB disk, all 2 TB.\n"
    "  --quick      the size, the first and last time and the stretches alone, from at most\n"
    "               20000 block headers, without reading the recording through\n"
    "  --format N   video format 0-6 or its name (default 6, ZK_ZKC)\n"
    "  --drive      the input is a raw DVR disk or disk image (byte-swapped)\n"
    "  --json       one JSON object\n";

// Every block header the reader reads, counted as it reads them.
struct BlockStats final : BlockObserver {
    // Not counted by OnBlock: RunInfo fills it in from the file's size after the scan. The
    // printers get the failed blocks as blocks minus valid.
    uint64_t blocks = 0;
    // Also one past the index of the last block taken, which is how OnBlock recognises a repeat.
    uint64_t seen = 0;  // blocks read, each once
    uint64_t valid = 0;
    bool haveTime = false;
    FrameTime first, last;

    void OnBlock(uint64_t blockStart, const BlockHeaderInfo& header) override {
        // A forward scan reads each block once and in order; a block read again is not new.
        if (blockStart < seen * kBlockSize) return;
        // After block 4, seen is 5. A second call for block 4 starts below 5 * kBlockSize and is
        // dropped, while block 5 starts exactly there and is taken.
        seen = blockStart / kBlockSize + 1;
        if (!header.valid) return;
        // Counted before the time is looked at: a header that passes its check but holds an
        // unusable time is still a valid block and merely leaves first and last alone.
        ++valid;
        if (!header.time.IsValid()) return;
        // First and last go by position in the file, not by the clock. Where later blocks hold
        // older times, last can be earlier than first.
        if (!haveTime) first = header.time;
        last = header.time;
        haveTime = true;
    }
};

struct UnitStats {
    // Numbers of units, not bytes, indexed by channel. CountUnits masks its indexes to 0-15 here
    // and to 0-3 for audio, so the arrays must not become smaller than 16 and 4.
    uint64_t video[kMaxChannels] = {};
    uint64_t audio[kMaxAudioChannels] = {};
    uint64_t videoBytes = 0;
    uint64_t audioBytes = 0;
};

// stdout must be open for writing before the scan is worth doing.
bool StdoutWritable(std::string* reason) {
    // Asking for the descriptor's flags writes nothing, and it fails when stdout is closed.
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    // The access mode has to be masked out and compared as a value, because O_RDONLY is 0 and
    // cannot be tested as a bit. EBADF is the error a write to such a descriptor would give.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        *reason = std::strerror(EBADF);
        return false;
    }
    return true;
}

// Ends at the first unit of length 0. That alone does not tell the end of the recording from a
// block that could not be read, so RunInfo checks BlockStats::seen afterwards.
void CountUnits(CRecordReader& reader, UnitStats* stats) {
    // One buffer of the largest unit size serves every read. Only the lengths are used, so each
    // unit may overwrite the one before.
    auto buffer = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    while (uint32_t length = ReadUnit(reader, buffer.get())) {
        if (reader.Audio()) {
            // The mask keeps the index inside the array whatever the channel number is: 5 would be
            // counted under 1.
            stats->audio[reader.Channel() & 3]++;
            stats->audioBytes += length;
        } else {
            stats->video[reader.Channel() & 15]++;
            stats->videoBytes += length;
        }
    }
}

void PrintText(const std::string& path, uint64_t size, const ReaderOptions& options,
               const BlockStats& blocks, const UnitStats& units, const Timeline& timeline) {
    std::printf("file          %s\n", path.c_str());
    std::printf("size          %" PRIu64 " bytes\n", size);
    // The name is printed by pointer and length, so it need not end in a null; the cast is there
    // because the precision in %.*s must be an int.
    std::printf("format        %d (%.*s), %s blocks%s%s\n", options.videoFormat,
                static_cast<int>(VideoFormatName(options.videoFormat).size()),
                VideoFormatName(options.videoFormat).data(),
                UsesOldStyleBlocks(options.videoFormat) ? "old-style" : "new-style",
                UsesBigEndianBlocks(options.videoFormat) ? ", big-endian" : "",
                options.isDrive ? ", byte-swapped drive" : "");
    std::printf("blocks        %" PRIu64 " (%" PRIu64 " pass, %" PRIu64 " fail the header check)\n",
                blocks.blocks, blocks.valid, blocks.blocks - blocks.valid);
    // Without a usable time the three lines still appear, with dashes, so the layout stays the
    // same.
    if (blocks.haveTime) {
        std::printf("first time    %s\n", FormatTime(blocks.first).c_str());
        std::printf("last time     %s\n", FormatTime(blocks.last).c_str());
        std::printf("time span     %" PRId64 " s\n", SecondsBetween(blocks.first, blocks.last));
    } else {
        std::printf("first time    -\nlast time     -\ntime span     -\n");
    }
    // Lists channels with video only. A channel that has nothing but sound shows up under the
    // audio units alone.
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
    PrintStretchesText(timeline);
}

// Writes the object in one call, on one line. StretchesJson is appended directly after a number
// and before the closing brace, so its text has to bring its own leading comma. The temporary
// strings behind the c_str() calls live until the printf returns.
void PrintJson(const std::string& path, uint64_t size, const ReaderOptions& options,
               const BlockStats& blocks, const UnitStats& units, const Timeline& timeline) {
    // Leaves out channels with a count of 0. The opening brace is already in the string, so a
    // length above 1 means an entry came before: counts of 3, 0 and 7 give {"0":3,"2":7}.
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
                ",\"audio_bytes\":%" PRIu64 "%s}\n",
                JsonString(path).c_str(), size, options.videoFormat,
                options.isDrive ? "true" : "false", blocks.blocks, blocks.valid,
                blocks.blocks - blocks.valid, JsonTime(blocks.first, blocks.haveTime).c_str(),
                JsonTime(blocks.last, blocks.haveTime).c_str(),
                blocks.haveTime ? std::to_string(SecondsBetween(blocks.first, blocks.last)).c_str()
                                : "null",
                channels.c_str(), perChannel(units.video, kMaxChannels).c_str(),
                perChannel(units.audio, kMaxAudioChannels).c_str(), units.videoBytes,
                units.audioBytes, StretchesJson(timeline).c_str());
}

// --quick: what the timeline tells, the first and last time those of its first and last
// recorded blocks.
int RunQuickInfo(const std::string& path, const ReaderOptions& options, bool json) {
    std::string reason;
    auto file = OpenRecordingFile(path, options.isDrive, &reason);
    if (!file) return Fail(path, reason);
    const uint64_t size = file->Size();
    // The file was opened for its size and to report a bad path early. SampleStretches works from
    // the path, so this handle is not kept during the sampling.
    file.reset();
    const Timeline timeline = SampleStretches(path, options);
    bool haveTime = false;
    FrameTime first, last;
    for (const TimelineStretch& s : timeline.stretches) {
        // Gaps are skipped. For a gap, stretch A, a gap and stretch B, the result is A's first
        // time and B's last time.
        if (!s.recorded) continue;
        if (!haveTime) first = s.firstTime;
        last = s.lastTime;
        haveTime = true;
    }
    // Whole blocks only: the division drops an incomplete block at the end.
    const uint64_t blocks = size / kBlockSize;
    if (json) {
        // The "quick" key marks this shorter object, which lacks the valid and failed block
        // counts, the channels and the unit totals of the full one.
        std::printf(
            "{\"path\":%s,\"size\":%" PRIu64 ",\"format\":%d,\"drive\":%s,\"blocks\":%" PRIu64
            ",\"quick\":true,\"first_time\":%s,\"last_time\":%s,\"span_seconds\":%s,"
            "\"timeline_reads\":%" PRIu64 ",\"refined\":%s,\"probe_spacing\":%" PRIu64 "%s}\n",
            JsonString(path).c_str(), size, options.videoFormat, options.isDrive ? "true" : "false",
            blocks, JsonTime(first, haveTime).c_str(), JsonTime(last, haveTime).c_str(),
            haveTime ? std::to_string(SecondsBetween(first, last)).c_str() : "null", timeline.reads,
            timeline.refined ? "true" : "false", timeline.probeSpacing,
            StretchesJson(timeline).c_str());
        return cli::FlushStdout();
    }
    std::printf("file          %s\n", path.c_str());
    std::printf("size          %" PRIu64 " bytes\n", size);
    std::printf("blocks        %" PRIu64 "\n", blocks);
    if (haveTime) {
        std::printf("first time    %s\n", FormatTime(first).c_str());
        std::printf("last time     %s\n", FormatTime(last).c_str());
        std::printf("time span     %" PRId64 " s\n", SecondsBetween(first, last));
    } else {
        std::printf("first time    -\nlast time     -\ntime span     -\n");
    }
    std::printf("read          %" PRIu64 " block headers%s, unused stretches probed every %" PRIu64
                " blocks\n",
                timeline.reads,
                timeline.refined ? "" : " (budget spent before every change was found)",
                timeline.probeSpacing);
    PrintStretchesText(timeline);
    return cli::FlushStdout();
}

}  // namespace

int RunInfo(Args& args) {
    ReaderOptions options;
    std::string path;
    bool json = false, quick = false;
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
        } else if (arg == "--quick") {
            quick = true;
        } else if (int usage = TakeRecording("info", arg, &path)) {
            return usage;
        }
    }
    if (path.empty()) return UsageError("info: no recording given");

    std::string reason;
    // Comes before both routes, so that a long scan is not spent on a result that cannot be
    // printed.
    if (!StdoutWritable(&reason)) return Fail("stdout", "cannot write (" + reason + ")");
    if (quick) return RunQuickInfo(path, options, json);
    CRecordReader reader;
    reader.SetReadAhead(true);  // read through from the start
    if (!OpenReader(reader, path, options)) return kExitFailure;
    BlockStats blocks;
    // Attached before the first unit is read, since CountUnits has no other way to report the
    // headers.
    reader.SetBlockObserver(&blocks);
    UnitStats units;
    CountUnits(reader, &units);
    // The reader is declared before the statistics and so outlives them; detaching leaves it no
    // pointer to a destroyed object.
    reader.SetBlockObserver(nullptr);
    // The size gives the number of blocks a complete scan must have seen. With 1000 blocks in the
    // file and 640 seen, the command fails instead of printing counts that cover only part of it.
    blocks.blocks = reader.Size() / kBlockSize;
    // The units end early only where a whole block could not be read.
    if (blocks.seen < blocks.blocks) return Fail(path, "read error");
    // Sampled only after the full pass has succeeded. It works from the path again, apart from the
    // reader and its observer.
    const Timeline timeline = SampleStretches(path, options);
    if (json)
        PrintJson(path, reader.Size(), options, blocks, units, timeline);
    else
        PrintText(path, reader.Size(), options, blocks, units, timeline);
    return cli::FlushStdout();
}

}  // namespace quorvan::zrf
