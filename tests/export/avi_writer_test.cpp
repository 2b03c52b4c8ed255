// SPDX-License-Identifier: GPL-3.0-or-later
// CAviWriter's states and result codes, with files that ffprobe reads back.

#include "export/avi_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include "export/avi_test_support.h"
#include "platform/message_sink.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace quorvan {
namespace {

using fixtures::TempFile;
using test::kAviHeight;
using test::kAviWidth;
using test::MakeAviPicture;
using test::TestCodecChooser;

// Drives a CAviWriter through Create, WriteVideo, WriteAudio and Close, and checks the result
// codes, the writer's state and what is left on disk. The fixture's writer reports to a recording
// sink and asks a chooser that answers MPEG-4; a test that needs another codec or a cancel sets
// its own chooser before Create, which is where the question is asked. Finished files are read
// back with ffprobe only after Close, because the file gets its final name there. A full disk is
// imitated with a file size limit on the process, which has to be lifted again before the test
// goes on.
constexpr AviCompression kMpeg4{AviVideoCodec::kMpeg4, 0, 0};

class AviWriterTest : public testing::Test {
  protected:
    AviWriterTest() : writer(&messages) { writer.SetCodecChooser(&chooser); }
    int Create(const std::string& path, int rate = 25) {
        return writer.Create(path, 24, kAviWidth, kAviHeight, nullptr, rate);
    }
    // The sink and the chooser are declared before the writer that holds pointers to them, so they
    // are built first and destroyed last.
    RecordingMessageSink messages;
    TestCodecChooser chooser{kMpeg4};
    CAviWriter writer;
    const std::vector<uint8_t> picture = MakeAviPicture(0);
    // A member, so that the case lambdas of the replacement test, written before its loop, see the
    // path of the current round.
    std::string path;
};

TEST_F(AviWriterTest, EmptyPathCreatesNothing) {
    EXPECT_EQ(Create(""), kAviEmptyPath);
    EXPECT_EQ(writer.State(), kAviStateClosed);
    // The path is checked before the codec question, so a user is not asked in vain.
    EXPECT_EQ(chooser.questions, 0);
}

TEST_F(AviWriterTest, GeometryMustBePositive) {
    TempFile file("geometry.avi");
    const struct {
        // Each case has one bad value beside two good ones, so each of the three checks has to
        // catch its own.
        int bitCount, width, height;
    } cases[] = {{24, 0, kAviHeight}, {24, kAviWidth, -2}, {0, kAviWidth, kAviHeight}};
    for (const auto& c : cases) {
        EXPECT_EQ(writer.Create(file.path(), c.bitCount, c.width, c.height, nullptr, 25),
                  kAviBadGeometry);
        EXPECT_EQ(writer.State(), kAviStateClosed);
        EXPECT_FALSE(file.Exists());
    }
}

TEST_F(AviWriterTest, FileThatCannotBeMadeIs600) {
    EXPECT_EQ(Create(testing::TempDir() + "/no/such/folder/x.avi"), kAviFileFailed);
    EXPECT_EQ(writer.State(), kAviStateClosed);
    EXPECT_EQ(writer.LastWriteErrorText(), std::strerror(ENOENT));
    EXPECT_EQ(chooser.questions, 0) << "no codec to choose for a file that cannot be";
}

TEST_F(AviWriterTest, RateMustBePositive) {
    TempFile file("rate.avi");
    EXPECT_EQ(Create(file.path(), 0), kAviStreamFailed);
    EXPECT_EQ(writer.State(), kAviStateClosed);
    // The bad rate is reported as a stream failure, not as bad geometry, and still leaves no file
    // behind.
    EXPECT_FALSE(file.Exists());
}

TEST_F(AviWriterTest, CancelledCodecIs402AndLeavesNothingOpen) {
    TempFile file("cancel.avi");
    TestCodecChooser cancelling(kMpeg4, true);
    writer.SetCodecChooser(&cancelling);
    EXPECT_EQ(Create(file.path()), kAviCancelled);
    EXPECT_EQ(cancelling.questions, 1);
    EXPECT_EQ(writer.State(), kAviStateClosed);
    // After a cancelled Create the writer answers like one that was never opened.
    EXPECT_EQ(writer.WriteVideo(picture.data(), 1), kAviClosed);
    EXPECT_FALSE(file.Exists());
    EXPECT_TRUE(messages.messages.empty());

    writer.SetCodecChooser(nullptr);  // nobody to ask counts as cancelled
    EXPECT_EQ(Create(file.path()), kAviCancelled);
}

TEST_F(AviWriterTest, OffersWhatTheEncodersAndTheMuxerAllow) {
    TempFile file("offers.avi");
    ASSERT_EQ(Create(file.path()), kAviOk);
    std::vector<AviVideoCodec> offered;
    for (const AviCodecOffer& offer : chooser.offered) offered.push_back(offer.codec);
    // This FFmpeg has them all natively; H.264 comes with libx264.
    std::vector<AviVideoCodec> expected{AviVideoCodec::kRawBgr24, AviVideoCodec::kMjpeg,
                                        AviVideoCodec::kFfv1, AviVideoCodec::kMpeg4};
    // The installed program is asked whether libx264 is there, and the spaces around the name make
    // the search match the whole word in the encoder list.
    auto encoders = fixtures::RunInstalledProgram("ffmpeg", {"-hide_banner", "-encoders"});
    if (encoders.out.find(" libx264 ") != std::string::npos)
        expected.push_back(AviVideoCodec::kH264);
    // The vectors are compared element by element, so the order of the offers counts too, with
    // H.264 last.
    EXPECT_EQ(offered, expected);
}

// While the file is written it is a temporary file beside the one asked for; a capture
// without pictures leaves neither behind.
TEST_F(AviWriterTest, CloseWithoutPictureLeavesNoFile) {
    fixtures::TempFolder folder;
    const std::string path = folder / "empty.avi";
    ASSERT_EQ(Create(path), kAviOk);
    EXPECT_EQ(writer.State(), kAviStateOpen);
    EXPECT_EQ(writer.Path(), path);
    // Exactly one name in the folder means the file asked for does not exist yet while the writer
    // is open.
    const std::vector<std::string> names = folder.Names();
    ASSERT_EQ(names.size(), 1u);
    // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
    // rest of the temporary name free.
    EXPECT_EQ(names[0].rfind("empty.avi.part", 0), 0u) << names[0];
    EXPECT_EQ(writer.WriteAudio(picture.data(), 640), kAviOk);  // sound alone keeps nothing
    EXPECT_EQ(writer.Close(), kAviOk);
    EXPECT_EQ(writer.State(), kAviStateClosed);
    EXPECT_TRUE(writer.Path().empty());
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
    EXPECT_EQ(writer.Close(), kAviOk);  // closing a closed writer does nothing
    EXPECT_TRUE(messages.messages.empty());
}

// A file already there under the chosen name keeps its bytes through every way a capture can
// end without finishing, and no temporary file is left beside it; only a finished capture
// with pictures replaces it, keeping its permissions.
TEST_F(AviWriterTest, AnExistingFileIsReplacedOnlyByAFinishedCapture) {
    const std::vector<uint8_t> old(5000, 0x5a);
    TestCodecChooser cancelling(kMpeg4, true);
    TestCodecChooser raw({AviVideoCodec::kRawBgr24, 0, 0});
    // 16 bits per pixel here against the 24 passed to Create makes the format unusable.
    const BitmapInfoHeader deep = MakeBitmapInfoHeader(kAviWidth, kAviHeight, 16);
    struct Case {
        const char* name;
        std::function<void()> run;
        bool replaced;
    };
    const Case cases[] = {
        {"the codec dialog cancelled",
         [&] {
             writer.SetCodecChooser(&cancelling);
             EXPECT_EQ(Create(path), kAviCancelled);
         },
         false},
        {"an unusable codec",
         [&] {
             EXPECT_EQ(writer.Create(path, 24, kAviWidth, kAviHeight, &deep, 25), kAviFormatFailed);
         },
         false},
        {"closed without a picture",
         [&] {
             ASSERT_EQ(Create(path), kAviOk);
             EXPECT_EQ(writer.WriteAudio(picture.data(), 640), kAviOk);
             EXPECT_EQ(writer.Close(), kAviOk);
         },
         false},
        {"a picture refused by a full disk after two were written",
         [&] {
             writer.SetCodecChooser(&raw);
             ASSERT_EQ(Create(path), kAviOk);
             ASSERT_EQ(writer.WriteVideo(picture.data(), 1), kAviOk);
             ASSERT_EQ(writer.WriteVideo(picture.data(), 1), kAviOk);
             rlimit saved;
             ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
             // Past the size limit the kernel sends SIGXFSZ, which ends the process by default.
             // With the signal ignored, the write call fails with EFBIG and the writer can report
             // it.
             auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit = saved;
             // One picture is 640 * 448 * 3 = 860160 bytes, so the limit is 1720320: two pictures'
             // worth of pixels, which a third must exceed.
             limit.rlim_cur = 2 * picture.size();
             ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
             const int rc = writer.WriteVideo(picture.data(), 1);
             // Close runs while the limit still holds, so giving up the capture has to work on a
             // full disk too. Both results are kept and checked only after the limit, which binds
             // the whole process, is lifted.
             const int closed = writer.Close();
             setrlimit(RLIMIT_FSIZE, &saved);
             std::signal(SIGXFSZ, oldHandler);
             EXPECT_EQ(rc, kAviWriteFailed);
             // Close returns kAviOk although the capture is thrown away, so its result alone does
             // not tell that a file was made.
             EXPECT_EQ(closed, kAviOk);
         },
         false},
        {"finished with pictures",
         [&] {
             ASSERT_EQ(Create(path), kAviOk);
             ASSERT_EQ(writer.WriteVideo(picture.data(), 1), kAviOk);
             // With a picture written but the writer still open, the path must still hold the 5000
             // old bytes; the exchange happens in Close.
             EXPECT_EQ(fixtures::ReadText(path).size(), old.size()) << "replaced too early";
             EXPECT_EQ(writer.Close(), kAviOk);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TempFolder folder;
        path = folder / "victim.avi";
        fixtures::WriteFileText(path, std::string(old.begin(), old.end()));
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        // Puts the default chooser back, since a case may leave its own in place: the cancelling
        // one from the first case would make Create fail in the third.
        writer.SetCodecChooser(&chooser);
        // An ASSERT that fails inside the lambda only leaves the lambda, so the checks below run
        // in any case.
        c.run();
        EXPECT_EQ(writer.State(), kAviStateClosed);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"victim.avi"});
        const std::string bytes = fixtures::ReadText(path);
        if (c.replaced) {
            auto streams = test::ProbeStreams(path);
            // The sound stream exists even though this case writes no sound. Video is stream 0,
            // and one picture gives one packet.
            ASSERT_EQ(streams.size(), 2u);
            EXPECT_EQ(streams[0]["nb_read_packets"], "1");
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), old);
        }
    }
}

TEST_F(AviWriterTest, CreateWhileOpenClosesTheFirstFile) {
    TempFile empty("first-empty.avi"), kept("first-kept.avi"), second("second.avi");
    ASSERT_EQ(Create(empty.path()), kAviOk);
    // Create on an open writer ends the first capture as Close would, so the file without a
    // picture vanishes and the one with a picture is kept.
    ASSERT_EQ(Create(kept.path()), kAviOk);  // the first got no picture: gone
    EXPECT_FALSE(empty.Exists());
    ASSERT_EQ(writer.WriteVideo(picture.data(), 1), kAviOk);
    ASSERT_EQ(Create(second.path()), kAviOk);
    // The count belongs to the current file: the picture written to the previous one is not
    // carried over.
    EXPECT_EQ(writer.VideoFrames(), 0u);
    EXPECT_EQ(writer.Path(), second.path());
    ASSERT_EQ(writer.WriteVideo(picture.data(), 1), kAviOk);
    ASSERT_EQ(writer.Close(), kAviOk);

    for (const TempFile* file : {&kept, &second}) {
        auto streams = test::ProbeStreams(file->path());
        ASSERT_EQ(streams.size(), 2u) << file->path();
        EXPECT_EQ(streams[0]["nb_read_packets"], "1");
    }
}

TEST_F(AviWriterTest, WritesRefusedByState) {
    EXPECT_EQ(writer.WriteVideo(picture.data(), 1), kAviClosed);
    // Sound has no separate code for a closed writer: it gets kAviWriteFailed where a picture gets
    // kAviClosed. The audio thread in the last test relies on this to end.
    EXPECT_EQ(writer.WriteAudio(picture.data(), 100), kAviWriteFailed);
    TempFile file("refused.avi");
    ASSERT_EQ(Create(file.path()), kAviOk);
    EXPECT_EQ(writer.WriteVideo(nullptr, 1), kAviNoPixels);
    // A null picture is refused without being counted and without closing the writer.
    EXPECT_EQ(writer.VideoFrames(), 0u);
    writer.Close();
    EXPECT_EQ(writer.WriteVideo(picture.data(), 1), kAviClosed);
}

// The first picture is a key frame whatever its flag; later ones only by the flag's low byte.
TEST_F(AviWriterTest, FirstPictureIsAKeyFrame) {
    for (AviVideoCodec codec : {AviVideoCodec::kMpeg4, AviVideoCodec::kH264}) {
        // Where libx264 is not offered, the H.264 round is skipped and not failed.
        if (AviEncoderName(codec) == std::string("libx264") &&
            std::none_of(OfferedAviCodecs().begin(), OfferedAviCodecs().end(),
                         [](const AviCodecOffer& o) { return o.codec == AviVideoCodec::kH264; }))
            continue;
        SCOPED_TRACE(AviEncoderName(codec));
        TempFile file("key.avi");
        TestCodecChooser longGop({codec, 100, 0});
        writer.SetCodecChooser(&longGop);
        ASSERT_EQ(Create(file.path()), kAviOk);
        // Traced through: the first 0 is a key frame because it comes first, 0x100 is not because
        // its low byte is 0, 1 is, and the last two are not.
        for (uint32_t flag : {0u, 0x100u, 1u, 0u, 0u})
            ASSERT_EQ(writer.WriteVideo(picture.data(), flag), kAviOk);
        writer.Close();
        std::vector<std::string> flags = test::VideoPacketFlags(file.path());
        ASSERT_EQ(flags.size(), 5u);
        const bool expectedKey[] = {true, false, true, false, false};
        for (size_t i = 0; i < flags.size(); ++i)
            EXPECT_EQ(flags[i][0] == 'K', expectedKey[i]) << "picture " << i << ": " << flags[i];
    }
}

TEST_F(AviWriterTest, UnusablePictureFormatIsInvalidCodec) {
    TempFile file("invalid.avi");
    BitmapInfoHeader deep = MakeBitmapInfoHeader(kAviWidth, kAviHeight, 16);
    // The bit count is right here but the height is 896 against the frame's 448, so the size is
    // tested apart from the depth.
    BitmapInfoHeader tooBig = MakeBitmapInfoHeader(kAviWidth, 2 * kAviHeight, 24);
    for (const BitmapInfoHeader* header : {&deep, &tooBig}) {
        // Cleared each round so that the count of one below belongs to this Create alone.
        messages.messages.clear();
        EXPECT_EQ(writer.Create(file.path(), 24, kAviWidth, kAviHeight, header, 25),
                  kAviFormatFailed);
        EXPECT_EQ(writer.State(), kAviStateClosed);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, kInvalidCodecMessage);
        EXPECT_FALSE(file.Exists());
    }
    // 32 bits passes the geometry check, which only wants a positive number, and is refused later
    // as a format.
    EXPECT_EQ(writer.Create(file.path(), 32, kAviWidth, kAviHeight, nullptr, 25), kAviFormatFailed);
    // A header of the frame's own size is taken.
    BitmapInfoHeader same = MakeBitmapInfoHeader(kAviWidth, kAviHeight, 24);
    EXPECT_EQ(writer.Create(file.path(), 24, kAviWidth, kAviHeight, &same, 25), kAviOk);
}

// A full disk (here a file size limit): the pictures are rejected and counted, the sound
// too, with the system's reason; the file is not finished and nothing is left of it.
TEST_F(AviWriterTest, FullDiskRejectsWritesAndKeepsNothing) {
    fixtures::TempFolder folder;
    const std::string path = folder / "full.avi";
    TestCodecChooser raw({AviVideoCodec::kRawBgr24, 0, 0});
    writer.SetCodecChooser(&raw);
    ASSERT_EQ(Create(path), kAviOk);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // a refused write, not a killed test
    rlimit limit = saved;
    // 262144 bytes is less than one raw picture of 860160, so the very first write has to fail.
    limit.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_EQ(writer.WriteVideo(picture.data(), 1), kAviWriteFailed);
    EXPECT_EQ(writer.WriteFailures(), 1u);
    EXPECT_EQ(writer.LastWriteErrorText(), std::strerror(EFBIG));
    // At 524288 bytes the sound alone is twice the limit, so it cannot fit whatever was written
    // before it.
    std::vector<uint8_t> sound(512 * 1024, 0xd5);
    EXPECT_EQ(writer.WriteAudio(sound.data(), uint32_t(sound.size())), kAviWriteFailed);
    EXPECT_EQ(writer.Close(), kAviOk);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(writer.State(), kAviStateClosed);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

// Sound from one thread and pictures from another, at about their real pace, while the window
// thread closes the file: every write either lands or is refused, and the file holds exactly what
// landed.
TEST(AviWriterThreads, CloseWhileSoundAndPicturesArrive) {
    RecordingMessageSink messages;
    CAviWriter writer(&messages);
    FixedAviCodecChooser chooser({AviVideoCodec::kMjpeg, 0, 0});
    writer.SetCodecChooser(&chooser);
    TempFile file("threads.avi");
    ASSERT_EQ(writer.Create(file.path(), 24, 320, 224, nullptr, 25), kAviOk);
    const std::vector<uint8_t> picture = MakeAviPicture(0, 320, 224);
    const std::vector<uint8_t> sound(640, 0xd5);
    std::atomic<int> pictures{0}, units{0};
    // -1 stands for a loop that has not ended; each thread stores the code that stopped it.
    std::atomic<int> videoEnd{-1}, audioEnd{-1};
    std::thread video([&] {
        for (;;) {
            const int rc = writer.WriteVideo(picture.data(), 1);
            if (rc == kAviOk) ++pictures;
            // A picture may arrive during Close or after it, so both codes end the loop. Other
            // results are not counted and the loop tries again.
            if (rc == kAviClosed || rc == kAviClosing) return videoEnd.store(rc);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::thread audio([&] {
        for (;;) {
            const int rc = writer.WriteAudio(sound.data(), uint32_t(sound.size()));
            if (rc == kAviOk) ++units;
            if (rc == kAviWriteFailed) return audioEnd.store(rc);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Waiting for 20 of each puts Close in the middle of running traffic. This is an EXPECT
    // because an early return would destroy threads not yet joined, which terminates the process;
    // after a timeout, Close still ends both loops.
    EXPECT_TRUE(fixtures::WaitUntil([&] { return pictures >= 20 && units >= 20; }));
    // Close has to come before the joins, since the threads stop only when the writer refuses
    // them.
    EXPECT_EQ(writer.Close(), kAviOk);
    video.join();
    audio.join();
    EXPECT_NE(videoEnd.load(), -1);
    EXPECT_EQ(audioEnd.load(), kAviWriteFailed);
    auto streams = test::ProbeStreams(file.path());
    ASSERT_EQ(streams.size(), 2u);
    // Only writes that returned kAviOk were counted, so an equal packet count means no accepted
    // picture was lost and no refused one was stored.
    EXPECT_EQ(streams[0]["nb_read_packets"], std::to_string(pictures.load()));
    // A-law takes one byte per sample and is copied out undecoded, so 20 accepted units would give
    // 20 * 640 = 12800 bytes.
    EXPECT_EQ(test::ExtractAudio(file.path(), "alaw").size(), size_t(units) * sound.size());
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace quorvan
