// SPDX-License-Identifier: GPL-3.0-or-later
// Activity search on recordings made with the project's encoder: a still textured scene
// with sensor noise, and objects that move at known times and places.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "activity/activity_search.h"
#include "codec/video_encoder.h"
#include "frame/frame_model.h"
#include "media/block_format.h"
#include "media/record_writer.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

namespace quorvan {
namespace {

constexpr int64_t kStart = 1767261600;  // 2026-01-01 10:00:00
constexpr int kPerSecond = 5;
constexpr int kSeconds = 50;
constexpr int kSide = 48;

// A square that moves in a straight line from (x0, y0) to (x1, y1) during [from, to) s.
struct Mover {
    double from, to;
    int x0, y0, x1, y1;
};
// Seconds 10-15 at the top left, 30-34 at the bottom right; the rest is still.
const Mover kTopLeft{10, 15, 40, 40, 200, 40};
const Mover kBottomRight{30, 34, 560, 150, 400, 150};

struct ScenePlan {
    int videoFormat = ZK_ZKC;
    int fullEvery = 25;
    bool dual = false;  // layout 5: channel 2 on the left, channel 3 on the right
    int firstFrame = 0, endFrame = kSeconds * kPerSecond;
};

std::vector<uint8_t> ScenePicture(const std::vector<uint8_t>& still, int frame) {
    std::vector<uint8_t> picture = still;
    // Sensor noise: a little on every luma sample and a few bright specks, redrawn each
    // picture; the specks make the encoder code scattered single macroblocks.
    uint32_t state = 0x9E3779B9u * uint32_t(frame + 1);
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (size_t i = 0; i < size_t(640) * 224; ++i) {
        const int v = picture[i] + int((next() >> 16) % 3) - 1;
        picture[i] = uint8_t(std::clamp(v, 0, 255));
    }
    for (int k = 0; k < 2; ++k) {
        const size_t i = (next() >> 8) % (size_t(640) * 224);
        picture[i] = uint8_t(std::min(255, picture[i] + 60));
    }
    const double t = double(frame) / kPerSecond;
    for (const Mover& m : {kTopLeft, kBottomRight}) {
        if (t < m.from || t >= m.to) continue;
        const double f = (t - m.from) / (m.to - m.from);
        const int x = int(m.x0 + f * (m.x1 - m.x0)), y = int(m.y0 + f * (m.y1 - m.y0));
        for (int yy = y; yy < y + kSide; ++yy)
            for (int xx = x; xx < x + kSide; ++xx) picture[size_t(yy) * 640 + xx] = 235;
    }
    return picture;
}

// The scene as a recording (frames firstFrame to endFrame).
std::vector<uint8_t> SceneRecording(const ScenePlan& plan) {
    EncoderSettings settings;
    settings.videoFormat = plan.videoFormat;
    VideoEncoder encoder(settings);
    const std::vector<uint8_t> still = test::MakeTestPicture(640, 224, test::TestScene::Texture, 9);
    std::vector<uint8_t> bytes, unit;
    RecordWriter writer;
    writer.SetFormat(plan.videoFormat);
    int frame = plan.firstFrame;
    writer.SetClock([&] { return kStart + frame / kPerSecond; });
    writer.CreateInMemory(&bytes);
    for (; frame < plan.endFrame; ++frame) {
        const std::vector<uint8_t> picture = ScenePicture(still, frame);
        PictureHeaderFields fields;
        fields.full = (frame - plan.firstFrame) % plan.fullEvery == 0;
        if (plan.dual) {
            fields.dual = true;
            fields.channel = 2;
            fields.secondChannel = 3;
        }
        EXPECT_TRUE(encoder.Encode(picture.data(), 640, 224, fields, &unit));
        EXPECT_TRUE(writer.WriteVideo(unit.data(), unit.size()));
    }
    const uint8_t end[] = {0, 0, 1, kTypeVideoPredicted};
    EXPECT_TRUE(writer.WriteStream(end, sizeof end));
    EXPECT_TRUE(writer.Close());
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, off_t at = 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
    ::close(fd);
}

struct Expected {
    int channel;
    int start, end;  // seconds from kStart
    ActivityMeasure measure;
};

struct SceneCase {
    const char* name;
    ScenePlan plan;
    ActivityRegion region;
    int channel;
    std::vector<Expected> events;
};

void ExpectEvents(const std::vector<ActivityEvent>& found, const std::vector<Expected>& expected) {
    std::string listed;
    for (const ActivityEvent& e : found)
        listed += "channel " + std::to_string(e.channel) + ": " + std::to_string(e.start - kStart) +
                  "-" + std::to_string(e.end - kStart) + " peak " + std::to_string(e.activity) +
                  "\n";
    ASSERT_EQ(found.size(), expected.size()) << listed;
    for (size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE("event " + std::to_string(k));
        const ActivityEvent& e = found[k];
        EXPECT_EQ(e.channel, expected[k].channel);
        EXPECT_LE(std::abs(e.start - kStart - expected[k].start), 1);
        EXPECT_LE(std::abs(e.end - kStart - expected[k].end), 2);
        EXPECT_GE(e.peak, e.start);
        EXPECT_LE(e.peak, e.end);
        EXPECT_GT(e.position, 0u);
        EXPECT_GE(e.activity, 4);
        EXPECT_EQ(e.measure, expected[k].measure);
    }
}

TEST(ActivitySearch, FindsTheMovingObjectsAndNothingInTheStillScene) {
    using M = ActivityMeasure;
    const SceneCase cases[] = {
        {"changes", {}, {}, -1, {{0, 10, 15, M::Coded}, {0, 30, 34, M::Coded}}},
        {"region keeps the top left", {}, {0, 0, 320, 112}, -1, {{0, 10, 15, M::Coded}}},
        {"region keeps the bottom right", {}, {384, 128, 256, 96}, -1, {{0, 30, 34, M::Coded}}},
        {"region where nothing moves", {}, {0, 160, 200, 64}, -1, {}},
        {"full pictures only",
         {ZK_ZKC, 1},
         {},
         -1,
         {{0, 10, 15, M::Pixels}, {0, 30, 34, M::Pixels}}},
        {"dual picture halves",
         {5, 25, true},
         {},
         -1,
         {{2, 10, 15, M::Coded}, {3, 30, 34, M::Coded}}},
        {"one half of a dual picture", {5, 25, true}, {}, 3, {{3, 30, 34, M::Coded}}},
        {"another channel", {}, {}, 1, {}},
    };
    fixtures::TempFolder folder;
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "scene.zrf";
        ::unlink(path.c_str());
        WriteBytes(path, SceneRecording(c.plan));
        ActivityRequest request;
        request.input = path;
        request.videoFormat = c.plan.videoFormat;
        request.settings.region = c.region;
        request.settings.channel = c.channel;
        ActivityResult result;
        std::string reason;
        ASSERT_TRUE(SearchActivity(request, nullptr, &result, &reason)) << reason;
        EXPECT_EQ(result.failed, 0u);
        ExpectEvents(result.events, c.events);
    }
}

// A full disk that wrapped: seconds 25-49 from block 0 to the write point, never-written
// blocks, then seconds 0-24 at the disk's end; stored byte-swapped as a drive is. Read from
// the time seek's block round the end, each range finds its own events.
TEST(ActivitySearch, WrappedDiskIsReadInRecordedOrder) {
    using M = ActivityMeasure;
    ScenePlan older, newer;
    older.endFrame = 25 * kPerSecond;
    newer.firstFrame = 25 * kPerSecond;
    std::vector<uint8_t> oldBytes = SceneRecording(older), newBytes = SceneRecording(newer);
    ASSERT_EQ(oldBytes.size() % kBlockSize, 0u);
    ASSERT_EQ(newBytes.size() % kBlockSize, 0u);
    for (auto* bytes : {&oldBytes, &newBytes})
        for (size_t i = 0; i + 1 < bytes->size(); i += 2) std::swap((*bytes)[i], (*bytes)[i + 1]);
    fixtures::TempFolder folder;
    const std::string image = folder / "wrapped.img";
    const off_t unused = 64 * kBlockSize;
    WriteBytes(image, newBytes);
    WriteBytes(image, oldBytes, off_t(newBytes.size()) + unused);

    const struct {
        int from, to;  // seconds from kStart; -1: open
        std::vector<Expected> events;
    } cases[] = {
        {-1, -1, {{0, 10, 15, M::Coded}, {0, 30, 34, M::Coded}}},
        {20, -1, {{0, 30, 34, M::Coded}}},
        {-1, 20, {{0, 10, 15, M::Coded}}},
        {16, 29, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        ActivityRequest request;
        request.input = image;
        request.isDrive = true;
        request.fromSeconds = c.from < 0 ? -1 : kStart + c.from;
        request.toSeconds = c.to < 0 ? -1 : kStart + c.to;
        ActivityResult result;
        std::string reason;
        ASSERT_TRUE(SearchActivity(request, nullptr, &result, &reason)) << reason;
        ExpectEvents(result.events, c.events);
    }
}

// zrf activity as a user runs it: JSON lines with exactly the documented fields, plain
// lines, and strict times.
TEST(ZrfActivity, PrintsEventsAsJsonLinesAndRefusesBadArguments) {
    fixtures::TempFolder folder;
    const std::string path = folder / "scene.zrf";
    WriteBytes(path, SceneRecording({}));
    auto run = fixtures::RunProgram("zrf", {"activity", path, "--json", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1)
                  .find("{\"channel\":0,\"start\":\"2026-01-01 10:00:1"),
              0u)
        << run.out;
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = run.out.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(run.out.substr(at, next - at));
    ASSERT_EQ(lines.size(), 2u) << run.out;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        size_t at = 0;
        for (const char* key :
             {"\"channel\":", ",\"start\":\"", "\",\"end\":\"", "\",\"peak\":\"",
              "\",\"position\":", ",\"activity\":", ",\"measure\":\"coded\",\"input\":\""}) {
            const size_t found = line.find(key, at);
            ASSERT_NE(found, std::string::npos) << key;
            at = found + 1;
        }
    }

    run = fixtures::RunProgram("zrf", {"activity", path, "--region", "0,0,320,112", "--from",
                                       "2026-01-01 10:00:05", "--to", "2026-01-01 10:00:40"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("channel 0  2026-01-01 10:00:1"), 0u) << run.out;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;

    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--from", "2026-01-01 10:00"},
             {"--from", "2026-13-01 10:00:00"},
             {"--region", "0,0,0,10"},
             {"--region", "1,2,3"},
             {"--threshold", "0"},
             {"--min-gap", "-1"},
             {"--channel", "16"},
             {"--channel", "1", "--all"},
             {"--from", "2026-01-01 10:00:10", "--to", "2026-01-01 10:00:05"}}) {
        std::vector<std::string> args = {"activity", path};
        args.insert(args.end(), bad.begin(), bad.end());
        run = fixtures::RunProgram("zrf", args);
        EXPECT_EQ(run.exitCode, 2) << bad[0] << " " << bad[1] << ": " << run.err;
        EXPECT_EQ(run.out, "");
    }
    run = fixtures::RunProgram("zrf", {"activity", folder / "missing.zrf"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Open Error"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quorvan
