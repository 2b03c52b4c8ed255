// SPDX-License-Identifier: GPL-3.0-or-later
// The window's activity search job without a window, on the demo recording: its events are
// the search's own, kept for the cameras asked for and in the order of their peaks; each
// peak picture is the one decoding the recording from its start gives, and the jump block
// found for it is one where playback's seek shows it; a cancel, however early, ends the
// thread with nothing, and an input that cannot be read says why.

#include "app/session/activity_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "codec/dual_picture.h"
#include "codec/video_decoder.h"
#include "media/block_format.h"
#include "media/record_reader.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;

std::string Demo() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

bool WaitForJob(const BackgroundJob& job) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!job.Finished()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ActivityRequest DemoRequest(int channel, ActivityRegion region, int threshold) {
    ActivityRequest r;
    r.input = Demo();
    r.settings.channel = channel;
    r.settings.region = region;
    r.settings.threshold = threshold;
    return r;
}

// The picture of a camera that ends at `position`, decoding every unit of the recording from
// its start (each camera onto its own previous picture): what the recording holds there.
std::vector<uint8_t> DecodedFromTheStart(int camera, uint64_t position, int* w, int* h) {
    CRecordReader reader;
    EXPECT_EQ(reader.Open(Demo(), false), 1);
    VideoDecoder decoder;
    decoder.Reset(reader.Format());
    std::vector<uint8_t> unit(kMaxVideoUnit);
    std::vector<std::vector<uint8_t>> pictures(kMaxChannels,
                                               std::vector<uint8_t>(kPictureBufferSize));
    for (;;) {
        const uint32_t n = reader.ReadNext(unit.data());
        if (n == 0 && reader.SkippedBlock()) continue;
        if (n == 0 || reader.Position() > position) return {};
        if (reader.Audio() || !decoder.ParseHeader(unit.data(), n)) continue;
        const int key = std::clamp(decoder.Channel(), 0, kMaxChannels - 1);
        if (!decoder.Decode(unit.data(), n, pictures[size_t(key)].data())) continue;
        if (reader.Position() != position) continue;
        const unsigned pw = decoder.Width(), ph = decoder.Height();
        std::vector<uint8_t> halves(2 * PictureBytes(pw / 2, ph));
        for (const auto& part :
             SplitChannelPictures(ParsedPictureChannels(decoder), pictures[size_t(key)].data(), pw,
                                  ph, halves.data(), halves.data() + PictureBytes(pw / 2, ph)))
            if (part.channel == camera) {
                *w = int(part.width);
                *h = int(part.height);
                return {part.yuv, part.yuv + PictureBytes(part.width, part.height)};
            }
        return {};
    }
}

TEST(ActivityJob, EventsArePeaksDecodedExactlyWithTheirJumps) {
    ASSERT_TRUE(fs::exists(Demo())) << "the demo recording is built with the tests";
    struct Case {
        const char* what;
        int channel;
        ActivityRegion region;
        int threshold;
        uint16_t keep;
    };
    const Case cases[] = {
        {"camera 2 in a region", 1, {4, 2, 161, 81}, 6, 0xFFFF},
        {"every camera, large movement", -1, {}, 48, 0xFFFF},
        {"cameras 1 and 4 of all", -1, {}, 48, 0b1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ActivityJobRequest request;
        request.search = DemoRequest(c.channel, c.region, c.threshold);
        request.channels = c.keep;
        ActivityJob job(request);
        job.Start();
        ASSERT_TRUE(WaitForJob(job));
        ASSERT_TRUE(job.Succeeded()) << job.Reason();
        EXPECT_DOUBLE_EQ(job.Fraction(), 1.0);

        ActivityResult direct;
        ASSERT_TRUE(SearchActivity(request.search, nullptr, &direct, nullptr));
        std::vector<ActivityEvent> expected;
        for (const ActivityEvent& e : direct.events)
            if (c.keep & (1u << e.channel)) expected.push_back(e);
        const auto& hits = job.Hits();
        ASSERT_EQ(hits.size(), expected.size());
        ASSERT_GE(hits.size(), 3u);
        for (size_t i = 0; i < hits.size(); ++i) {
            const ActivityEvent& e = hits[i].event;
            SCOPED_TRACE("event " + std::to_string(i));
            // The same events, ordered by their peaks.
            EXPECT_NE(std::find_if(expected.begin(), expected.end(),
                                   [&](const ActivityEvent& x) {
                                       return x.channel == e.channel && x.start == e.start &&
                                              x.end == e.end && x.peak == e.peak &&
                                              x.position == e.position && x.activity == e.activity;
                                   }),
                      expected.end());
            if (i > 0) EXPECT_LE(hits[i - 1].event.peak, e.peak);
            EXPECT_TRUE(c.keep & (1u << e.channel));

            CRecordReader reader;
            ASSERT_EQ(reader.Open(Demo(), false), 1);
            PeakPicture peak;
            ASSERT_TRUE(DecodePeakPicture(reader, e, &peak));
            ASSERT_TRUE(peak.exact);
            int w = 0, h = 0;
            const std::vector<uint8_t> reference =
                DecodedFromTheStart(e.channel, e.position, &w, &h);
            ASSERT_FALSE(reference.empty());
            EXPECT_EQ(peak.width, w);
            EXPECT_EQ(peak.height, h);
            EXPECT_TRUE(peak.yuv == reference) << "the peak picture is not the recorded one";
            EXPECT_TRUE(peak.jumpShowsPeak);
            EXPECT_EQ(hits[i].jumpTo, peak.jumpTo);
            EXPECT_EQ(peak.jumpTo % kBlockSize, 0u);
            EXPECT_LT(peak.jumpTo, e.position);
            EXPECT_EQ(hits[i].thumbnail, ThumbnailOf(peak));
            EXPECT_EQ(hits[i].thumbnail.size(), size_t(kThumbnailWidth) * kThumbnailHeight * 3);
        }
    }
}

// The demo as a full DVR disk that wrapped: its second half from block 0, unused blocks, then
// its first half at the end, byte-swapped as a drive stores it. The events are found in time
// order, and every peak whose camera's full picture lies on this side of the write point is
// decoded exactly, the picture being the demo's own at the same place.
TEST(ActivityJob, AWrappedDiskImageGivesTheDemosPeaks) {
    std::ifstream in(Demo(), std::ios::binary);
    std::vector<uint8_t> demo((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(demo.size() % kBlockSize, 0u);
    const uint64_t split = 900 * uint64_t(kBlockSize);
    const uint64_t unused = 64 * uint64_t(kBlockSize);
    ASSERT_LT(split, demo.size());
    for (size_t i = 0; i + 1 < demo.size(); i += 2) std::swap(demo[i], demo[i + 1]);
    std::vector<uint8_t> image(demo.begin() + std::ptrdiff_t(split), demo.end());
    image.resize(image.size() + unused, 0);
    image.insert(image.end(), demo.begin(), demo.begin() + std::ptrdiff_t(split));
    fixtures::TempFolder folder;
    const std::string path = folder / "wrapped.img";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    // A place on the image is the demo's place of the same bytes.
    const uint64_t newer = demo.size() - split;
    const auto demoPosition = [&](uint64_t p) {
        return p <= newer ? p + split : p - newer - unused;
    };

    ActivityJobRequest request;
    request.search = DemoRequest(-1, {}, 48);
    request.search.input = path;
    request.search.isDrive = true;
    ActivityJob job(request);
    job.Start();
    ASSERT_TRUE(WaitForJob(job));
    ASSERT_TRUE(job.Succeeded()) << job.Reason();
    ActivityResult direct;
    ASSERT_TRUE(SearchActivity(request.search, nullptr, &direct, nullptr));
    ASSERT_EQ(job.Hits().size(), direct.events.size());
    ASSERT_GE(job.Hits().size(), 4u);
    size_t exact = 0;
    for (const ActivityHit& hit : job.Hits()) {
        SCOPED_TRACE("peak at " + std::to_string(hit.event.position));
        CRecordReader reader;
        ASSERT_EQ(reader.Open(path, true), 1);
        PeakPicture peak;
        ASSERT_TRUE(DecodePeakPicture(reader, hit.event, &peak));
        EXPECT_EQ(hit.jumpTo, peak.jumpTo);
        if (!peak.exact) continue;
        ++exact;
        EXPECT_TRUE(peak.jumpShowsPeak);
        EXPECT_FALSE(hit.thumbnail.empty());
        int w = 0, h = 0;
        const std::vector<uint8_t> reference =
            DecodedFromTheStart(hit.event.channel, demoPosition(hit.event.position), &w, &h);
        EXPECT_TRUE(peak.yuv == reference) << "the peak picture is not the recorded one";
    }
    EXPECT_GE(exact + 1, job.Hits().size());  // one at most just past the write point
}

TEST(ActivityJob, APositionThatEndsNoUnitHasNoPicture) {
    CRecordReader reader;
    ASSERT_EQ(reader.Open(Demo(), false), 1);
    ActivityEvent event;
    const uint64_t ends[] = {1, 4097, reader.Size() + 1, 0};
    for (uint64_t position : ends) {
        event.position = position;
        PeakPicture peak;
        EXPECT_FALSE(DecodePeakPicture(reader, event, &peak)) << position;
        EXPECT_FALSE(peak.exact);
        EXPECT_TRUE(ThumbnailOf(peak).empty());
    }
}

TEST(ActivityJob, ACancelEndsTheThreadWithNothing) {
    ActivityJobRequest request;
    request.search = DemoRequest(-1, {}, 4);
    ActivityJob job(request);
    job.Cancel();  // before the thread's first look at it
    job.Start();
    ASSERT_TRUE(WaitForJob(job));
    EXPECT_FALSE(job.Succeeded());
    EXPECT_EQ(job.Reason(), "interrupted");
    EXPECT_TRUE(job.Hits().empty());
}

TEST(ActivityJob, AnInputThatCannotBeReadSaysWhy) {
    ActivityJobRequest request;
    request.search = DemoRequest(-1, {}, 4);
    request.search.input = "/nonexistent/activity.zrf";
    ActivityJob job(request);
    job.Start();
    ASSERT_TRUE(WaitForJob(job));
    EXPECT_FALSE(job.Succeeded());
    EXPECT_NE(job.Reason().find("Open Error"), std::string::npos) << job.Reason();
    EXPECT_TRUE(job.Hits().empty());
}

}  // namespace
}  // namespace quorvan
