// SPDX-License-Identifier: GPL-3.0-or-later
// The parts behind exact pictures, without a clock or a file: the pace of 16x and 32x from
// positions and block seconds, the reverse cache's shares and what it answers for, and the
// decode chain's rule for pictures of changes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "codec/video_encoder.h"
#include "engine/file_playback_chain.h"
#include "engine/file_playback_reverse.h"
#include "engine/file_playback_timing.h"
#include "support/partial_picture.h"
#include "support/test_pictures.h"
#include "support/time_fixtures.h"

namespace quorvan {
namespace {

TEST(FrameSeconds, CountsCalendarDaysAndLeapYears) {
    auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return FrameSeconds(FrameTimeOf(y, mo, d, h, mi, s));
    };
    EXPECT_EQ(at(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(at(2026, 1, 15, 10, 0, 0), 1768471200);
    EXPECT_EQ(at(2024, 3, 1, 0, 0, 0) - at(2024, 2, 28, 0, 0, 0), 2 * 86400);  // 29 February
    EXPECT_EQ(at(2100, 3, 1, 0, 0, 0) - at(2100, 2, 28, 0, 0, 0), 86400);      // no 29th
    EXPECT_EQ(at(2027, 1, 1, 0, 0, 0) - at(2026, 12, 31, 23, 59, 59), 1);
}

// 10000 bytes a picture of 37.5 ms: 3.75 microseconds a byte.
constexpr double kMicrosPerByte = 3.75;
constexpr uint64_t kStart = 1000000000;  // the wall clock, microseconds

TEST(FastPace, PicturesAreDueAtTheirRecordedTimeOverTheSpeed) {
    FastPace pace;
    // The second 100 begins at position 0 (read in sequence), the pictures follow.
    pace.NoteRead(0, 10000, 100);
    EXPECT_EQ(pace.Due(10000, 100, kMicrosPerByte, 16, false, kStart), kStart);  // the anchor
    // The next picture, 37.5 ms of recording later: 2343 us at 16x.
    EXPECT_EQ(pace.Due(20000, 100, kMicrosPerByte, 16, false, kStart), kStart + 37500 / 16);
    // A jump into the next second, where the reading back saw that second begin with the
    // unit ending at 270000: the picture 16667 bytes on is 62.5 ms after 101.0, however far
    // the bytes from the last picture would put it.
    pace.NoteRead(250000, 260000, 100);
    pace.NoteRead(260000, 270000, 101);
    pace.NoteRead(270000, 280000, 101);
    EXPECT_EQ(pace.Due(286667, 101, kMicrosPerByte, 16, false, kStart),
              kStart + (1000000 + 62501 - 37500) / 16);
    // Read out of sequence, a change of second says nothing: the bytes put the next picture
    // at 103.4 s, and its block's second 102 holds it just under 103.0.
    pace.NoteRead(900000, 910000, 102);
    EXPECT_EQ(pace.Due(920000, 102, kMicrosPerByte, 16, false, kStart),
              kStart + (3000000 - 1 - 37500) / 16);
}

TEST(FastPace, TheBlockSecondBoundsTheEstimateBothWays) {
    struct Case {
        const char* what;
        uint64_t position;
        int64_t second;
        int64_t recorded;  // microseconds after the anchor's 100.0
    };
    const Case cases[] = {
        // By bytes 100.375 s, but its block says 102: at least 102.0.
        {"bytes say too little", 100000, 102, 2000000},
        // By bytes 103.75 s, but its block says 100: at most just under 101.0.
        {"bytes say too much", 1000000, 100, 999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FastPace pace;
        EXPECT_EQ(pace.Due(0, 100, kMicrosPerByte, 32, false, kStart), kStart);
        EXPECT_EQ(pace.Due(c.position, c.second, kMicrosPerByte, 32, false, kStart),
                  kStart + static_cast<uint64_t>(c.recorded / 32));
    }
}

TEST(FastPace, BackwardsTheRecordedTimeRunsDown) {
    FastPace pace;
    EXPECT_EQ(pace.Due(1000000, 200, kMicrosPerByte, 16, true, kStart), kStart);
    // 400000 bytes back: 1.5 s of recording, two seconds down.
    EXPECT_EQ(pace.Due(600000, 198, kMicrosPerByte, 16, true, kStart), kStart + 1500000 / 16);
}

TEST(FastPace, AStartOverOrALongStallStartsANewSchedule) {
    FastPace pace;
    EXPECT_EQ(pace.Due(0, 100, kMicrosPerByte, 16, false, kStart), kStart);
    EXPECT_EQ(pace.Due(80000000, 400, kMicrosPerByte, 16, false, kStart), kStart + 300000000 / 16);
    // The repeat goes back to the start: shown at once, a new schedule from there.
    const uint64_t later = kStart + 20000000;
    EXPECT_EQ(pace.Due(10000, 100, kMicrosPerByte, 16, false, later), later);
    EXPECT_EQ(pace.Due(20000, 100, kMicrosPerByte, 16, false, later), later + 37500 / 16);
    // Far behind its time (a slow drive): shown now, and the schedule goes on from now.
    const uint64_t stalled = later + 1000000;
    EXPECT_EQ(pace.Due(30000, 100, kMicrosPerByte, 16, false, stalled), stalled);
    EXPECT_EQ(pace.Due(40000, 100, kMicrosPerByte, 16, false, stalled), stalled + 37500 / 16);
}

TEST(ReverseCache, SharesThePoolAmongTheShownCameras) {
    const struct {
        int cameras, each;
    } cases[] = {{0, 32}, {1, 32}, {4, 32}, {5, 25}, {9, 14}, {16, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReverseCache::PerChannel(c.cameras), c.each) << c.cameras << " cameras";
        EXPECT_LE(ReverseCache::PerChannel(c.cameras) * std::max(c.cameras, 1), kReversePictures);
    }
    EXPECT_EQ(ReverseCache::PoolBytes(), size_t{128} * kPictureBufferSize);
}

ChainPicture Info(int key, uint64_t position) {
    ChainPicture info;
    info.key = key;
    info.position = position;
    info.width = 640;
    info.height = 224;
    return info;
}

TEST(ReverseCache, AnswersForItsStretchWithTheLatestPictureBeforeTheCursor) {
    ReverseCache cache;
    ASSERT_TRUE(cache.Allocate());
    std::vector<uint8_t> picture(kPictureBufferSize);
    cache.Begin(1000, 2);  // two pictures of each camera
    for (uint64_t p = 100; p < 1000; p += 100) {
        const int key = static_cast<int>(p / 100) % 2;  // 100 camera 1, 200 camera 0, ...
        picture[0] = static_cast<uint8_t>(p / 100);
        cache.Add(Info(key, p), picture.data());
    }
    // Kept: camera 0 at 600 and 800, camera 1 at 700 and 900.
    uint64_t oldest = 0;
    ASSERT_TRUE(cache.Oldest(0, &oldest));
    EXPECT_EQ(oldest, 600u);
    ASSERT_TRUE(cache.Oldest(1, &oldest));
    EXPECT_EQ(oldest, 700u);
    EXPECT_FALSE(cache.Oldest(2, &oldest));
    EXPECT_EQ(cache.Before(1000), nullptr);  // not complete yet
    cache.End(700);                          // complete from camera 1's oldest up
    const struct {
        uint64_t cursor;
        uint64_t shown;  // 0: none
    } cases[] = {{1000, 900}, {900, 800}, {801, 800}, {800, 700}, {700, 0}, {650, 0}, {1001, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("cursor " + std::to_string(c.cursor));
        const ReverseCache::Entry* e = cache.Before(c.cursor);
        if (!c.shown) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->info.position, c.shown);
        EXPECT_EQ(cache.Picture(*e)[0], c.shown / 100);  // its own picture
    }
}

TEST(DecodeChain, PicturesOfChangesAreExactOnlyOverAnExactPictureOfTheirSize) {
    EncoderSettings settings;
    settings.videoFormat = ZK_ZKC;
    VideoEncoder encoder(settings);
    VideoDecoder decoder;
    decoder.Reset(ZK_ZKC);
    DecodeChain chain;
    ASSERT_TRUE(chain.Allocate());
    auto unit = [&](int frame, bool full, int height) {
        const std::vector<uint8_t> picture =
            test::MakeTestPicture(640, height, test::TestScene::Edges, 3, frame);
        PictureHeaderFields fields;
        fields.channel = 2;
        fields.full = full;
        std::vector<uint8_t> out;
        EXPECT_TRUE(encoder.Encode(picture.data(), 640, height, fields, &out));
        return out;
    };
    auto decode = [&](const std::vector<uint8_t>& u, uint64_t position) {
        EXPECT_NE(decoder.ParseHeader(u.data(), static_cast<uint32_t>(u.size())), 0u);
        return chain.Decode(decoder, u.data(), static_cast<uint32_t>(u.size()), position,
                            FrameTime{}, 0);
    };
    const auto full = unit(0, true, 224);
    const auto change1 = unit(1, false, 224);
    const auto change2 = unit(2, false, 224);
    EXPECT_FALSE(decode(change1, 1));  // nothing exact to build on
    EXPECT_FALSE(chain.Exact(2));
    EXPECT_TRUE(decode(full, 2));
    EXPECT_TRUE(decode(change1, 3));
    EXPECT_TRUE(decode(change2, 4));
    EXPECT_EQ(chain.Info(2).position, 4u);
    // What the chain holds is what the encoder's own decoder holds after these pictures.
    EXPECT_EQ(0, std::memcmp(chain.Buffer(2), encoder.Reconstruction(2), 640 * 224 * 3 / 2));
    chain.Forget();
    EXPECT_FALSE(chain.Exact(2));
    EXPECT_FALSE(decode(change2, 5));
    // Changes of a 272-line picture over the exact 224-line one are no picture recorded.
    EXPECT_TRUE(decode(full, 6));
    const fixtures::PartialPicture tall = fixtures::MakePartialPicture(ZK_ZKC, 2, 272);
    EXPECT_FALSE(decode(tall.unit, 7));
    EXPECT_FALSE(chain.Exact(2));
    EXPECT_EQ(chain.Info(2).position, 6u);  // what it last held exactly
}

}  // namespace
}  // namespace quorvan
