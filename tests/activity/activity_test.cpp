// SPDX-License-Identifier: GPL-3.0-or-later
// Activity search on recordings made with the project's encoder: a still textured scene
// with sensor noise, and objects that move at known times and places.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "activity/activity_search.h"
#include "codec/video_encoder.h"
#include "frame/frame_model.h"
#include "frame/frame_time.h"
#include "media/block_format.h"
#include "media/record_reader.h"
#include "media/record_writer.h"
#include "support/run_command.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

namespace quorvan {
namespace {

// Builds synthetic recordings with two moving squares and checks that the activity search finds
// them, both through SearchActivity and through the zrf program. ScenePicture draws one picture,
// SceneRecording encodes a run of them, and WriteBytes puts the bytes into a file or disk image. A
// result is then held against the planned times by ExpectEvents, or, as text from Listed, against
// a run with other threads and stretch sizes. What a picture shows depends on its frame number
// alone, so recordings that split the scene show the same pictures as a whole one.
constexpr int64_t kStart = 1767261600;  // 2026-01-01 10:00:00
// Five pictures a second for 50 seconds make 250 frames, numbered 0 to 249.
constexpr int kPerSecond = 5;
constexpr int kSeconds = 50;
constexpr int kSide = 48;

// A square that moves in a straight line from (x0, y0) to (x1, y1) during [from, to) s.
struct Mover {
    double from, to;
    // Positions of the square's top-left corner. ScenePicture draws without a bounds check, so the
    // corner must stay within 0 to 592 across and 0 to 176 down for a 48-pixel square in 640 x
    // 224.
    int x0, y0, x1, y1;
};
// Seconds 10-15 at the top left, 30-34 at the bottom right; the rest is still.
const Mover kTopLeft{10, 15, 40, 40, 200, 40};
const Mover kBottomRight{30, 34, 560, 150, 400, 150};

// The tests fill this by position, so the order of the fields matters: {5, 25, true} is format 5,
// a full picture every 25 frames, and dual.
struct ScenePlan {
    int videoFormat = ZK_ZKC;
    // 25 frames are five seconds; 1 makes all pictures full, and the events are then expected with
    // the Pixels measure instead of Coded.
    int fullEvery = 25;
    bool dual = false;  // layout 5: channel 2 on the left, channel 3 on the right
    // endFrame is exclusive: the default runs over frames 0 to 249.
    int firstFrame = 0, endFrame = kSeconds * kPerSecond;
};

// Starts from a copy of the still scene, adds noise to it and draws the squares last, so that no
// noise falls on them. The noise is seeded from the frame number, which makes the same frame come
// out the same in each recording.
std::vector<uint8_t> ScenePicture(const std::vector<uint8_t>& still, int frame) {
    std::vector<uint8_t> picture = still;
    // Sensor noise: a little on every luma sample and a few bright specks, redrawn each
    // picture; the specks make the encoder code scattered single macroblocks.
    uint32_t state = 0x9E3779B9u * uint32_t(frame + 1);
    // A linear congruential generator that wraps at 32 bits; the callers shift its low bits away,
    // since these repeat with short periods.
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    // Only the first 640 x 224 bytes, the luma samples, are changed; the rest of the picture stays
    // as in the still scene.
    for (size_t i = 0; i < size_t(640) * 224; ++i) {
        // The remainder 0, 1 or 2 less one gives a change of -1, 0 or 1; the clamp keeps black and
        // white from wrapping round.
        const int v = picture[i] + int((next() >> 16) % 3) - 1;
        picture[i] = uint8_t(std::clamp(v, 0, 255));
    }
    for (int k = 0; k < 2; ++k) {
        const size_t i = (next() >> 8) % (size_t(640) * 224);
        picture[i] = uint8_t(std::min(255, picture[i] + 60));
    }
    const double t = double(frame) / kPerSecond;
    for (const Mover& m : {kTopLeft, kBottomRight}) {
        // The interval is half open: the top left square is drawn in frames 50 to 74 and the
        // bottom right one in frames 150 to 169.
        if (t < m.from || t >= m.to) continue;
        // The position is interpolated over the interval. Frame 160 is t = 32, so the bottom right
        // square has f = (32 - 30) / 4 = 0.5 and x = 560 - 80 = 480.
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
    // One encoder takes all the frames in order, so that predicted pictures follow on from the
    // ones before them.
    VideoEncoder encoder(settings);
    const std::vector<uint8_t> still = test::MakeTestPicture(640, 224, test::TestScene::Texture, 9);
    std::vector<uint8_t> bytes, unit;
    RecordWriter writer;
    writer.SetFormat(plan.videoFormat);
    int frame = plan.firstFrame;
    // The clock reads the loop's frame by reference, so it moves on as frames are written. The
    // division is whole: frames 125 to 129 all get second 25, also in a recording that begins at
    // frame 125.
    writer.SetClock([&] { return kStart + frame / kPerSecond; });
    writer.CreateInMemory(&bytes);
    for (; frame < plan.endFrame; ++frame) {
        const std::vector<uint8_t> picture = ScenePicture(still, frame);
        PictureHeaderFields fields;
        // Counted from firstFrame, so that each recording opens with a full picture wherever in
        // the scene it starts.
        fields.full = (frame - plan.firstFrame) % plan.fullEvery == 0;
        if (plan.dual) {
            fields.dual = true;
            fields.channel = 2;
            fields.secondChannel = 3;
        }
        EXPECT_TRUE(encoder.Encode(picture.data(), 640, 224, fields, &unit));
        EXPECT_TRUE(writer.WriteVideo(unit.data(), unit.size()));
    }
    // The recording ends with the four bytes of a start code that has no picture data behind it.
    const uint8_t end[] = {0, 0, 1, kTypeVideoPredicted};
    // Old style takes units only (and whole blocks).
    EXPECT_TRUE(UsesOldStyleBlocks(plan.videoFormat) ? writer.WriteVideo(end, sizeof end)
                                                     : writer.WriteStream(end, sizeof end));
    EXPECT_TRUE(writer.Close());
    return bytes;
}

// Writes at the given offset and leaves other content of the file alone, since it does not
// truncate. An offset past the end leaves a hole that reads as zeros, which is how the disk images
// get their never-written blocks. A failed assertion here ends only this helper, not the calling
// test.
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

// An empty region stands for the whole picture and channel -1 for all channels; the expected
// events are listed in the order the search must return them.
struct SceneCase {
    const char* name;
    ScenePlan plan;
    ActivityRegion region;
    int channel;
    std::vector<Expected> events;
};

// Compares the events one by one in order, with some slack in the times. All the found events are
// listed first, so that a wrong count shows what was found.
void ExpectEvents(const std::vector<ActivityEvent>& found, const std::vector<Expected>& expected) {
    std::string listed;
    for (const ActivityEvent& e : found)
        listed += "channel " + std::to_string(e.channel) + ": " + std::to_string(e.start - kStart) +
                  "-" + std::to_string(e.end - kStart) + " peak " + std::to_string(e.activity) +
                  "\n";
    // Must stop here on a different count, because the loop indexes expected by the position in
    // found.
    ASSERT_EQ(found.size(), expected.size()) << listed;
    for (size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE("event " + std::to_string(k));
        const ActivityEvent& e = found[k];
        EXPECT_EQ(e.channel, expected[k].channel);
        // An event planned for 10 to 15 may start at 9 to 11 and end at 13 to 17. The end needs
        // more slack: the last picture with the square is frame 74, whose time is second 14.
        EXPECT_LE(std::abs(e.start - kStart - expected[k].start), 1);
        EXPECT_LE(std::abs(e.end - kStart - expected[k].end), 2);
        EXPECT_GE(e.peak, e.start);
        EXPECT_LE(e.peak, e.end);
        // The planned events begin at least five seconds into their recording, so none can lie at
        // the very first byte.
        EXPECT_GT(e.position, 0u);
        EXPECT_GE(e.activity, 4);
        EXPECT_EQ(e.measure, expected[k].measure);
    }
}

// Byte-swapped as a DVR stores its blocks.
std::vector<uint8_t> Swapped(std::vector<uint8_t> bytes) {
    // Swapping twice gives the original bytes back. With an odd size the last byte has no partner
    // and stays in place.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// Puts the counts, events and map of a result into one text. Two runs are compared by this text,
// so a difference in any listed value or in the order fails, and the failure prints both.
std::string Listed(const ActivityResult& r) {
    std::string text =
        std::to_string(r.pictures) + " pictures, " + std::to_string(r.failed) + " failed\n";
    for (const ActivityEvent& e : r.events)
        text += "channel " + std::to_string(e.channel) + " " + std::to_string(e.start - kStart) +
                "-" + std::to_string(e.end - kStart) + " peak " + std::to_string(e.peak - kStart) +
                " at " + std::to_string(e.position) + " activity " + std::to_string(e.activity) +
                " " + ActivityMeasureName(e.measure) + "\n";
    for (const ActivityMapEntry& m : r.map)
        text += "map " + std::to_string(m.channel) + " " + std::to_string(m.start - kStart) + " " +
                std::to_string(m.activity) + "\n";
    return text;
}

// For tests that need only the result. A failed search is reported with its reason, but the test
// goes on with whatever the result then holds.
ActivityResult Search(const ActivityRequest& request) {
    ActivityResult result;
    std::string reason;
    EXPECT_TRUE(SearchActivity(request, nullptr, &result, &reason)) << reason;
    return result;
}

// Each case records its own scene and searches it with one region and channel. The cases cover
// both measures, the two halves of a dual picture, and a region and a channel in which nothing may
// be found.
TEST(ActivitySearch, FindsTheMovingObjectsAndNothingInTheStillScene) {
    using M = ActivityMeasure;
    // Regions are x, y, width and height. The top left square sweeps x 40 to 248 and y 40 to 88,
    // inside 0,0,320,112; the bottom right one sweeps x 400 to 608 and y 150 to 198, inside
    // 384,128,256,96. In the dual cases the first stays left of x = 320 and so belongs to channel
    // 2, the second to channel 3.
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
        // The cases share one path, and WriteBytes does not truncate. Without the unlink a shorter
        // recording would keep the tail of the longer one before it.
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
    // The scene is cut at frame 125, second 25, between the two events, so each part holds exactly
    // one of them.
    older.endFrame = 25 * kPerSecond;
    newer.firstFrame = 25 * kPerSecond;
    const std::vector<uint8_t> oldBytes = Swapped(SceneRecording(older)),
                               newBytes = Swapped(SceneRecording(newer));
    // Both parts must be whole blocks, or the older one would not start at a block boundary of the
    // image.
    ASSERT_EQ(oldBytes.size() % kBlockSize, 0u);
    ASSERT_EQ(newBytes.size() % kBlockSize, 0u);
    fixtures::TempFolder folder;
    const std::string image = folder / "wrapped.img";
    const off_t unused = 64 * kBlockSize;
    WriteBytes(image, newBytes);
    // Writing 64 blocks past the end of the newer part leaves the gap as a hole of zeros.
    WriteBytes(image, oldBytes, off_t(newBytes.size()) + unused);

    // With 20 to open, reading begins in the older part at the disk's end and must go round to
    // block 0 to find the event at 30. The range 16 to 29 spans the cut but lies between the
    // events.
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
        // An open bound is passed on as -1, not as an offset from kStart.
        request.fromSeconds = c.from < 0 ? -1 : kStart + c.from;
        request.toSeconds = c.to < 0 ? -1 : kStart + c.to;
        const ActivityResult result = Search(request);
        ExpectEvents(result.events, c.events);
        // Workers over small stretches, one of them round the disk's end, find the same.
        request.threads = 3;
        // Only the threads and the stretch size differ from the run above, so any difference in
        // the text comes from dividing the work.
        request.stretchBytes = 5 * kBlockSize;
        EXPECT_EQ(Listed(Search(request)), Listed(result));
    }
}

// Disks that did not wrap, read from block 0: one written from its start with the rest never
// written, and one whose recording has a stretch of never-written blocks in the middle.
TEST(ActivitySearch, DiskUnusedStretchesAreCrossed) {
    using M = ActivityMeasure;
    ScenePlan before, after;
    before.endFrame = 25 * kPerSecond;
    after.firstFrame = 25 * kPerSecond;
    // The empty braces are a default ScenePlan: the whole scene of 250 frames.
    const std::vector<uint8_t> whole = Swapped(SceneRecording({})),
                               first = Swapped(SceneRecording(before)),
                               second = Swapped(SceneRecording(after));
    fixtures::TempFolder folder;
    // The gap is more than 18 of the 16-block stretches used below, so some stretches hold nothing
    // but unused blocks.
    const off_t unused = 300 * kBlockSize;
    const std::string rest = folder / "rest.img", middle = folder / "middle.img";
    WriteBytes(rest, whole);
    // Growing a file with truncate adds bytes that read as zeros, here behind the recording.
    ASSERT_EQ(::truncate(rest.c_str(), off_t(whole.size()) + unused), 0);
    WriteBytes(middle, first);
    WriteBytes(middle, second, off_t(first.size()) + unused);
    for (const std::string& image : {rest, middle}) {
        SCOPED_TRACE(image);
        ActivityRequest request;
        request.input = image;
        request.isDrive = true;
        const ActivityResult result = Search(request);
        ExpectEvents(result.events, {{0, 10, 15, M::Coded}, {0, 30, 34, M::Coded}});
        request.threads = 4;
        request.stretchBytes = 16 * kBlockSize;
        EXPECT_EQ(Listed(Search(request)), Listed(result));
        // Seconds 20 to 40 leave out the event at 10. In the middle image the range starts before
        // the gap and ends behind it, since the recording is cut at second 25.
        request.fromSeconds = kStart + 20;
        request.toSeconds = kStart + 40;
        // Back to one thread, to have a plain result for this range before the workers are
        // compared with it.
        request.threads = 1;
        const ActivityResult range = Search(request);
        ExpectEvents(range.events, {{0, 30, 34, M::Coded}});
        request.threads = 4;
        EXPECT_EQ(Listed(Search(request)), Listed(range));
    }
}

// Byte range of the blocks holding a channel's pictures timed in [from, to].
std::pair<uint64_t, uint64_t> PictureBytes(const std::string& path, int videoFormat, int channel,
                                           int64_t from, int64_t to) {
    CRecordReader reader;
    reader.SetFormat(videoFormat);
    EXPECT_TRUE(reader.Open(path, false));
    auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    // Start values for a minimum and a maximum. If no picture matches, low stays above high and
    // the caller's check that the range spans a boundary fails.
    uint64_t low = UINT64_MAX, high = 0;
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t n = reader.ReadNext(unit.get());
        if (!n) {
            // ReadNext returns 0 both at the end and when it merely passed over something. Only a
            // position that did not move on means the end; otherwise reading continues.
            if (reader.Position() <= before) break;
            continue;
        }
        FrameTime time{};
        if (reader.Audio() || !reader.CurrentTime(&time)) continue;
        const int64_t seconds = FrameSeconds(time);
        // A negative channel takes the pictures of all channels.
        if (seconds < from || seconds > to || (reader.Channel() != channel && channel >= 0))
            continue;
        // The position before the read bounds the range from below and the one after it from
        // above.
        low = std::min(low, before);
        high = std::max(high, reader.Position());
    }
    return {low, high};
}

// Workers that start at block boundaries and pick each channel up at its first picture:
// with any stretch size and count, exactly the events, map and counts of one thread, events
// and full-picture comparisons that span a stretch boundary joined.
TEST(ActivityWorkers, FindWhatOneThreadFinds) {
    // The damaged cases check that workers also agree on pictures that fail to decode, and the
    // dual case that two channels are each picked up correctly.
    const struct {
        const char* name;
        ScenePlan plan;
        int channel;   // of the pictures checked to span a boundary
        bool damaged;  // some pictures' bytes overwritten, so that they fail to decode
    } cases[] = {
        {"changes", {}, 0, false},
        {"full pictures only", {ZK_ZKC, 1}, 0, false},
        {"full pictures only, some damaged", {ZK_ZKC, 1}, 0, true},
        {"full pictures every third, some damaged", {ZK_ZKC, 3}, 0, true},
        {"dual picture halves", {5, 25, true}, 2, false},
        {"old-style blocks", {ZK_ZK4, 25}, 0, false},
    };
    fixtures::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / "scene.zrf";
        ::unlink(path.c_str());
        // Damage covers 200 bytes at offset 1000 of blocks 8, 31, 54 and so on. The loop's
        // condition includes c.damaged, so other recordings stay as written.
        std::vector<uint8_t> bytes = SceneRecording(c.plan);
        // Ones bits inside a block's payload make no start code and no valid picture.
        for (size_t at = 8 * kBlockSize + 1000; c.damaged && at < bytes.size();
             at += 23 * kBlockSize)
            std::fill_n(bytes.begin() + at, 200, 0xFF);
        WriteBytes(path, bytes);
        ActivityRequest request;
        request.input = path;
        request.videoFormat = c.plan.videoFormat;
        // Asks for a map in five-second intervals, so that joining the map across stretches is
        // compared as well as the events.
        request.settings.mapSeconds = 5;
        // The reference, taken before threads and stretchBytes are set in the loops below.
        const ActivityResult one = Search(request);
        // Full pictures are decoded only where compared, so only those fail.
        if (!c.damaged) {
            EXPECT_EQ(one.failed, 0u);
        } else if (c.plan.fullEvery == 1) {
            // The damaged case with a full picture every third frame has no check of its own on
            // the count, but the workers must still reach the same count, as Listed includes it.
            EXPECT_GT(one.failed, 0u);
        }
        // Two empty results would compare equal too, so the reference must have both events and a
        // map.
        ASSERT_FALSE(one.events.empty());
        ASSERT_FALSE(one.map.empty());
        // Eight runs per case: stretches from a single block, which put a boundary at every block,
        // up to 64 blocks, each with two and with five threads.
        for (const uint64_t blocks : {1, 3, 17, 64}) {
            for (const int threads : {2, 5}) {
                SCOPED_TRACE(std::to_string(blocks) + " blocks, " + std::to_string(threads) +
                             " threads");
                request.threads = threads;
                request.stretchBytes = blocks * kBlockSize;
                EXPECT_EQ(Listed(Search(request)), Listed(one));
            }
        }
        // The first event's pictures lie in more than one stretch of 3 blocks.
        const auto [low, high] = PictureBytes(path, c.plan.videoFormat, c.channel,
                                              one.events[0].start, one.events[0].end);
        // Whole division gives the number of a stretch: block 4 is in stretch 1 and block 10 in
        // stretch 3. Without this check the runs above could pass with no event crossing a
        // boundary.
        EXPECT_LT(low / (3 * kBlockSize), high / (3 * kBlockSize));
    }
}

// With a region only its macroblock rows (and the rows beside them) are walked: the map's
// per-second peaks equal the region counts of the whole pictures' coded maps.
TEST(ActivitySearch, RegionWalkCountsAsTheWholePicture) {
    fixtures::TempFolder folder;
    const std::string path = folder / "scene.zrf";
    WriteBytes(path, SceneRecording({}));
    for (const ActivityRegion region :
         {ActivityRegion{0, 0, 320, 48}, ActivityRegion{16, 40, 300, 20},
          ActivityRegion{400, 140, 240, 84}}) {
        SCOPED_TRACE(std::to_string(region.x) + "," + std::to_string(region.y));
        ActivityRequest request;
        request.input = path;
        request.settings.region = region;
        request.settings.mapSeconds = 1;
        const ActivityResult found = Search(request);

        // Worked out without the search: each predicted picture is mapped whole and only then
        // counted over the region. The map is ordered by time, so its entries can be listed side
        // by side with the search's.
        std::map<int64_t, int> expected;
        CRecordReader reader;
        reader.SetFormat(ZK_ZKC);
        ASSERT_TRUE(reader.Open(path, false));
        VideoDecoder decoder;
        decoder.Reset(ZK_ZKC);
        auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
        for (;;) {
            const uint64_t before = reader.Position();
            const uint32_t n = reader.ReadNext(unit.get());
            if (!n) {
                if (reader.Position() <= before) break;
                continue;
            }
            FrameTime time{};
            CodedMap map;
            // Audio, units without a time and full pictures are passed over; only the remaining
            // pictures have their coded macroblocks counted.
            if (reader.Audio() || !reader.CurrentTime(&time) ||
                !decoder.ParseHeader(unit.get(), n) || decoder.FullPicture())
                continue;
            ASSERT_TRUE(decoder.MapCoded(unit.get(), n, &map));
            // The first picture of a second creates its entry at 0 and later ones find it again,
            // so a second without activity is still listed with 0.
            int& peak = expected.try_emplace(FrameSeconds(time), 0).first->second;
            peak = std::max(peak, RegionActivity(map, region));
        }
        std::string want, got;
        for (const auto& [seconds, activity] : expected)
            want += std::to_string(seconds - kStart) + ":" + std::to_string(activity) + " ";
        for (const ActivityMapEntry& e : found.map)
            got += std::to_string(e.start - kStart) + ":" + std::to_string(e.activity) + " ";
        // Compared as text, so that a second present on one side only fails as well as a different
        // peak.
        EXPECT_EQ(got, want);
        int most = 0;
        // Without this, two lists of zeros would pass.
        for (const auto& [seconds, activity] : expected) most = std::max(most, activity);
        EXPECT_GE(most, 4);  // something moved in the region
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
    // Looks at the first line only and leaves the last digit of the second open, so a start at 10
    // to 19 passes.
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
        // Each key is searched for from behind the start of the one before it, so the fields must
        // come in this order.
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
    // The first line break is the last character, so there is exactly one line. For empty output
    // both sides would be npos, but the check before has already ruled that out.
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
             {"--map", "0"},
             {"--map", "1.5"},
             {"--threads", "-1"},
             {"--from", "2026-01-01 10:00:10", "--to", "2026-01-01 10:00:05"}}) {
        // Each entry is added to an otherwise valid command, so the refusal can come only from
        // these arguments. Options that conflict, such as a channel with --all, are given together
        // in one entry.
        std::vector<std::string> args = {"activity", path};
        args.insert(args.end(), bad.begin(), bad.end());
        run = fixtures::RunProgram("zrf", args);
        // Bad arguments end with 2 and print nothing to standard output, while an input that
        // cannot be opened ends with 1, as checked below the loop. The message reads bad[1], so
        // each entry needs at least two strings.
        EXPECT_EQ(run.exitCode, 2) << bad[0] << " " << bad[1] << ": " << run.err;
        EXPECT_EQ(run.out, "");
    }
    run = fixtures::RunProgram("zrf", {"activity", folder / "missing.zrf"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Open Error"), std::string::npos) << run.err;
}

// A stop asked for ends the search with its workers, and leaves no result.
TEST(ActivityWorkers, StopEndsThem) {
    // Asks for a stop from the first call on, and counts the calls so that the test can tell that
    // the search really asked.
    struct Stopper final : ActivityObserver {
        void Progress(uint64_t, uint64_t, uint64_t) override {}
        bool Stop() override { return ++asked > 0; }
        int asked = 0;
    } stopper;
    fixtures::TempFolder folder;
    const std::string path = folder / "scene.zrf";
    WriteBytes(path, SceneRecording({}));
    ActivityRequest request;
    request.input = path;
    request.threads = 4;
    // Small stretches spread the recording over many pieces of work, so that the stop has to end
    // several workers.
    request.stretchBytes = 4 * kBlockSize;
    ActivityResult result;
    result.pictures = 1;
    std::string reason;
    EXPECT_FALSE(SearchActivity(request, &stopper, &result, &reason));
    EXPECT_EQ(reason, "interrupted");
    EXPECT_GT(stopper.asked, 0);
    EXPECT_TRUE(result.events.empty());
}

// Splits at line breaks and drops any text behind the last one: "a\nb\nc" gives a and b. An
// unfinished last line therefore shows up as a wrong count.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(text.substr(at, next - at));
    return lines;
}

// --map: one line per channel and interval with the interval's peak, which is the peak of
// the event inside it; nothing reaches the threshold in the still intervals.
TEST(ZrfActivity, MapPrintsThePeakOfEachInterval) {
    // The event peaks are taken from a plain run first and then looked for in the map, so no fixed
    // activity numbers are needed.
    fixtures::TempFolder folder;
    const std::string path = folder / "scene.zrf";
    WriteBytes(path, SceneRecording({}));
    auto events = fixtures::RunProgram("zrf", {"activity", path, "--json", "--quiet"});
    ASSERT_EQ(events.exitCode, 0) << events.err;
    const std::vector<std::string> eventLines = Lines(events.out);
    // Both lines are indexed below, so the test must stop here if one is missing.
    ASSERT_EQ(eventLines.size(), 2u);
    const auto peakOf = [](const std::string& line) {
        const size_t at = line.find("\"activity\":");
        // The key with its quotes and colon is 11 characters long; atoi then reads the digits up
        // to the comma.
        return std::atoi(line.c_str() + at + 11);
    };
    const int peaks[2] = {peakOf(eventLines[0]), peakOf(eventLines[1])};

    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        auto run = fixtures::RunProgram(
            "zrf", {"activity", path, "--map", "10", "--json", "--quiet", "--threads", threads});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> lines = Lines(run.out);
        // 50 seconds in intervals of ten make five lines, including those in which nothing moved.
        ASSERT_EQ(lines.size(), 5u) << run.out;
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(lines[k]);
            const std::string head =
                "{\"channel\":0,\"start\":\"2026-01-01 10:00:" + std::to_string(k) +
                "0\",\"activity\":";
            ASSERT_EQ(lines[k].find(head), 0u);
            const int activity = std::atoi(lines[k].c_str() + head.size());
            // The events at 10 to 15 and 30 to 34 fall into intervals 1 and 3, and halving the
            // index gives their peaks, 0 and 1.
            if (k == 1 || k == 3)
                EXPECT_EQ(activity, peaks[k / 2]);
            else
                EXPECT_LT(activity, 4);
            EXPECT_NE(lines[k].find(",\"input\":\"" + path + "\"}"), std::string::npos);
        }
    }
    // Intervals of 25 seconds hold one event each, so the two lines must show the same peaks as
    // the events, here in plain text.
    auto text = fixtures::RunProgram("zrf", {"activity", path, "--map", "25", "--quiet"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.find("channel 0  2026-01-01 10:00:00  activity " + std::to_string(peaks[0]) +
                            "\nchannel 0  2026-01-01 10:00:25  activity " +
                            std::to_string(peaks[1]) + "\n"),
              0u)
        << text.out;
}

// Several inputs: each input's lines in the order given, named in text and JSON, the same
// with workers; one that cannot be read fails alone.
TEST(ZrfActivity, SeveralInputsAreNamedAndKeepTheirOrder) {
    fixtures::TempFolder folder;
    const std::string single = folder / "single.zrf", dual = folder / "dual.zrf",
                      missing = folder / "missing.zrf";
    WriteBytes(single, SceneRecording({}));
    WriteBytes(dual, SceneRecording({5, 25, true}));
    // Only the channel option keeps the first recording silent: its events are on channel 0, while
    // the dual one has channels 2 and 3.
    auto json = fixtures::RunProgram(
        "zrf", {"activity", single, "--format", "5", dual, "--json", "--quiet", "--channel", "3"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // Channel 3 is only the dual recording's right half: its one event.
    ASSERT_EQ(Lines(json.out).size(), 1u) << json.out;
    EXPECT_NE(json.out.find(",\"input\":\"" + dual + "\"}"), std::string::npos) << json.out;

    // The missing file stands between two readable ones, which shows that the search goes on after
    // a failure. The same recording twice gives two events each time, four lines in all.
    auto one = fixtures::RunProgram("zrf", {"activity", single, missing, single, "--quiet"});
    // One failed input is enough for exit code 1, although the other two printed their events.
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_NE(one.err.find(missing + ": Open Error"), std::string::npos) << one.err;
    const std::vector<std::string> lines = Lines(one.out);
    ASSERT_EQ(lines.size(), 4u) << one.out;
    for (const std::string& line : lines) EXPECT_EQ(line.find(single + ": channel 0  "), 0u);
    auto shared = fixtures::RunProgram(
        "zrf", {"activity", single, missing, single, "--quiet", "--threads", "3"});
    EXPECT_EQ(shared.exitCode, 1);
    // The whole output must match the run without --threads, so workers may not mix or reorder the
    // lines of different inputs.
    EXPECT_EQ(shared.out, one.out);
}

}  // namespace
}  // namespace quorvan
