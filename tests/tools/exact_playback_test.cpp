// SPDX-License-Identifier: GPL-3.0-or-later
// What the player shows after a seek, backwards, stepping back and at the fast speeds,
// against a sequential decode of the same recording: quorvan-play --framecrc lists every
// picture it presents with its unit's position, zrf decode --framecrc every picture decoded
// from the start. A picture built on another moment's buffer would differ from the one
// decoded at its position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "frame/frame_model.h"
#include "media/record_reader.h"
#include "support/playback_recordings.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using fixtures::Lines;
using fixtures::RunProgram;

struct Picture {
    int channel = 0;
    std::string crc;
    uint64_t position = 0;
};

// The lines of a --framecrc listing: index, channel, width, height, CRC, position.
std::vector<Picture> ParseCrcs(const std::string& text) {
    std::vector<Picture> out;
    for (const std::string& line : Lines(text)) {
        unsigned long long index = 0, position = 0;
        int channel = 0;
        unsigned w = 0, h = 0, crc = 0;
        if (std::sscanf(line.c_str(), "%llu, %d, %u, %u, 0x%x, %llu", &index, &channel, &w, &h,
                        &crc, &position) == 6) {
            char text[16];
            std::snprintf(text, sizeof text, "%08x", crc);
            out.push_back({channel, text, position});
        }
    }
    return out;
}

// A sequential decode from the start: the CRC at each (position, channel), and the order.
struct Reference {
    std::map<std::pair<uint64_t, int>, std::string> crc;
    std::map<std::pair<uint64_t, int>, size_t> index;
    std::vector<Picture> pictures;
};

Reference Decode(const std::string& path) {
    Reference r;
    const auto result = RunProgram("zrf", {"decode", path, "--framecrc"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    r.pictures = ParseCrcs(result.out);
    for (size_t i = 0; i < r.pictures.size(); ++i) {
        const Picture& p = r.pictures[i];
        r.crc[{p.position, p.channel}] = p.crc;
        r.index[{p.position, p.channel}] = i;
    }
    return r;
}

// The time of the block of the unit that ends at or after `position`, as zrf units lists it.
std::string TimeAt(const std::string& path, uint64_t position) {
    const auto result = RunProgram("zrf", {"units", path, "--json"});
    for (const std::string& line : Lines(result.out)) {
        unsigned long long at = 0;
        if (std::sscanf(line.c_str(), "{\"position\":%llu", &at) != 1 || at < position) continue;
        const size_t t = line.find("\"time\":\"");
        if (t != std::string::npos) return line.substr(t + 8, 19);
    }
    return {};
}

std::vector<Picture> Play(const std::string& path, const std::vector<std::string>& options) {
    std::vector<std::string> args{path, "--framecrc"};
    args.insert(args.end(), options.begin(), options.end());
    const auto result = RunProgram("quorvan-play", args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return ParseCrcs(result.out);
}

void ExpectExact(const Reference& ref, const std::vector<Picture>& shown) {
    for (size_t i = 0; i < shown.size(); ++i) {
        const auto it = ref.crc.find({shown[i].position, shown[i].channel});
        ASSERT_NE(it, ref.crc.end())
            << "picture " << i << " at " << shown[i].position << " is no unit's picture";
        EXPECT_EQ(shown[i].crc, it->second)
            << "picture " << i << " of channel " << shown[i].channel << " at " << shown[i].position
            << " is not the picture recorded there";
    }
}

// From picture `from` on, each picture shown is the next (or, backwards, the previous) one
// of the sequential decode: none is skipped, none comes twice.
void ExpectConsecutive(const Reference& ref, const std::vector<Picture>& shown, size_t from,
                       int step) {
    for (size_t i = from + 1; i < shown.size(); ++i) {
        const size_t a = ref.index.at({shown[i - 1].position, shown[i - 1].channel});
        const size_t b = ref.index.at({shown[i].position, shown[i].channel});
        ASSERT_EQ(static_cast<long>(b) - static_cast<long>(a), step) << "picture " << i;
    }
}

struct Recording {
    const char* name;
    std::string path;
    int cells;
};

class ExactPlayback : public ::testing::TestWithParam<int> {
  protected:
    static void SetUpTestSuite() {
        s_sixteen = new fixtures::TempFile("sixteen-cameras.zrf");
        std::string reason;
        ASSERT_TRUE(fixtures::WriteCameraRecording(s_sixteen->path(), {}, &reason)) << reason;
    }
    static void TearDownTestSuite() {
        delete s_sixteen;
        s_sixteen = nullptr;
    }
    Recording Current() const {
        if (GetParam() == 0) return {"demo", std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf", 4};
        return {"sixteen cameras", s_sixteen->path(), 16};
    }
    static fixtures::TempFile* s_sixteen;
};
fixtures::TempFile* ExactPlayback::s_sixteen = nullptr;

TEST_P(ExactPlayback, EveryPictureShownIsThePictureDecodedAtItsPosition) {
    const Recording rec = Current();
    SCOPED_TRACE(rec.name);
    const Reference ref = Decode(rec.path);
    ASSERT_GT(ref.pictures.size(), 300u);
    const std::string cells = std::to_string(rec.cells);
    // The middle of the recording, well past its first full pictures.
    const std::string middle = TimeAt(rec.path, ref.pictures[ref.pictures.size() / 2].position);
    ASSERT_FALSE(middle.empty());
    struct Run {
        const char* what;
        std::vector<std::string> options;
        int order;  // 1 forwards, -1 backwards, 0 not checked
    };
    const Run runs[] = {
        {"forward from a seek", {"--seek", middle, "--speed", "4", "--seconds", "1.5"}, 1},
        {"backward from the end", {"--backward", "--speed", "4", "--seconds", "1.5"}, -1},
        {"backward from a seek",
         {"--backward", "--seek", middle, "--speed", "4", "--seconds", "1.5"},
         -1},
        {"30 steps back from a seek", {"--seek", middle, "--step-back", "30"}, -1},
        {"32x forwards", {"--speed", "32", "--seconds", "1", "--repeat"}, 0},
        {"32x backwards", {"--backward", "--speed", "32", "--seconds", "1"}, 0},
        // One cell: the other cameras are read but not decoded back for; what of them is
        // shown (once they reach a full picture) is exact too.
        {"single view forward from a seek",
         {"--seek", middle, "--speed", "4", "--seconds", "1", "--cells", "1"},
         0},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        std::vector<std::string> options = run.options;
        if (std::find(options.begin(), options.end(), "--cells") == options.end())
            options.insert(options.end(), {"--cells", cells});
        const std::vector<Picture> shown = Play(rec.path, options);
        ASSERT_GT(shown.size(), 20u);
        ExpectExact(ref, shown);
        // A seek first redraws every cell: the latest picture of each channel up to the
        // target, oldest first. What follows goes on picture by picture.
        const bool seeks = run.options[0] == std::string("--seek") ||
                           run.options[1] == std::string("--seek") ||
                           run.options[0] == std::string("--backward");
        const size_t redrawn = seeks ? static_cast<size_t>(rec.cells) - 1 : 0;
        if (run.order != 0) ExpectConsecutive(ref, shown, redrawn, run.order);
        if (std::string(run.what).rfind("30 steps", 0) == 0)
            EXPECT_EQ(shown.size(), static_cast<size_t>(rec.cells) + 30);
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, ExactPlayback, ::testing::Values(0, 1));

// A camera whose full pictures lie farther apart than the player reads back: after a seek
// between them nothing of it is shown (its cell keeps its last good picture) until its
// next full picture, which is shown exactly, as is everything after it.
TEST(ExactPlaybackBound, ACameraWithoutAFullPictureWithinTheBoundWaitsForItsNext) {
    fixtures::TempFile file("sparse-full.zrf");
    fixtures::SparseFullRecording sparse;
    std::string reason;
    ASSERT_TRUE(fixtures::WriteSparseFullRecording(file.path(), 12u << 20, &sparse, &reason))
        << reason;
    const uint64_t first = sparse.fullPositions[0], second = sparse.fullPositions[1];
    ASSERT_GT(second - first, uint64_t{12} << 20);
    const Reference ref = Decode(file.path());
    const std::string target = TimeAt(file.path(), first + (uint64_t{10} << 20));
    ASSERT_FALSE(target.empty());
    const std::vector<Picture> shown =
        Play(file.path(), {"--seek", target, "--speed", "8", "--seconds", "2", "--cells", "4"});
    ExpectExact(ref, shown);
    size_t camera0 = 0, camera1 = 0;
    bool firstOfCamera1 = true;
    for (const Picture& p : shown) {
        if (p.channel == 0) {
            ++camera0;
            continue;
        }
        ASSERT_EQ(p.channel, 1);
        EXPECT_GE(p.position, second) << "a picture of changes was shown without its base";
        if (firstOfCamera1) EXPECT_EQ(p.position, second);
        firstOfCamera1 = false;
        ++camera1;
    }
    EXPECT_GT(camera0, 10u);  // camera 0 is shown from the seek on
    EXPECT_EQ(camera1, 13u);  // the full picture and the twelve after it
}

// Camera and kind of every video unit, by the reader's position after it.
std::map<uint64_t, std::pair<int, bool>> FullPictures(const std::string& path) {
    std::map<uint64_t, std::pair<int, bool>> out;
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    EXPECT_EQ(reader.Open(path, 0), 1);
    std::vector<uint8_t> unit(kMaxVideoUnit);
    while (uint32_t n = reader.ReadNext(unit.data()))
        if (!reader.Audio() && n > 4)
            out[reader.Position()] = {reader.Channel(), IsFullPicture(ZK_ZKC, unit[3], unit[4])};
    return out;
}

// A clip between two marks starts at the full pictures the cameras' pictures from the first
// mark on build on: those decode in the clip as in the recording, and the viewer starts
// every camera on a full picture.
TEST(ExactPlaybackClip, AClipBetweenMarksHoldsTheFullPicturesItsPicturesBuildOn) {
    const std::string demo = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
    fixtures::TempFile clip("marks.zrf");
    const uint64_t from = 900, to = 1100;
    const auto made = RunProgram("zrf", {"clip", demo, "--from-block", std::to_string(from),
                                         "--to-block", std::to_string(to), "-o", clip.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    unsigned long long start = 0, end = 0;
    ASSERT_EQ(
        std::sscanf(made.err.c_str(), "zrf: clip: blocks %llu up to %llu written", &start, &end), 2)
        << made.err;
    EXPECT_LT(start, from);  // the demo's cameras are all within a few blocks of a full one
    EXPECT_GT(start + 64, from);
    EXPECT_EQ(end, to);
    const uint64_t offset = start * kBlockSize;

    // Every picture of the recording from the first mark on is in the clip, decoded alike.
    const Reference original = Decode(demo);
    const Reference inClip = Decode(clip.path());
    size_t compared = 0;
    for (const Picture& p : original.pictures) {
        if (p.position < from * kBlockSize || p.position >= to * kBlockSize - kBlockSize) continue;
        const auto it = inClip.crc.find({p.position - offset, p.channel});
        ASSERT_NE(it, inClip.crc.end()) << p.position;
        EXPECT_EQ(it->second, p.crc) << "picture of channel " << p.channel << " at " << p.position;
        ++compared;
    }
    EXPECT_GT(compared, 100u);

    // The viewer shows only exact pictures of it, every camera starting on a full one.
    const std::vector<Picture> shown =
        Play(clip.path(), {"--speed", "8", "--seconds", "1.5", "--cells", "4"});
    ExpectExact(inClip, shown);
    const auto kinds = FullPictures(clip.path());
    std::map<int, bool> firstIsFull;
    for (const Picture& p : shown)
        if (!firstIsFull.count(p.channel)) firstIsFull[p.channel] = kinds.at(p.position).second;
    EXPECT_EQ(firstIsFull.size(), 4u);
    for (const auto& [channel, full] : firstIsFull) EXPECT_TRUE(full) << "camera " << channel;
}

}  // namespace
}  // namespace quorvan
