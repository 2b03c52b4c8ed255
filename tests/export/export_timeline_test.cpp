// SPDX-License-Identifier: GPL-3.0-or-later
// Where an export's frames come from and how they are timed: every codec in each container at
// both picture heights, a recording whose frameSkip went wild, and full DVR disks that have
// wrapped round, read from the jump to a time and not through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "codec/video_encoder.h"
#include "export/avi_test_support.h"
#include "export/offline_export.h"
#include "frame/frame_model.h"
#include "media/record_writer.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using fixtures::RunProgram;
using fixtures::TempFile;

constexpr int64_t kStart = 1768471200;  // 2026-01-15 10:00:00 UTC; the tests run in UTC
constexpr int kPerSecond = 10;          // pictures a second, one channel

// frameSkip that makes kPerSecond pictures a second: 8 x 12.5 ms, or 6 x 16.666 ms.
uint8_t SteadySkip(int height) {
    return height == 224 ? 5 : 7;
}

int LumaOfSecond(int second) {
    return 40 + 10 * second;
}

std::string TimeText(int second) {
    const time_t t = static_cast<time_t>(kStart + second);
    struct tm fields {};
    gmtime_r(&t, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

// One channel, kPerSecond pictures in each of `seconds` block seconds from `first` (counted
// from kStart) on, every header with that second's time. A picture's mean luma tells its
// second; fine stripes make each picture longer than a block, so that a picture is counted
// in the second it was recorded in. frameSkip of picture i: skip(i), else steady.
std::vector<uint8_t> SecondsRecording(int first, int seconds, int height = 272,
                                      const std::function<uint8_t(int)>& skip = {}) {
    VideoEncoder encoder;
    std::vector<uint8_t> out, unit;
    int64_t now = kStart + first;
    RecordWriter writer;
    writer.SetFormat(ZK_ZKC);
    writer.SetClock([&now] { return now; });
    writer.SetChannelMask(1);
    writer.CreateInMemory(&out);
    std::vector<uint8_t> picture(640 * size_t(height) * 3 / 2, 128);
    for (int s = 0; s < seconds; ++s) {
        now = kStart + first + s;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 640; ++x)
                picture[size_t(y) * 640 + x] =
                    uint8_t(LumaOfSecond(first + s) + (x % 2 ? 12 : -12));
        for (int i = 0; i < kPerSecond; ++i) {
            writer.SetFrameSkip(skip ? skip(s * kPerSecond + i) : SteadySkip(height));
            EXPECT_TRUE(encoder.Encode(picture.data(), 640, height, PictureHeaderFields{}, &unit));
            EXPECT_GT(unit.size(), kBlockSize);
            writer.WriteVideo(unit.data(), unit.size());
        }
    }
    const uint8_t end[] = {0, 0, 1, kTypeVideoPredicted};
    writer.WriteVideo(end, sizeof end);
    writer.Close();
    return out;
}

double MeanLuma(const std::vector<uint8_t>& luma) {
    if (luma.empty()) return -1;
    return std::accumulate(luma.begin(), luma.end(), 0.0) / double(luma.size());
}

ExportRequest Request(const std::string& input, const std::string& output) {
    ExportRequest request;
    request.input = input;
    request.videoFormat = ZK_ZKC;
    request.output = output;
    request.container = ExportContainer::kMatroska;
    request.codec = ExportVideoCodec::kFfv1;
    request.audio = false;
    return request;
}

// Every offered codec in every container that takes it, on pictures of both heights: the
// frame period of 224-line pictures (24999/250000 s here) is over MPEG-4 Part 2's limit of
// 65535 ticks a second, and must still give a file of the right length and rate.
TEST(ExportTiming, EveryCodecInEachContainerAtBothHeights) {
    const struct {
        const char* name;
        ExportVideoCodec codec;
        const char* probed;
    } codecs[] = {{"h264", ExportVideoCodec::kH264, "h264"},
                  {"mjpeg", ExportVideoCodec::kMjpeg, "mjpeg"},
                  {"ffv1", ExportVideoCodec::kFfv1, "ffv1"},
                  {"mpeg4", ExportVideoCodec::kMpeg4, "mpeg4"},
                  {"raw", ExportVideoCodec::kRawBgr24, "rawvideo"}};
    const struct {
        const char* extension;
        ExportContainer container;
    } containers[] = {{".mp4", ExportContainer::kMp4},
                      {".mkv", ExportContainer::kMatroska},
                      {".avi", ExportContainer::kAvi}};
    const bool haveH264 = DefaultExportCodec() == ExportVideoCodec::kH264;
    for (int height : {224, 272}) {
        TempFile input("heights.zrf", SecondsRecording(0, 3, height));
        const std::string rate = height == 224 ? "250000/24999" : "10/1";
        for (const auto& codec : codecs) {
            if (codec.codec == ExportVideoCodec::kH264 && !haveH264) continue;
            int written = 0;
            for (const auto& container : containers) {
                SCOPED_TRACE(std::string(codec.name) + container.extension + " at " +
                             std::to_string(height));
                TempFile out(std::string("codec") + container.extension);
                ExportRequest request = Request(input.path(), out.path());
                request.codec = codec.codec;
                request.container = container.container;
                ExportResult result;
                std::string reason;
                if (!ExportRecording(request, nullptr, &result, &reason)) {
                    // The only refusal: a codec the container cannot hold.
                    EXPECT_NE(reason.find("cannot go into this container"), std::string::npos)
                        << reason;
                    EXPECT_FALSE(out.Exists());
                    continue;
                }
                ++written;
                EXPECT_EQ(result.frames, uint64_t(3 * kPerSecond));
                EXPECT_EQ(std::to_string(result.rateNum) + "/" + std::to_string(result.rateDen),
                          rate);
                auto streams = test::ProbeStreams(out.path());
                ASSERT_EQ(streams.size(), 1u);
                EXPECT_EQ(streams[0]["codec_name"], codec.probed);
                EXPECT_EQ(streams[0]["height"], std::to_string(2 * height));
                EXPECT_EQ(streams[0]["nb_read_packets"], std::to_string(3 * kPerSecond));
                EXPECT_NEAR(test::PlayedSeconds(out.path()), 3.0, 0.05);
                EXPECT_EQ(test::DecodeErrors(out.path()), "");
            }
            // AVI takes them all; the others all but raw pictures.
            EXPECT_GE(written, codec.codec == ExportVideoCodec::kRawBgr24 ? 1 : 2)
                << codec.name << " at " << height;
        }
    }
}

// Sequence numbers gone wild give every block a frameSkip anywhere from 0 to 127: the export
// still plays about as long as the block times say, not minutes. A steady recording of the
// same length keeps every picture as a frame of its own.
TEST(ExportTiming, WildFrameSkipCannotStretchTheFile) {
    fixtures::Random random(7);
    std::vector<uint8_t> skips(8 * kPerSecond);
    for (uint8_t& s : skips) s = uint8_t(random.Below(128));
    skips[0] = 127;  // the first picture sets the frame rate
    TempFile wild("wild.zrf", SecondsRecording(0, 8, 272, [&](int i) { return skips[i]; }));
    TempFile steady("steady.zrf", SecondsRecording(0, 8));
    TempFile wildOut("wild.mkv"), steadyOut("steady.mkv");
    std::string reason;
    ExportResult result;
    ASSERT_TRUE(ExportRecording(Request(wild.path(), wildOut.path()), nullptr, &result, &reason))
        << reason;
    EXPECT_EQ(result.pictures, uint64_t(8 * kPerSecond));
    const double wildSeconds = test::PlayedSeconds(wildOut.path());
    EXPECT_GT(wildSeconds, 7.0);
    EXPECT_LT(wildSeconds, 10.5);
    // At least a frame a second, whatever the first frameSkip said.
    EXPECT_GE(result.rateNum, result.rateDen);

    ASSERT_TRUE(
        ExportRecording(Request(steady.path(), steadyOut.path()), nullptr, &result, &reason))
        << reason;
    EXPECT_EQ(result.frames, uint64_t(8 * kPerSecond));
    EXPECT_NEAR(test::PlayedSeconds(steadyOut.path()), 8.0, 0.05);
}

// A full DVR disk image of `blocks` blocks that has wrapped round: the newer seconds from
// block 0 up to the write point, blocks never written (they fail their check, as damage
// would) up to the older seconds, which end at the disk's end. Stored byte-swapped, as a
// drive is. With blocks 0, the disk holds just the two.
struct WrappedDisk {
    uint64_t writePoint = 0;
    uint64_t olderBlock = 0;  // where the older seconds begin
    uint64_t olderBlocks = 0;
};
constexpr int kOlderSeconds = 12;  // seconds 0-11 at the disk's end
constexpr int kNewerSeconds = 6;   // seconds 12-17 from block 0 on

WrappedDisk WriteWrappedDisk(const std::string& path, uint64_t blocks) {
    std::vector<uint8_t> older = SecondsRecording(0, kOlderSeconds);
    std::vector<uint8_t> newer = SecondsRecording(kOlderSeconds, kNewerSeconds);
    EXPECT_EQ(older.size() % kBlockSize, 0u);
    EXPECT_EQ(newer.size() % kBlockSize, 0u);
    for (auto* bytes : {&older, &newer})
        for (size_t i = 0; i + 1 < bytes->size(); i += 2) std::swap((*bytes)[i], (*bytes)[i + 1]);
    WrappedDisk disk;
    disk.writePoint = newer.size() / kBlockSize;
    disk.olderBlocks = older.size() / kBlockSize;
    disk.olderBlock = std::max(blocks, disk.writePoint + disk.olderBlocks) - disk.olderBlocks;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, newer.data(), newer.size(), 0), ssize_t(newer.size()));
    EXPECT_EQ(::pwrite(fd, older.data(), older.size(), off_t(disk.olderBlock * kBlockSize)),
              ssize_t(older.size()));
    EXPECT_EQ(::ftruncate(fd, off_t((disk.olderBlock + disk.olderBlocks) * kBlockSize)), 0);
    ::close(fd);
    return disk;
}

// zrf export --drive of a time range on a wrapped disk: from where zrf seek lands, round the
// disk's end to block 0, up to the first block at or after --to, and never on into the older
// recording past the newest block.
TEST(DriveExport, TimeRangeOfAWrappedDiskFromWhereTheSeekLands) {
    TempFile image("wrapped.img");
    WriteWrappedDisk(image.path(), 0);
    const struct {
        int from, to;  // seconds from kStart; -1: not given
        int first, last;
    } cases[] = {
        {8, 14, 8, 13},    // round the wrap
        {3, 7, 3, 6},      // inside the older part, beyond the write point
        {13, 16, 13, 15},  // inside the newer part
        {-1, 2, 0, 1},     // from the oldest block
        {15, -1, 15, 17},  // up to the newest, not round to the oldest again
        {0, -1, 0, 17},    // the whole ring
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        TempFile out("wrapped.mkv");
        std::vector<std::string> args = {"export", image.path(), "--drive",
                                         "-o",     out.path(),   "--codec",
                                         "ffv1",   "--no-audio", "--quiet"};
        if (c.from >= 0) args.insert(args.end(), {"--from", TimeText(c.from)});
        if (c.to >= 0) args.insert(args.end(), {"--to", TimeText(c.to)});
        auto run = RunProgram("zrf", args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const int frames = (c.last - c.first + 1) * kPerSecond;
        auto streams = test::ProbeStreams(out.path());
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0]["nb_read_packets"], std::to_string(frames));
        EXPECT_NEAR(MeanLuma(test::FrameLuma(out.path(), 0)), LumaOfSecond(c.first), 1.5);
        EXPECT_NEAR(MeanLuma(test::FrameLuma(out.path(), frames - 1)), LumaOfSecond(c.last), 1.5);
    }
    // After the newest block there is nothing to export.
    TempFile out("after.mkv");
    auto run = RunProgram("zrf", {"export", image.path(), "--drive", "-o", out.path(), "--from",
                                  TimeText(kOlderSeconds + kNewerSeconds), "--quiet"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no pictures of channel 0 in the range"), std::string::npos) << run.err;
    EXPECT_FALSE(out.Exists());
}

// Bytes this process has read through read() and pread(), page cache included.
uint64_t BytesRead() {
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
        uint64_t value = 0;
        io >> value;
        if (key == "rchar:") return value;
    }
    return 0;
}

// 1 TiB disk images, almost all of them never written: a few seconds are read from the jump
// to their start on, a few MiB, not the disk through. Round the wrap of a full disk; and on a
// disk written from its start, up to its newest picture and a little of the unused rest.
TEST(DriveExport, AFewSecondsOfAHugeDiskReadOnlyAFewMegabytes) {
    const uint64_t blocks = uint64_t{1} << 28;
    TempFile wrapped("huge-wrapped.img"), fromStart("huge-from-start.img");
    const WrappedDisk disk = WriteWrappedDisk(wrapped.path(), blocks);
    ASSERT_EQ(disk.olderBlock + disk.olderBlocks, blocks);
    {
        std::vector<uint8_t> bytes = SecondsRecording(0, kOlderSeconds);
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        std::ofstream(fromStart.path(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ASSERT_EQ(::truncate(fromStart.path().c_str(), off_t(blocks * kBlockSize)), 0);
    }
    const struct {
        const TempFile& image;
        int from, to;  // -1: not given
        int first, frames;
        uint64_t mostBytes;
    } cases[] = {
        {wrapped, 9, 14, 9, 5 * kPerSecond, uint64_t{32} << 20},
        // The end of the recording is found by the unused blocks after it (64 MiB of them).
        {fromStart, 8, -1, 8, 4 * kPerSecond, uint64_t{100} << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.path());
        TempFile out("huge.mkv");
        ExportRequest request = Request(c.image.path(), out.path());
        request.isDrive = true;
        request.fromSeconds = kStart + c.from;
        request.toSeconds = c.to < 0 ? -1 : kStart + c.to;
        const uint64_t before = BytesRead();
        ExportResult result;
        std::string reason;
        ASSERT_TRUE(ExportRecording(request, nullptr, &result, &reason)) << reason;
        const uint64_t read = BytesRead() - before;
        EXPECT_EQ(result.frames, uint64_t(c.frames));
        EXPECT_LT(read, c.mostBytes);
        EXPECT_NEAR(MeanLuma(test::FrameLuma(out.path(), 0)), LumaOfSecond(c.first), 1.5);
    }
}

// The viewer's export between two marks gives bytes: on a wrapped disk those of the oldest
// seconds, right after the write point. Only they are exported, not the newest pictures read
// before them to warm the decoder up.
TEST(DriveExport, ByteRangeAfterTheWritePoint) {
    TempFile image("marks.img");
    const WrappedDisk disk = WriteWrappedDisk(image.path(), 0);
    TempFile out("marks.mkv");
    ExportRequest request = Request(image.path(), out.path());
    request.isDrive = true;
    request.fromByte = disk.olderBlock * kBlockSize;
    request.toByte = (disk.olderBlock + disk.olderBlocks / 2) * kBlockSize;
    ExportResult result;
    std::string reason;
    ASSERT_TRUE(ExportRecording(request, nullptr, &result, &reason)) << reason;
    EXPECT_GT(result.frames, uint64_t(4 * kPerSecond));
    EXPECT_LT(result.frames, uint64_t(8 * kPerSecond));
    EXPECT_NEAR(MeanLuma(test::FrameLuma(out.path(), 0)), LumaOfSecond(0), 1.5);
}

}  // namespace
}  // namespace quorvan
