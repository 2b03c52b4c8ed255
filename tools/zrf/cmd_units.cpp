// SPDX-License-Identifier: GPL-3.0-or-later
// zrf units: one line per unit the reader delivers, forwards or backwards.

#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "media/record_reader.h"
#include "output.h"

namespace quorvan::zrf {

namespace {

// Walks a recording unit by unit and prints a line for each, so that two readings can be compared
// by position and checksum. RunUnits opens the reader, places it at the start, the end or a given
// block, and then alternates ReadUnit with PrintUnit. The bytes pass through one shared buffer,
// while the unit's kind, channel, time and position are taken from the reader itself. PrintUnit
// therefore has to run before the next read changes either.
constexpr const char* kUnitsHelp =
    "usage: zrf units PATH [--backward] [--start BLOCK] [--json] [--format N] [--drive]\n"
    "\n"
    "Lists the units the recording delivers, one per line: the reader's position after\n"
    "the read, kind, channel, length, block time, frame skip, channel mask and the CRC-32\n"
    "of the delivered bytes. Reads forwards from the start (or BLOCK), or with --backward\n"
    "from the end (or BLOCK). Bad blocks are skipped as the player skips them.\n"
    "  --format N   video format 0-6 or its name (default 6, ZK_ZKC)\n"
    "  --drive      the input is a raw DVR disk or disk image (byte-swapped)\n"
    "  --json       one JSON object per line\n";

void PrintUnit(const CRecordReader& reader, const uint8_t* bytes, uint32_t length, bool json) {
    FrameTime time;
    bool timeValid = reader.CurrentTime(&time) != 0;
    // Zero is zlib's starting value for a checksum, so each unit's CRC stands on its own and does
    // not continue the previous one.
    uint32_t crc = static_cast<uint32_t>(crc32(0L, bytes, length));
    const char* kind = reader.Audio() ? "audio" : "video";
    if (json) {
        std::printf("{\"position\":%" PRIu64
                    ",\"kind\":\"%s\",\"channel\":%d,\"length\":%u,\"time\":%s,\"frame_skip\":%d,"
                    "\"channel_mask\":%u,\"crc32\":\"%08x\"}\n",
                    reader.Position(), kind, reader.Channel(), length,
                    JsonTime(time, timeValid).c_str(), reader.FrameSkip(), reader.ChannelMask(),
                    crc);
    } else {
        // The widths match the heading that RunUnits prints, so change both together. The mask is
        // hexadecimal here but decimal in the JSON: a mask of 10 shows as 000a here and as 10
        // there.
        std::printf("%12" PRIu64 "  %-5s %3d %7u  %-19s %4d  %04x  %08x\n", reader.Position(), kind,
                    reader.Channel(), length, timeValid ? FormatTime(time).c_str() : "-",
                    reader.FrameSkip(), reader.ChannelMask(), crc);
    }
}

}  // namespace

int RunUnits(Args& args) {
    ReaderOptions options;
    std::string path;
    bool backward = false, json = false, haveStart = false;
    uint64_t startBlock = 0;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        if (options.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUnitsHelp, stdout);
            return kExitOk;
        } else if (arg == "--backward") {
            backward = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--start") {
            std::string value;
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (!ParseUint64(value, &startBlock))
                return UsageError("bad block number '" + value + "'");
            // A flag of its own is needed because block 0 is a valid start and cannot stand for
            // "not given".
            haveStart = true;
        } else if (int usage = TakeRecording("units", arg, &path)) {
            return usage;
        }
    }
    if (path.empty()) return UsageError("units: no recording given");

    CRecordReader reader;
    if (!OpenReader(reader, path, options)) return kExitFailure;
    if (haveStart) {
        // The block count is rounded up, so a partial last block can still be chosen. With ten
        // whole blocks and a few bytes more the count is 11 and blocks 0 to 10 pass; with exactly
        // ten, block 10 is refused. An empty recording refuses every start. The test also keeps
        // the multiplication below from overflowing, as the product stays under the file size.
        if (startBlock >= reader.Size() / kBlockSize + (reader.Size() % kBlockSize ? 1 : 0))
            return Fail(path, "start block " + std::to_string(startBlock) + " is past the end");
        reader.SetPosition(startBlock * kBlockSize);
    } else if (backward) {
        reader.SeekToEnd();
    }
    // Left out for JSON, where each line has to be an object.
    if (!json)
        std::printf("%12s  %-5s %3s %7s  %-19s %4s  %4s  %8s\n", "position", "kind", "ch", "length",
                    "time", "skip", "mask", "crc32");

    auto buffer = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    // A length of zero ends the listing, in either direction.
    while (uint32_t length = ReadUnit(reader, buffer.get(), backward)) {
        PrintUnit(reader, buffer.get(), length, json);
    }
    return cli::FlushStdout();
}

}  // namespace quorvan::zrf
