// SPDX-License-Identifier: GPL-3.0-or-later
// zrf export as a user runs it: the files it makes as ffprobe and ffmpeg see them, the
// labels it burns in, and what it leaves behind when it is interrupted or refuses. Then the
// export's own byte range and grid pages, which the viewer's export between the marks uses.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/video_encoder.h"
#include "export/avi_test_support.h"
#include "export/offline_export.h"
#include "frame/frame_model.h"
#include "media/record_reader.h"
#include "support/background_program.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/wait.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;
using fixtures::BackgroundProgram;
using fixtures::RunInstalledProgram;
using fixtures::RunProgram;
using fixtures::TempFile;

const std::string kDemo = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
constexpr const char* kFrom = "2026-01-15 10:00:10";
constexpr const char* kTo = "2026-01-15 10:00:20";

int64_t FieldSeconds(const FrameTime& t) {
    struct tm fields {};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    return static_cast<int64_t>(timegm(&fields));
}

// What the demo holds between two block times: channel 0's pictures and its sound.
struct RangeContents {
    int pictures = 0;
    std::vector<uint8_t> sound;
};
RangeContents ReadRange(const std::string& path, int channel, int64_t from, int64_t to) {
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    EXPECT_TRUE(reader.Open(path, 0));
    RangeContents contents;
    std::vector<uint8_t> unit(kMaxVideoUnit);
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t n = reader.ReadNext(unit.data());
        if (!n) {
            if (reader.Position() <= before) break;
            continue;
        }
        FrameTime time{};
        if (!reader.CurrentTime(&time)) continue;
        const int64_t second = FieldSeconds(time);
        if (second < from || second >= to) continue;
        if (reader.Audio() && reader.Channel() == 0)
            contents.sound.insert(contents.sound.end(), unit.begin(), unit.begin() + n);
        else if (!reader.Audio() && reader.Channel() == channel)
            ++contents.pictures;
    }
    return contents;
}

int64_t DemoSeconds(const char* text) {
    FrameTime t{};
    int y, mo, d, h, mi, s;
    std::sscanf(text, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
    t.year = uint16_t(y), t.month = uint16_t(mo), t.day = uint16_t(d);
    t.hour = uint16_t(h), t.minute = uint16_t(mi), t.second = uint16_t(s);
    return FieldSeconds(t);
}

// A recording of flat pictures of luma base + 12 x channel, `rounds` rounds of every
// channel, with the time `seconds` in every header.
int FlatLuma(int base, int channel) {
    return base + 12 * channel;
}
std::vector<uint8_t> FlatRecording(int channels, int rounds, int64_t seconds, int base) {
    VideoEncoder encoder;
    std::vector<fixtures::TestUnit> units;
    std::vector<uint8_t> picture(640 * 272 * 3 / 2);
    for (int round = 0; round < rounds; ++round) {
        for (int c = 0; c < channels; ++c) {
            std::fill(picture.begin(), picture.begin() + 640 * 272, uint8_t(FlatLuma(base, c)));
            std::fill(picture.begin() + 640 * 272, picture.end(), uint8_t(128));
            PictureHeaderFields fields;
            fields.channel = c;
            fixtures::TestUnit unit;
            unit.channel = c;
            EXPECT_TRUE(encoder.Encode(picture.data(), 640, 272, fields, &unit.bytes));
            units.push_back(unit);
        }
    }
    fixtures::RecordingOptions options;
    options.seconds = seconds;
    options.frameSkip = 0;
    options.channelMask = uint16_t((1u << channels) - 1);
    return fixtures::BuildRecording(ZK_ZKC, units, options);
}

std::vector<std::string> Parts(const std::string& output) {
    std::vector<std::string> parts;
    const fs::path out(output);
    for (const auto& entry : fs::directory_iterator(out.parent_path()))
        if (entry.path().filename().string().rfind(out.filename().string() + ".part", 0) == 0)
            parts.push_back(entry.path().string());
    return parts;
}

TEST(ZrfExport, TenSecondRangeHasItsDurationAndPictures) {
    TempFile out("range.mp4");
    auto run = RunProgram(
        "zrf", {"export", kDemo, "-o", out.path(), "--from", kFrom, "--to", kTo, "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RangeContents expected = ReadRange(kDemo, 0, DemoSeconds(kFrom), DemoSeconds(kTo));
    ASSERT_GT(expected.pictures, 60);

    auto streams = test::ProbeStreams(out.path());
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[0]["pix_fmt"], "yuv420p");
    EXPECT_EQ(streams[0]["width"], "640");
    EXPECT_EQ(streams[0]["height"], "544");
    EXPECT_EQ(streams[0]["nb_read_packets"], std::to_string(expected.pictures));
    // One picture of the channel per round of four, each (2 + 1) x 12.5 ms.
    EXPECT_EQ(streams[0]["r_frame_rate"], "20/3");
    EXPECT_NEAR(std::stod(streams[0]["duration"]), 10.0, 0.15);
    EXPECT_EQ(streams[1]["codec_name"], "aac");
    EXPECT_EQ(streams[1]["sample_rate"], "16000");
    EXPECT_NEAR(std::stod(streams[1]["duration"]), expected.sound.size() / 16000.0, 0.1);
    EXPECT_EQ(test::DecodeErrors(out.path()), "");
}

// The sound units go into AVI and Matroska as they are: A-law at 16000 Hz.
TEST(ZrfExport, SoundIsTheRecordingsAlawInAviAndMatroska) {
    const RangeContents expected = ReadRange(kDemo, 0, DemoSeconds(kFrom), DemoSeconds(kTo));
    ASSERT_FALSE(expected.sound.empty());
    for (const char* name : {"sound.avi", "sound.mkv"}) {
        SCOPED_TRACE(name);
        TempFile out(name);
        auto run = RunProgram("zrf", {"export", kDemo, "-o", out.path(), "--from", kFrom, "--to",
                                      kTo, "--codec", "mjpeg", "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        auto streams = test::ProbeStreams(out.path());
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0]["codec_name"], "mjpeg");
        EXPECT_EQ(streams[1]["codec_name"], "pcm_alaw");
        EXPECT_EQ(streams[1]["sample_rate"], "16000");
        EXPECT_EQ(test::ExtractAudio(out.path(), "alaw"), expected.sound);
        EXPECT_EQ(test::DecodeErrors(out.path()), "");
    }
}

// The label "KAH# 1 " and the picture's time, light on a dark outline, at the cell's
// top left; the time part follows the recording's time.
TEST(ZrfExport, LabelsBurnInTheChannelAndTime) {
    const int64_t seconds = 1268670208;  // 2010-03-15 16:23:28
    TempFile first("first.zrf", FlatRecording(1, 3, seconds, 128));
    TempFile later("later.zrf", FlatRecording(1, 3, seconds + 3600 + 11 * 60, 128));
    struct Export {
        const TempFile& input;
        bool labels;
        std::vector<uint8_t> luma;
    } exports[] = {{first, false, {}}, {first, true, {}}, {later, true, {}}};
    for (Export& e : exports) {
        TempFile out("labels.mkv");
        std::vector<std::string> args = {"export",  e.input.path(), "-o",     out.path(),
                                         "--codec", "ffv1",         "--quiet"};
        if (e.labels) args.push_back("--labels");
        auto run = RunProgram("zrf", args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        e.luma = test::FrameLuma(out.path(), 0);
        ASSERT_EQ(e.luma.size(), 640u * 544u);
    }
    // Light text and dark outline pixels within a span of the label's band.
    auto count = [](const std::vector<uint8_t>& luma, int x0, int x1, bool light) {
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t v = luma[size_t(y) * 640 + x];
                n += light ? v > 200 : v < 50;
            }
        return n;
    };
    auto span = [](const std::vector<uint8_t>& luma, int x0, int x1) {
        std::vector<uint8_t> out;
        for (int y = 0; y < 24; ++y)
            out.insert(out.end(), luma.begin() + y * 640 + x0, luma.begin() + y * 640 + x1);
        return out;
    };
    const auto& plain = exports[0].luma;
    const auto& labelled = exports[1].luma;
    const auto& laterLabelled = exports[2].luma;
    EXPECT_EQ(count(plain, 0, 320, true) + count(plain, 0, 320, false), 0);
    // "KAH# 1 " takes the first ~60 pixels, the time the next ~150.
    for (auto [x0, x1] : {std::pair{4, 50}, std::pair{90, 200}}) {
        SCOPED_TRACE(x0);
        EXPECT_GT(count(labelled, x0, x1, true), 40);
        EXPECT_GT(count(labelled, x0, x1, false), 40);
    }
    EXPECT_EQ(count(labelled, 320, 640, true), 0);  // the label ends with the time
    // Another hour and minute change the time part, not the channel part.
    EXPECT_EQ(span(labelled, 0, 50), span(laterLabelled, 0, 50));
    EXPECT_NE(span(labelled, 90, 200), span(laterLabelled, 90, 200));
    // Below the label the picture is untouched.
    EXPECT_EQ(std::vector<uint8_t>(labelled.begin() + 40 * 640, labelled.end()),
              std::vector<uint8_t>(plain.begin() + 40 * 640, plain.end()));
}

// Every channel in its own cell of the 4 x 4 grid, one output frame per round.
TEST(ZrfExport, SixteenCameraGridOfSixteenChannels) {
    TempFile input("sixteen.zrf", FlatRecording(16, 3, 1268670208, 30));
    TempFile out("grid.mkv");
    auto run = RunProgram("zrf", {"export", input.path(), "-o", out.path(), "--grid", "16",
                                  "--codec", "ffv1", "--no-audio", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto streams = test::ProbeStreams(out.path());
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["nb_read_packets"], "3");
    // A round of 16 pictures of 12.5 ms each.
    EXPECT_EQ(streams[0]["r_frame_rate"], "5/1");
    const std::vector<uint8_t> luma = test::FrameLuma(out.path(), 2);
    ASSERT_EQ(luma.size(), 640u * 544u);
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(c);
        const int x = (c % 4) * 160 + 80, y = (c / 4) * 136 + 68;
        EXPECT_NEAR(luma[size_t(y) * 640 + x], FlatLuma(30, c), 2);
    }
}

// SIGINT, SIGTERM or SIGHUP in the middle of an export: it ends as the signal would (a shell
// sees 130, 143, 129) after saying why, and neither the output nor its temporary file is left.
TEST(ZrfExport, InterruptedExportLeavesNoFile) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempFile out("interrupted.mkv");
        // Big lossless pictures on one thread: far longer than the test waits.
        BackgroundProgram zrf("zrf", {"export", kDemo, "-o", out.path(), "--grid", "4", "--codec",
                                      "ffv1", "--size", "2560x2176", "--threads", "1", "--quiet"});
        ASSERT_TRUE(zrf.Started());
        ASSERT_TRUE(fixtures::WaitUntil([&] { return !Parts(out.path()).empty(); }, 20000));
        zrf.Signal(signal);
        EXPECT_EQ(zrf.Wait(20000), 128 + signal);
        EXPECT_NE(zrf.Err().find("stopped by signal " + std::to_string(signal)), std::string::npos)
            << zrf.Err();
        EXPECT_FALSE(out.Exists());
        EXPECT_TRUE(Parts(out.path()).empty());
    }
}

// An existing output is replaced only with -y; a failed export leaves nothing new.
TEST(ZrfExport, OverwritesOnlyWithYAndFailsWithAReason) {
    const struct {
        std::vector<std::string> extra;
        int exitCode;
        const char* reason;  // in stderr
        bool replaced;
    } cases[] = {
        {{}, 1, "exists; -y overwrites it", false},
        {{"-n"}, 1, "exists; not overwritten", false},
        {{"-y"}, 0, "", true},
        {{"-y", "--codec", "raw"}, 1, "cannot go into this container", false},
        {{"-y", "--channel", "7"}, 1, "no pictures of channel 7 in the range", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TempFile out("existing.mp4", {'k', 'e', 'e', 'p'});
        std::vector<std::string> args = {
            "export", kDemo, "-o", out.path(), "--to", "2026-01-15 10:00:02", "--quiet"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto run = RunProgram("zrf", args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        if (c.replaced)
            EXPECT_EQ(test::DecodeErrors(out.path()), "");
        else
            EXPECT_EQ(out.Contents(), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        EXPECT_TRUE(Parts(out.path()).empty());
    }
    TempFile missing("missing.mp4");
    auto run = RunProgram("zrf", {"export", "/nonexistent/x.zrf", "-o", missing.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Open Error"), std::string::npos) << run.err;
    EXPECT_FALSE(missing.Exists());
}

// One strict reading of times and sizes: a date that does not exist, or anything around the
// fields, is a usage error, for export as for seek; what is well formed is taken.
TEST(ZrfExport, TimesAndSizesAreReadStrictly) {
    const struct {
        const char* text;
        bool good;
    } times[] = {
        {"2026-01-15 10:00:01", true},   {"2026-02-31 10:00:00", false},
        {"2026-02-29 10:00:00", false},  {"2026-1-15 10:00:00", false},
        {" 2026-01-15 10:00:00", false}, {"2026-01-15 10:00:00 ", false},
        {"2026-01-15 10:00", false},     {"2026-01-15 24:00:00", false},
        {"2026-01-15T10:00:00", false},  {"+2026-01-15 10:00:00", false},
    };
    for (const auto& t : times) {
        SCOPED_TRACE(t.text);
        TempFile out("time.mkv");
        auto run = RunProgram("zrf", {"export", kDemo, "-o", out.path(), "--to", t.text, "--codec",
                                      "mjpeg", "--no-audio", "--quiet"});
        auto seek = RunProgram("zrf", {"seek", kDemo, t.text});
        EXPECT_EQ(run.exitCode, t.good ? 0 : 2) << run.err;
        EXPECT_EQ(seek.exitCode, t.good ? 0 : 2) << seek.err;
        if (!t.good) {
            EXPECT_NE(run.err.find("bad time '" + std::string(t.text) + "'"), std::string::npos)
                << run.err;
            EXPECT_FALSE(out.Exists());
        }
    }
    const struct {
        const char* text;
        bool good;
    } sizes[] = {
        {"320x272", true},  {" 16x16", false}, {"16x16 ", false}, {"+16x16", false},
        {"16X16", false},   {"16x-16", false}, {"16x", false},    {"x16", false},
        {"16x16x2", false}, {"17x16", false},  {"0x16", false},   {"16 x 16", false},
    };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.text);
        TempFile out("size.mkv");
        auto run =
            RunProgram("zrf", {"export", kDemo, "-o", out.path(), "--to", "2026-01-15 10:00:01",
                               "--size", s.text, "--codec", "mjpeg", "--no-audio", "--quiet"});
        EXPECT_EQ(run.exitCode, s.good ? 0 : 2) << run.err;
        if (s.good) {
            auto streams = test::ProbeStreams(out.path());
            ASSERT_EQ(streams.size(), 1u);
            EXPECT_EQ(streams[0]["width"], "320");
        } else {
            EXPECT_NE(run.err.find("bad size '" + std::string(s.text) + "'"), std::string::npos)
                << run.err;
        }
    }
}

// An output named through a symlink stands for the link's target: refused while it exists,
// replaced with -y with the link kept, written new when the link dangles. A link to what is
// not a regular file is refused.
// A recording that happens to carry a container's name is never replaced by its own export,
// by that name or through a link.
TEST(ZrfExport, NeverReplacesItsOwnRecording) {
    const fs::path folder = fs::path(testing::TempDir()) / ("self-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string self = (folder / "camera.mp4").string();
    const std::string link = (folder / "link.mp4").string();
    fs::copy_file(kDemo, self);
    fs::create_symlink("camera.mp4", link);
    const auto size = fs::file_size(self);
    for (const std::string& out : {self, link}) {
        SCOPED_TRACE(out);
        auto run = RunProgram("zrf", {"export", self, "-o", out, "-y", "--quiet"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("is the input recording"), std::string::npos) << run.err;
        EXPECT_EQ(fs::file_size(self), size);
    }
    fs::remove_all(folder);
}

TEST(ZrfExport, ASymlinkedOutputIsItsTarget) {
    const fs::path folder = fs::path(testing::TempDir()) / ("links-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string target = (folder / "real.mp4").string();
    const std::string link = (folder / "link.mp4").string();
    const std::string dangling = (folder / "dangling.mp4").string();
    const std::string fifoLink = (folder / "fifo.mp4").string();
    { std::ofstream(target) << "keep"; }
    fs::create_symlink("real.mp4", link);
    fs::create_symlink("new.mp4", dangling);
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", fifoLink);
    auto exportTo = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> args = {"export", kDemo, "-o", out, "--to", "2026-01-15 10:00:01",
                                         "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram("zrf", args);
    };
    auto keep = exportTo(link, {});
    EXPECT_EQ(keep.exitCode, 1);
    EXPECT_NE(keep.err.find("exists; -y overwrites it"), std::string::npos) << keep.err;
    auto replace = exportTo(link, {"-y"});
    EXPECT_EQ(replace.exitCode, 0) << replace.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::DecodeErrors(target), "");
    EXPECT_GT(fs::file_size(target), 1000u);
    auto created = exportTo(dangling, {"-n"});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(test::DecodeErrors((folder / "new.mp4").string()), "");
    auto fifo = exportTo(fifoLink, {"-y"});
    EXPECT_EQ(fifo.exitCode, 1);
    EXPECT_NE(fifo.err.find("exists and is not a regular file"), std::string::npos) << fifo.err;
    auto both = exportTo(link, {"-y", "-n"});
    EXPECT_EQ(both.exitCode, 2);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
            << entry.path();
    fs::remove_all(folder);
}

// zrf-export tells its version as zrf does, also when zrf hands "export --version" over.
TEST(ZrfExport, TellsItsVersion) {
    auto zrf = RunProgram("zrf", {"--version"});
    ASSERT_EQ(zrf.exitCode, 0);
    ASSERT_EQ(zrf.out.rfind("zrf ", 0), 0u) << zrf.out;
    const std::string version = zrf.out.substr(4);
    for (auto run :
         {RunProgram("zrf-export", {"--version"}), RunProgram("zrf", {"export", "--version"})}) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "zrf-export " + version);
        EXPECT_EQ(run.err, "");
    }
}

class ProgressLog final : public ExportObserver {
  public:
    void Progress(uint64_t position, uint64_t size, uint64_t) override {
        if (calls++ == 0) first = position;
        last = position;
        sizes = size;
        within = within && position <= size;
    }
    bool Stop() override { return false; }
    int calls = 0;
    uint64_t first = 0, last = 0, sizes = 0;
    bool within = true;
};

ExportRequest LosslessRequest(const std::string& input, const std::string& output) {
    ExportRequest request;
    request.input = input;
    request.videoFormat = ZK_ZKC;
    request.output = output;
    request.container = ExportContainer::kMatroska;
    request.codec = ExportVideoCodec::kFfv1;
    request.audio = false;
    return request;
}

// A byte span in the middle of the demo, past the warm-up: exactly the channel's pictures
// that end inside it, and its first frame whole, as the whole export shows that moment,
// although the pictures before it only code their changes. Progress runs over the bytes read.
TEST(OfflineExport, ByteRangeTakesThePicturesEndingInsideItWithTheirReferences) {
    const uint64_t from = 5'120'000 / kBlockSize * kBlockSize;  // not at a full picture
    const uint64_t to = 6'500'000 / kBlockSize * kBlockSize;
    ASSERT_GT(from, kExportWarmUpBytes);
    const fixtures::ByteRangePictures count =
        fixtures::CountPicturesInBytes(kDemo, ZK_ZKC, 0, from, to);
    ASSERT_GT(count.inside, 50);
    ASSERT_GT(count.before, 0);

    TempFile whole("whole.mkv"), range("range.mkv");
    std::string reason;
    ASSERT_TRUE(ExportRecording(LosslessRequest(kDemo, whole.path()), nullptr, nullptr, &reason))
        << reason;
    ExportRequest request = LosslessRequest(kDemo, range.path());
    request.fromByte = from;
    request.toByte = to;
    ProgressLog progress;
    ExportResult result;
    ASSERT_TRUE(ExportRecording(request, &progress, &result, &reason)) << reason;

    EXPECT_EQ(result.pictures, uint64_t(count.all));
    auto streams = test::ProbeStreams(range.path());
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0]["nb_read_packets"], std::to_string(count.inside));
    const std::vector<uint8_t> first = test::FrameLuma(range.path(), 0);
    ASSERT_EQ(first.size(), 640u * 544u);
    EXPECT_EQ(first, test::FrameLuma(whole.path(), count.before));

    const uint64_t begin = (from - kExportWarmUpBytes) / kBlockSize * kBlockSize;
    EXPECT_EQ(progress.sizes, to - begin);
    EXPECT_TRUE(progress.within);
    EXPECT_LT(progress.first, progress.sizes / 50);
    EXPECT_GT(progress.last, progress.sizes - 64 * kBlockSize);
}

// A grid's page shows that page's channels, as the viewer pages them; the last page's spare
// cells stay black.
TEST(OfflineExport, GridPageShowsThatPagesChannels) {
    TempFile input("sixteen.zrf", FlatRecording(16, 3, 1268670208, 30));
    const struct { int cells, page; } cases[] = {{4, 2}, {9, 1}, {1, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cells) + " cells, page " + std::to_string(c.page));
        TempFile out("page.mkv");
        ExportRequest request = LosslessRequest(input.path(), out.path());
        request.gridCells = c.cells;
        request.gridPage = c.page;
        std::string reason;
        ASSERT_TRUE(ExportRecording(request, nullptr, nullptr, &reason)) << reason;
        const std::vector<uint8_t> luma = test::FrameLuma(out.path(), 2);
        ASSERT_EQ(luma.size(), 640u * 544u);
        const int side = c.cells == 9 ? 3 : c.cells == 4 ? 2 : 1;
        for (int i = 0; i < c.cells; ++i) {
            SCOPED_TRACE(i);
            const int channel = c.page * c.cells + i;
            const int x = (i % side) * 640 / side + 320 / side;
            const int y = (i / side) * 544 / side + 272 / side;
            EXPECT_NEAR(luma[size_t(y) * 640 + x], channel < 16 ? FlatLuma(30, channel) : 16, 2);
        }
    }
    TempFile out("nopage.mkv");
    ExportRequest request = LosslessRequest(input.path(), out.path());
    request.gridCells = 4;
    request.gridPage = 4;
    std::string reason;
    EXPECT_FALSE(ExportRecording(request, nullptr, nullptr, &reason));
    EXPECT_EQ(reason, "bad grid page 4");
    EXPECT_FALSE(out.Exists());
}

}  // namespace
}  // namespace quorvan
