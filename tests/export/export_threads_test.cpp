// SPDX-License-Identifier: GPL-3.0-or-later
// The export on several threads (decoding and scaling beside the reading, encoding on a
// thread of its own) writes what it writes on one: every frame and the sound, byte for byte
// as decoded (lossless codecs, whose output does not depend on the encoder's threads).
// The 16-camera recording has the cameras' pictures in irregular runs, two picture sizes,
// damaged pictures and sound, so that a cell showing a picture of another moment, a frame
// out of its place or sound out of order shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_labels.h"
#include "export/offline_export.h"
#include "support/playback_recordings.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using fixtures::TempFile;

// Every frame's and sound packet's MD5, as ffmpeg decodes the file.
std::string FrameMd5s(const std::string& path) {
    const auto result =
        fixtures::RunInstalledProgram("ffmpeg", {"-v", "error", "-i", path, "-f", "framemd5", "-"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

class ExportThreads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_file = new TempFile("sixteen-export.zrf");
        fixtures::CameraRecordingPlan plan;
        plan.picturesPerChannel = 10;
        plan.fullEvery = 4;
        plan.frameSkip = 0;
        plan.pictureMicros = 33333;
        plan.bursts = true;
        plan.seed = 5;
        plan.mixedHeights = true;
        plan.damagedEvery = 29;
        std::string reason;
        ASSERT_TRUE(fixtures::WriteCameraRecording(s_file->path(), plan, &reason)) << reason;
    }
    static void TearDownTestSuite() {
        delete s_file;
        s_file = nullptr;
    }
    static TempFile* s_file;
};
TempFile* ExportThreads::s_file = nullptr;

TEST_F(ExportThreads, EveryThreadCountWritesTheOneThreadFile) {
    struct Case {
        const char* what;
        int cells, page, channel;
        ExportContainer container;
        ExportVideoCodec codec;
        bool labels;
        uint64_t fromByte;  // a warm-up before the range: pictures decoded, none shown yet
    };
    const Case cases[] = {
        {"16 cells, raw AVI with sound", 16, 0, 0, ExportContainer::kAvi,
         ExportVideoCodec::kRawBgr24, false, 0},
        {"4 cells of page 2 with labels, FFV1", 4, 2, 0, ExportContainer::kMatroska,
         ExportVideoCodec::kFfv1, true, 0},
        {"9 cells from a byte range, FFV1", 9, 0, 0, ExportContainer::kMatroska,
         ExportVideoCodec::kFfv1, false, 150 * 4096},
        {"channel 7 alone with sound, FFV1", 0, 0, 7, ExportContainer::kMatroska,
         ExportVideoCodec::kFfv1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.labels && !TextAvailable()) continue;
        std::string reference;
        ExportResult first;
        for (const int threads : {1, 3, 8, 0}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            TempFile out(std::string("threads") + std::to_string(threads) +
                         (c.container == ExportContainer::kAvi ? ".avi" : ".mkv"));
            ExportRequest request;
            request.input = s_file->path();
            request.output = out.path();
            request.container = c.container;
            request.codec = c.codec;
            request.gridCells = c.cells;
            request.gridPage = c.page;
            request.channel = c.channel;
            request.labels = c.labels;
            request.fromByte = c.fromByte;
            request.threads = threads;
            request.width = 640;
            request.height = 448;
            ExportResult result;
            std::string reason;
            ASSERT_TRUE(ExportRecording(request, nullptr, &result, &reason)) << reason;
            const std::string md5s = FrameMd5s(out.path());
            if (threads == 1) {
                reference = md5s;
                first = result;
                ASSERT_GT(result.frames, 5u);
                continue;
            }
            EXPECT_EQ(result.pictures, first.pictures);
            EXPECT_EQ(result.frames, first.frames);
            EXPECT_EQ(result.audioSamples, first.audioSamples);
            EXPECT_EQ(md5s, reference);
        }
    }
}

// Stopped midway on many threads, the export ends at once, leaves no file and nothing
// running.
TEST_F(ExportThreads, StoppedMidwayOnManyThreadsLeavesNoFile) {
    class StopAfter : public ExportObserver {
      public:
        void Progress(uint64_t, uint64_t, uint64_t pictures) override { m_pictures = pictures; }
        bool Stop() override { return ++m_calls > 60; }

      private:
        uint64_t m_pictures = 0;
        int m_calls = 0;
    } observer;
    TempFile out("stopped.mkv");
    ExportRequest request;
    request.input = s_file->path();
    request.output = out.path();
    request.container = ExportContainer::kMatroska;
    request.codec = ExportVideoCodec::kFfv1;
    request.gridCells = 16;
    request.threads = 0;
    std::string reason;
    EXPECT_FALSE(ExportRecording(request, &observer, nullptr, &reason));
    EXPECT_EQ(reason, "interrupted");
    EXPECT_FALSE(out.Exists());
}

}  // namespace
}  // namespace quorvan
