// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/local_recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "media/block_format.h"
#include "media/record_reader.h"
#include "media/recording_name.h"
#include "support/recording_fixtures.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::MakeAudioSamples;
using fixtures::TempFile;
using fixtures::TestUnit;

constexpr uint8_t kFullQ5 = 0x80 | 5 << 3;  // network byte 4: full picture, quantiser 5
constexpr uint8_t kPredictedQ5 = 5 << 3;

// A picture as the network sends it: layout-2 byte 4 and the sequence number in bytes 5-6.
std::vector<uint8_t> NetworkUnit(uint16_t seq, uint8_t byte4, size_t length = 600,
                                 uint32_t seed = 1) {
    std::vector<uint8_t> unit =
        fixtures::MakeVideoUnit(ZK_ZKN, 0, length, kTypeVideoPredicted, seed);
    unit[4] = byte4;
    unit[5] = static_cast<uint8_t>(seq >> 8);
    unit[6] = static_cast<uint8_t>(seq);
    return unit;
}

struct Recorder {
    RecordingMessageSink messages;
    CLocalRecorder recorder{&messages};
    explicit Recorder(int format = ZK_ZKC, int cells = 4) {
        recorder.Setup(ZK_ZKN, format, cells);
        recorder.SetClock([] { return int64_t{1268670208}; });
    }
    int Video(std::vector<uint8_t> unit) {
        return recorder.WriteVideo(unit.data(), static_cast<uint32_t>(unit.size()));
    }
    int Audio(const std::vector<uint8_t>& samples) {
        return recorder.WriteAudio(samples.data(), static_cast<uint32_t>(samples.size()));
    }
};

std::vector<TestUnit> ReadBack(const std::string& path, int format) {
    CRecordReader reader;
    reader.SetFormat(format);
    if (!reader.Open(path, 0)) return {};
    return fixtures::ReadAll(reader, false);
}

// One unit of 4088 bytes fills exactly one block after the first header, so block k's header
// shows the frameSkip that picture k left.
TEST(LocalRecorder, FrameSkipFollowsTheSequenceNumbersModulo65536) {
    struct Case {
        std::vector<uint16_t> seqs;
        std::vector<int> skips;  // byte 6 of block k
    };
    const Case cases[] = {
        {{100, 101, 103}, {100, 1, 2}},
        {{65535, 1}, {127, 2}},  // 65535 from the initial 0, stored modulo 128
        {{7, 7, 8}, {7, 1, 1}},  // a repeated number counts as the next
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.seqs));
        TempFile file("recorder-skip.zrf");
        Recorder r;
        ASSERT_EQ(r.recorder.Start(file.path()), 1);
        for (uint16_t seq : c.seqs) EXPECT_EQ(r.Video(NetworkUnit(seq, kFullQ5, 4088, seq)), 1);
        r.recorder.Stop();
        const std::vector<uint8_t> bytes = file.Contents();
        ASSERT_EQ(bytes.size(), c.seqs.size() * kBlockSize);
        for (size_t k = 0; k < c.skips.size(); ++k) {
            const BlockHeaderInfo h = ParseNewStyleHeader(&bytes[k * kBlockSize], true);
            EXPECT_TRUE(h.valid) << "block " << k;
            EXPECT_EQ(h.frameSkip, c.skips[k]) << "block " << k;
        }
    }
}

// The second unit's stored header, after a full picture that starts the recording.
TEST(LocalRecorder, RewritesNetworkHeadersIntoTheConfiguredLayout) {
    struct Case {
        const char* name;
        int format, cells;
        uint8_t byte4, byte5;
        uint8_t type, stored4, stored5;
    };
    const Case cases[] = {
        {"full picture, format 6, 4 cells", ZK_ZKC, 4, 0x9A, 0x12, kTypeVideoFull, 0x34, 0x12},
        {"predicted, format 1", ZK_ZK9, 4, 0x1A, 0x12, kTypeVideoPredicted, 0x34, 0x12},
        {"format 6, 16 cells masks", ZK_ZKC, 16, 0x9A, 0xFF, kTypeVideoFull, 0x30, 0x07},
        {"format 2 keeps it", ZK_ZKN, 4, 0x9A, 0x12, kTypeVideoPredicted, 0x9A, 0x12},
        {"format 0 keeps it", ZK_ZK4, 4, 0x9A, 0x12, kTypeVideoPredicted, 0x9A, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file("recorder-header.zrf");
        Recorder r(c.format, c.cells);
        ASSERT_EQ(r.recorder.Start(file.path()), 1);
        EXPECT_EQ(r.Video(NetworkUnit(1, kFullQ5, 4088, 1)), 1);
        std::vector<uint8_t> unit = NetworkUnit(2, c.byte4, 4088, 2);
        unit[5] = c.byte5;
        EXPECT_EQ(r.Video(unit), 1);
        r.recorder.Stop();
        const std::vector<uint8_t> bytes = file.Contents();
        ASSERT_EQ(bytes.size(), 2 * kBlockSize);
        const uint8_t* stored = &bytes[kBlockSize + kBlockHeaderSize];
        EXPECT_EQ(stored[3], c.type);
        EXPECT_EQ(stored[4], c.stored4);
        EXPECT_EQ(stored[5], c.stored5);
        // The picture's body is written as received.
        EXPECT_TRUE(std::equal(unit.begin() + 6, unit.end(), stored + 6));
    }
}

// Started between full pictures: the file opens with the next full picture, and the sound
// before it is left out. Every sample recorded plays back.
TEST(LocalRecorder, BeginsWithTheNextFullPicture) {
    TempFile file("recorder-start.zrf");
    Recorder r;
    ASSERT_EQ(r.recorder.Start(file.path()), 1);
    const std::vector<uint8_t> early = MakeAudioSamples(500, 1);
    const std::vector<uint8_t> a1 = MakeAudioSamples(700, 2), a2 = MakeAudioSamples(4096, 3);
    std::vector<uint8_t> full = NetworkUnit(11, kFullQ5, 5000, 11);
    std::vector<uint8_t> predicted = NetworkUnit(12, kPredictedQ5, 3000, 12);
    EXPECT_EQ(r.Video(NetworkUnit(10, kPredictedQ5, 900, 10)), 0);
    EXPECT_EQ(r.Audio(early), 0);
    EXPECT_EQ(r.Video(full), 1);
    EXPECT_EQ(r.Audio(a1), 1);
    EXPECT_EQ(r.Video(predicted), 1);
    EXPECT_EQ(r.Audio(a2), 1);
    EXPECT_EQ(r.Video(NetworkUnit(13, kPredictedQ5, 800, 13)), 1);  // ends the sound unit
    r.recorder.Stop();

    // As stored: full picture F9 with byte 4 doubled, the predicted one F8.
    full[3] = kTypeVideoFull;
    full[4] = static_cast<uint8_t>(kFullQ5 << 1);
    predicted[4] = static_cast<uint8_t>(kPredictedQ5 << 1);
    const std::vector<TestUnit> expected = {
        {false, 0, full}, {true, 0, a1}, {false, 0, predicted}, {true, 0, a2}};
    EXPECT_EQ(ReadBack(file.path(), ZK_ZKC), expected);
    EXPECT_TRUE(r.messages.messages.empty());
}

TEST(LocalRecorder, TheFileIsWholeBlocksAfterStop) {
    for (int format = ZK_ZK4; format <= ZK_ZKC; ++format) {
        SCOPED_TRACE(format);
        TempFile file("recorder-length.zrf");
        Recorder r(format);
        ASSERT_EQ(r.recorder.Start(file.path()), 1);
        for (uint16_t i = 0; i < 5; ++i) {
            r.Video(NetworkUnit(i, i == 0 ? kFullQ5 : kPredictedQ5, 1000 + 777 * i, i));
            r.Audio(MakeAudioSamples(333, i));
        }
        EXPECT_GT(r.recorder.BytesWritten(), 0u);
        r.recorder.Stop();
        const size_t size = file.Contents().size();
        EXPECT_GT(size, 0u);
        EXPECT_EQ(size % kBlockSize, 0u) << size;
        EXPECT_EQ(r.recorder.IsRecording(), 0);
    }
}

TEST(LocalRecorder, StartRefusesWhileRecordingAndWhenTheFileCannotBeMade) {
    TempFile file("recorder-busy.zrf"), other("recorder-other.zrf");
    Recorder r;
    ASSERT_EQ(r.recorder.Start(file.path()), 1);
    EXPECT_EQ(r.Video(NetworkUnit(1, kFullQ5)), 1);
    EXPECT_EQ(r.recorder.Start(other.path()), 0);
    EXPECT_FALSE(other.Exists());
    EXPECT_EQ(r.recorder.IsRecording(), 1);
    EXPECT_EQ(r.Video(NetworkUnit(2, kPredictedQ5)), 1);  // the running one goes on
    r.recorder.Stop();
    EXPECT_EQ(r.Video(NetworkUnit(3, kFullQ5)), 0);  // idle
    EXPECT_EQ(file.Contents().size(), kBlockSize);

    std::string reason;
    EXPECT_EQ(r.recorder.Start("/nonexistent-folder/x.ZRF", &reason), 0);
    EXPECT_EQ(r.recorder.IsRecording(), 0);
    EXPECT_EQ(reason, "No such file or directory");
}

// A file made for the first picture: nothing before it, nothing replaced before it, and no
// empty file left by a recording that never got one.
TEST(LocalRecorder, AFileMadeAtTheFirstPictureIsMadeOnlyThen) {
    const RecordingFileRule atFirstPicture{CreateMode::Exclusive, true};
    {
        TempFile file("recorder-deferred.zrf");
        Recorder r;
        ASSERT_EQ(r.recorder.Start(file.path(), nullptr, atFirstPicture), 1);
        EXPECT_EQ(r.Video(NetworkUnit(1, kPredictedQ5)), 0);
        EXPECT_EQ(r.Audio(MakeAudioSamples(300, 1)), 0);
        EXPECT_FALSE(file.Exists());
        EXPECT_EQ(r.recorder.Path(), "");
        EXPECT_EQ(r.recorder.BytesWritten(), 0u);
        EXPECT_EQ(r.Video(NetworkUnit(2, kFullQ5)), 1);
        EXPECT_TRUE(file.Exists());
        EXPECT_EQ(r.recorder.Path(), file.path());
        EXPECT_EQ(r.Audio(MakeAudioSamples(300, 2)), 1);  // ends the picture's unit
        r.recorder.Stop();
        EXPECT_EQ(file.Contents().size(), kBlockSize);
        EXPECT_EQ(ReadBack(file.path(), ZK_ZKC).size(), 1u);
    }
    {
        // No full picture at all: no file.
        TempFile file("recorder-none.zrf");
        Recorder r;
        ASSERT_EQ(r.recorder.Start(file.path(), nullptr, atFirstPicture), 1);
        EXPECT_EQ(r.Video(NetworkUnit(1, kPredictedQ5)), 0);
        r.recorder.Stop();
        EXPECT_FALSE(file.Exists());
        EXPECT_TRUE(r.messages.messages.empty());
    }
    {
        // Old style keeps only whole blocks: one small picture leaves nothing, and no file.
        TempFile file("recorder-short.zrf");
        Recorder r(ZK_ZK4);
        ASSERT_EQ(r.recorder.Start(file.path(), nullptr, atFirstPicture), 1);
        EXPECT_EQ(r.Video(NetworkUnit(1, kFullQ5, 500)), 1);
        EXPECT_TRUE(file.Exists());
        r.recorder.Stop();
        EXPECT_FALSE(file.Exists());
    }
    {
        // A file that is there is kept: the first picture stops the recording, saying why.
        TempFile file("recorder-kept.zrf", std::vector<uint8_t>{'k', 'e', 'e', 'p'});
        Recorder r;
        ASSERT_EQ(r.recorder.Start(file.path(), nullptr, atFirstPicture), 1);
        EXPECT_EQ(r.Video(NetworkUnit(1, kFullQ5)), 0);
        EXPECT_EQ(r.recorder.IsRecording(), 0);
        EXPECT_EQ(file.Contents(), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
        ASSERT_EQ(r.messages.messages.size(), 1u);
        EXPECT_EQ(r.messages.messages[0].text, "Запись остановлена");
        EXPECT_EQ(r.messages.messages[0].subject, file.path());
        EXPECT_EQ(r.messages.messages[0].detail, "File exists");
        r.recorder.Stop();
        EXPECT_EQ(file.Contents(), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    }
    {
        // Replacing: the file is emptied only by the first picture.
        TempFile file("recorder-replaced.zrf", std::vector<uint8_t>(3 * kBlockSize, 'x'));
        Recorder r;
        ASSERT_EQ(r.recorder.Start(file.path(), nullptr, {CreateMode::Truncate, true}), 1);
        EXPECT_EQ(r.Video(NetworkUnit(1, kPredictedQ5)), 0);
        EXPECT_EQ(file.Contents().size(), 3 * kBlockSize);
        EXPECT_EQ(r.Video(NetworkUnit(2, kFullQ5)), 1);
        EXPECT_EQ(r.Audio(MakeAudioSamples(300, 2)), 1);
        r.recorder.Stop();
        EXPECT_EQ(ReadBack(file.path(), ZK_ZKC).size(), 1u);
        EXPECT_EQ(file.Contents().size(), kBlockSize);
    }
}

// Two recordings of the same second: each its own file, neither written into the other.
TEST(LocalRecorder, RecordingsUnderOneNameGetFilesOfTheirOwn) {
    fixtures::TempFolder folder;
    const std::string path = LocalRecordingPath(folder.path(), 1268663101);
    for (bool atFirstPicture : {false, true}) {
        SCOPED_TRACE(atFirstPicture ? "made at the first picture" : "made at the start");
        const RecordingFileRule rule{CreateMode::FreeName, atFirstPicture};
        Recorder first, second;
        ASSERT_EQ(first.recorder.Start(path, nullptr, rule), 1);
        ASSERT_EQ(second.recorder.Start(path, nullptr, rule), 1);
        std::vector<uint8_t> a = NetworkUnit(1, kFullQ5, 700, 1),
                             b = NetworkUnit(1, kFullQ5, 900, 2);
        EXPECT_EQ(first.Video(a), 1);
        EXPECT_EQ(second.Video(b), 1);
        EXPECT_EQ(first.Audio(MakeAudioSamples(300, 1)), 1);  // each ends its picture's unit
        EXPECT_EQ(second.Audio(MakeAudioSamples(300, 2)), 1);
        first.recorder.Stop();
        second.recorder.Stop();
        EXPECT_EQ(first.recorder.Path(), path);
        EXPECT_EQ(second.recorder.Path(), folder / "20100315-142501-2.ZRF");
        a[3] = b[3] = kTypeVideoFull;
        a[4] = b[4] = static_cast<uint8_t>(kFullQ5 << 1);
        EXPECT_EQ(ReadBack(first.recorder.Path(), ZK_ZKC), (std::vector<TestUnit>{{false, 0, a}}));
        EXPECT_EQ(ReadBack(second.recorder.Path(), ZK_ZKC), (std::vector<TestUnit>{{false, 0, b}}));
        std::remove(first.recorder.Path().c_str());
        std::remove(second.recorder.Path().c_str());
    }
}

// A full disk: the write fails, the recording stops, and the user is told why.
TEST(LocalRecorder, AFailedWriteStopsTheRecordingWithTheReason) {
    Recorder r;
    ASSERT_EQ(r.recorder.Start("/dev/full"), 1);
    EXPECT_EQ(r.Video(NetworkUnit(1, kFullQ5, 100)), 1);  // still in the first block
    EXPECT_EQ(r.Video(NetworkUnit(2, kPredictedQ5, 5000)), 0);
    EXPECT_EQ(r.recorder.IsRecording(), 0);
    ASSERT_EQ(r.messages.messages.size(), 1u);
    EXPECT_EQ(r.messages.messages[0].text, "Запись остановлена");
    EXPECT_EQ(r.messages.messages[0].subject, "/dev/full");
    EXPECT_EQ(r.messages.messages[0].detail, "No space left on device");
    EXPECT_EQ(r.Audio(MakeAudioSamples(100)), 0);
    r.recorder.Stop();  // nothing more to say
    EXPECT_EQ(r.messages.messages.size(), 1u);
}

// The child's part: records the units under a file size limit that the write of the fourth
// block hits, during the sixth picture, and exits 0 when the recording stopped there with the
// system's reason.
[[noreturn]] void RecordOntoAFillingDisk(const std::string& path,
                                         std::vector<std::vector<uint8_t>> units) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{3 * kBlockSize + 1000, 3 * kBlockSize + 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    Recorder r;
    if (!r.recorder.Start(path)) std::_Exit(3);
    int written = 0;
    for (auto& unit : units) written += r.Video(unit);
    const bool told =
        r.messages.messages.size() == 1 && r.messages.messages[0].detail == "File too large";
    const bool stored = r.recorder.BytesWritten() == 3 * kBlockSize;
    std::_Exit(!r.recorder.IsRecording() && told && stored && written == 5 ? 0 : 1);
}

// The file limit stands for a disk that fills up in the middle of a block: the blocks
// before it stay, whole and readable, and the cut one is taken off. Run in a child process,
// since the limit holds for the whole process.
TEST(LocalRecorderDeathTest, AFullDiskKeepsTheWholeBlocksWritten) {
    TempFile file("recorder-full.zrf");
    std::vector<std::vector<uint8_t>> units;
    for (uint16_t i = 0; i < 8; ++i) units.push_back(NetworkUnit(i, kFullQ5, 3000, i));
    EXPECT_EXIT(RecordOntoAFillingDisk(file.path(), units), ::testing::ExitedWithCode(0), "");
    const std::vector<uint8_t> bytes = file.Contents();
    ASSERT_EQ(bytes.size(), 3 * kBlockSize);
    for (size_t b = 0; b < 3; ++b)
        EXPECT_TRUE(ParseNewStyleHeader(&bytes[b * kBlockSize], true).valid) << "block " << b;
    const std::vector<TestUnit> read = ReadBack(file.path(), ZK_ZKC);
    ASSERT_EQ(read.size(), 4u);  // the fifth picture has no end in the file
    for (size_t i = 0; i < read.size(); ++i) {
        std::vector<uint8_t> stored = units[i];
        stored[3] = kTypeVideoFull;
        stored[4] = static_cast<uint8_t>(kFullQ5 << 1);
        EXPECT_EQ(read[i].bytes, stored) << "picture " << i;
    }
}

// Start and Stop on one thread while another writes, as the window and the live loop do:
// no file is ever closed in the middle of a write, so every file holds whole, valid blocks.
TEST(LocalRecorderThreads, StartAndStopNeverCutAWrite) {
    RecordingMessageSink messages;
    CLocalRecorder recorder(&messages);
    recorder.Setup(ZK_ZKN, ZK_ZKC, 4);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::vector<uint8_t> unit = NetworkUnit(0, kFullQ5, 6000);
        const std::vector<uint8_t> samples = MakeAudioSamples(1500);
        for (uint16_t seq = 0; !done.load(); ++seq) {
            unit = NetworkUnit(seq, kFullQ5, 6000, seq % 4);
            recorder.WriteVideo(unit.data(), static_cast<uint32_t>(unit.size()));
            recorder.WriteAudio(samples.data(), static_cast<uint32_t>(samples.size()));
        }
    });
    TempFile files[2] = {TempFile("recorder-a.zrf"), TempFile("recorder-b.zrf")};
    for (int round = 0; round < 100; ++round) {
        const TempFile& file = files[round % 2];
        ASSERT_EQ(recorder.Start(file.path()), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        EXPECT_EQ(recorder.IsRecording(), 1);
        recorder.Stop();
        const std::vector<uint8_t> bytes = file.Contents();
        ASSERT_EQ(bytes.size() % kBlockSize, 0u) << "round " << round;
        for (size_t b = 0; b < bytes.size(); b += kBlockSize)
            ASSERT_TRUE(ParseNewStyleHeader(&bytes[b], true).valid) << "round " << round;
    }
    done = true;
    writer.join();
    EXPECT_TRUE(messages.messages.empty());
}

TEST(RecordingName, IsTheLocalTimeInTheFolder) {
    const std::time_t t = 1268663101;  // 2010-03-15 14:25:01 in the tests' time zone (UTC)
    EXPECT_EQ(LocalRecordingName(t), "20100315-142501.ZRF");
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"", "20100315-142501.ZRF"},
        {"/", "20100315-142501.ZRF"},  // under two characters: the working directory
        {"/home/user/Capture", "/home/user/Capture/20100315-142501.ZRF"},
        {"/home/user/Capture/", "/home/user/Capture/20100315-142501.ZRF"},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalRecordingPath(c.folder, t), c.path) << c.folder;
}

TEST(RecordingName, PreparingMakesTheFolderOneLevelDeep) {
    TempFile folder("recordings"), deep("missing");
    const std::string path = PrepareLocalRecording(folder.path(), 1268663101);
    EXPECT_EQ(path, folder.path() + "/20100315-142501.ZRF");
    struct stat st {};
    EXPECT_EQ(::stat(folder.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Two levels are not made; the recorder's Start then fails on the path.
    const std::string nested = PrepareLocalRecording(deep.path() + "/inner", 1268663101);
    EXPECT_NE(::stat((deep.path() + "/inner").c_str(), &st), 0);
    CLocalRecorder recorder;
    EXPECT_EQ(recorder.Start(nested), 0);
    ::rmdir(folder.path().c_str());
}

}  // namespace
}  // namespace quorvan
