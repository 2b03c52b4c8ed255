// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/record_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "media/block_format.h"
#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

using fixtures::MakeAudioSamples;
using fixtures::MakeVideoUnit;

// The stream a new-style recording carries: every block's payload, in order.
std::vector<uint8_t> Payloads(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> stream;
    // Bytes after the last whole block are left out without notice, so the caller asserts the file
    // size before it compares payloads.
    for (size_t b = 0; b + kBlockSize <= file.size(); b += kBlockSize)
        stream.insert(stream.end(), file.begin() + b + kBlockHeaderSize,
                      file.begin() + b + kBlockSize);
    return stream;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

TEST(RecordWriterNewStyle, StreamsPiecesUnderFreshHeaders) {
    for (int format : {ZK_ZK9, ZK_ZKC}) {
        SCOPED_TRACE(format);
        const bool bigEndian = UsesBigEndianBlocks(format);
        std::vector<uint8_t> file;
        RecordWriter writer;
        writer.SetFormat(format);
        int64_t now = 1268670208;
        writer.SetClock([&now] { return now++; });  // each header shows when it was written
        writer.SetFrameSkip(3);
        writer.SetChannelMask(0x000F);
        writer.CreateInMemory(&file);

        // 4085 bytes leave the next start code split 3 | 1 by the second header; the audio
        // unit then crosses into a third block.
        const std::vector<uint8_t> first = MakeVideoUnit(format, 2, 4085, kTypeVideoFull, 1);
        const std::vector<uint8_t> second = MakeVideoUnit(format, 3, 4000, kTypeVideoPredicted, 2);
        const std::vector<uint8_t> samples = MakeAudioSamples(300, 3);
        const uint8_t audioHeader[2] = {0xAB, 0xCD};
        ASSERT_TRUE(writer.WriteVideo(first.data(), first.size()));
        // The count includes block headers: 8 + 4085 = 4093, three bytes short of the block end.
        EXPECT_EQ(writer.BytesWritten(), 8u + 4085u);
        ASSERT_TRUE(writer.WriteVideo(second.data(), second.size()));
        ASSERT_TRUE(writer.WriteAudio(2, samples.data(), samples.size(), audioHeader));
        // Three headers of 8 bytes plus 8391 bytes of units make 8415. Two blocks hold only 8176
        // payload bytes, so the last 215 bytes of the audio unit need the third header.
        const uint64_t content = 8 + 4085 + 8 + 4000 + 4 + 2 + 300 + 8;
        EXPECT_EQ(writer.BytesWritten(), content);
        ASSERT_TRUE(writer.Close());
        ASSERT_EQ(file.size(), 3 * kBlockSize);
        // Padding counts as written too: Close takes the total from 8415 to 12288.
        EXPECT_EQ(writer.BytesWritten(), 3 * kBlockSize);

        std::vector<uint8_t> expected = first;
        Append(expected, second);
        // The caller passes bare samples, so the writer itself puts the start code and the two
        // header bytes before them. Video units already arrive with their start code.
        Append(expected, {0x00, 0x00, 0x01, 0xFC, 0xAB, 0xCD});
        Append(expected, samples);
        expected.resize(3 * kBlockPayloadSize, 0);  // zero padding at close
        EXPECT_EQ(Payloads(file), expected);
        // The second unit's start code straddles the second header.
        EXPECT_EQ(file[4093], 0x00);
        EXPECT_EQ(file[4094], 0x00);
        EXPECT_EQ(file[4095], 0x01);
        // The type byte is the first payload byte after the second header, so the code is whole
        // only once the payloads are joined.
        EXPECT_EQ(file[4096 + 8], kTypeVideoPredicted);

        // Block b must show the start time plus b. That holds only if the clock is read exactly
        // once per header; an extra read would shift the later times.
        for (int b = 0; b < 3; ++b) {
            uint8_t expect[8];
            MakeNewStyleHeader(expect, 1268670208 + b, 0x000F, 3, bigEndian);
            EXPECT_EQ(std::vector<uint8_t>(file.begin() + b * kBlockSize,
                                           file.begin() + b * kBlockSize + 8),
                      std::vector<uint8_t>(expect, expect + 8))
                << "block " << b;
        }
    }
}

TEST(RecordWriterNewStyle, FileAndMemoryHoldTheSameBytes) {
    fixtures::TempFile temp("writer-new.zrf");
    std::vector<uint8_t> memory;
    RecordWriter toFile, toMemory;
    for (RecordWriter* w : {&toFile, &toMemory}) {
        w->SetFormat(ZK_ZKC);
        // A fixed clock keeps the headers of the two writers equal even though they write at
        // different moments.
        w->SetClock([] { return int64_t{1268670208}; });
    }
    std::string reason;
    ASSERT_TRUE(toFile.Create(temp.path(), &reason)) << reason;
    toMemory.CreateInMemory(&memory);
    // Unit sizes grow from 1000 to 11307 bytes, so units end at varied places in a block and the
    // larger ones span several.
    for (int i = 0; i < 12; ++i) {
        const std::vector<uint8_t> unit = MakeVideoUnit(ZK_ZKC, i % 4, 1000 + 937 * i);
        const std::vector<uint8_t> samples = MakeAudioSamples(512, i);
        for (RecordWriter* w : {&toFile, &toMemory}) {
            ASSERT_TRUE(w->WriteVideo(unit.data(), unit.size()));
            ASSERT_TRUE(w->WriteAudio(i % 4, samples.data(), samples.size()));
        }
    }
    // Both outputs are compared only after Close, which completes the last block.
    ASSERT_TRUE(toFile.Close(&reason)) << reason;
    ASSERT_TRUE(toMemory.Close());
    EXPECT_EQ(temp.Contents(), memory);
    EXPECT_EQ(memory.size() % kBlockSize, 0u);
    EXPECT_FALSE(toFile.IsOpen());
}

TEST(RecordWriterOldStyle, EmitsWholeBlocksFromStagedUnits) {
    std::vector<uint8_t> file;
    RecordWriter writer;
    writer.SetFormat(ZK_ZK4);
    writer.SetClock([] { return int64_t{1268670208}; });  // 2010-03-15 16:23:28 in UTC
    writer.SetFrameSkip(2);
    writer.CreateInMemory(&file);

    const std::vector<uint8_t> v1 = MakeVideoUnit(ZK_ZK4, 1, 5000, kTypeVideoFull, 1);
    const std::vector<uint8_t> a1 = MakeAudioSamples(4088, 2);
    const std::vector<uint8_t> v2 = MakeVideoUnit(ZK_ZK4, 2, 3500, kTypeVideoPredicted, 3);
    const std::vector<uint8_t> a2 = MakeAudioSamples(1000, 4);
    ASSERT_TRUE(writer.WriteVideo(v1.data(), v1.size()));
    EXPECT_EQ(file.size(), kBlockSize);  // 912 bytes wait for the next unit
    ASSERT_TRUE(writer.WriteAudio(0, a1.data(), a1.size()));
    ASSERT_TRUE(writer.WriteAudio(0, a2.data(), a2.size()));
    EXPECT_EQ(file.size(), 2 * kBlockSize);
    // The 912 waiting bytes and these 3500 make 4412: one payload of 4088 goes out and 324 stay
    // staged.
    ASSERT_TRUE(writer.WriteVideo(v2.data(), v2.size()));
    EXPECT_EQ(file.size(), 3 * kBlockSize);
    ASSERT_TRUE(writer.Close());
    ASSERT_EQ(file.size(), 3 * kBlockSize);  // staged rests are not written

    // The bytes are the year since 2000, month, day, hour, minute and second, then the frame skip:
    // 0A 03 0F 10 17 1C reads 2010-03-15 16:23:28. An audio block differs only in the top bit of
    // the month byte, 0x83 for 0x03.
    const std::vector<uint8_t> videoHeader = {0x0A, 0x03, 0x0F, 0x10, 0x17, 0x1C, 0x02, 0x01};
    const std::vector<uint8_t> audioHeader = {0x0A, 0x83, 0x0F, 0x10, 0x17, 0x1C, 0x02, 0x01};
    auto header = [&](int b) {
        return std::vector<uint8_t>(file.begin() + b * kBlockSize,
                                    file.begin() + b * kBlockSize + 8);
    };
    auto payload = [&](int b) {
        return std::vector<uint8_t>(file.begin() + b * kBlockSize + 8,
                                    file.begin() + (b + 1) * kBlockSize);
    };
    EXPECT_EQ(header(0), videoHeader);
    EXPECT_EQ(header(1), audioHeader);
    EXPECT_EQ(header(2), videoHeader);
    std::vector<uint8_t> video = v1;
    Append(video, v2);
    EXPECT_EQ(payload(0), std::vector<uint8_t>(video.begin(), video.begin() + 4088));
    EXPECT_EQ(payload(1), a1);
    // This block joins the last 912 bytes of v1 to the first 3176 of v2. Audio written between
    // them goes to blocks of its own and does not break the video stream.
    EXPECT_EQ(payload(2), std::vector<uint8_t>(video.begin() + 4088, video.begin() + 8176));
}

TEST(RecordWriterOldStyle, DropsWhatDoesNotFitAndRefusesOtherChannels) {
    std::vector<uint8_t> file;
    RecordWriter writer;
    writer.SetFormat(ZK_ZK4);
    writer.CreateInMemory(&file);
    const std::vector<uint8_t> big(131073, 0x55);
    // A unit that does not fit is refused whole, with nothing written, and the writer stays usable
    // for the next call.
    EXPECT_FALSE(writer.WriteVideo(big.data(), big.size()));
    EXPECT_TRUE(file.empty());
    // A whole staging area fits: 32 blocks go out, 256 bytes stay staged.
    ASSERT_TRUE(writer.WriteVideo(big.data(), 131072));
    EXPECT_EQ(file.size(), 32 * kBlockSize);
    // The 32 blocks took 130816 bytes, so 256 are staged and 130816 are free. One byte more is
    // refused, as room is checked for the whole unit before any block is sent out.
    EXPECT_FALSE(writer.WriteVideo(big.data(), 131072 - 256 + 1));
    EXPECT_TRUE(writer.WriteVideo(big.data(), 131072 - 256));
    const std::vector<uint8_t> samples(32769, 0x11);
    EXPECT_FALSE(writer.WriteAudio(0, samples.data(), samples.size()));
    EXPECT_FALSE(writer.WriteAudio(1, samples.data(), 100));
    EXPECT_FALSE(writer.WriteStream(samples.data(), 100));
    // Audio has its own staging area of 32768 bytes, not reduced by the 256 video bytes still
    // waiting. Eight blocks take 32704 bytes and 64 stay staged.
    EXPECT_TRUE(writer.WriteAudio(0, samples.data(), 32768));
    EXPECT_EQ(file.size(), (64 + 8) * kBlockSize);
}

TEST(RecordWriterOldStyle, UnconvertibleTimeGivesDayZeroAnd255) {
    std::vector<uint8_t> file;
    RecordWriter writer;
    writer.SetFormat(ZK_ZK4);
    // The year for this many seconds is far too large for a calendar conversion, so the writer has
    // to fall back to fixed values.
    writer.SetClock([] { return INT64_MAX; });
    writer.SetFrameSkip(1);
    writer.CreateInMemory(&file);
    const std::vector<uint8_t> samples(4088, 0x22);
    ASSERT_TRUE(writer.WriteAudio(0, samples.data(), samples.size()));
    ASSERT_EQ(file.size(), kBlockSize);
    // Day and month are 0 and the time fields 255, yet the month byte still carries the audio bit,
    // giving 0x80, and the frame skip is kept.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8),
              (std::vector<uint8_t>{0x00, 0x80, 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x01}));
}

TEST(RecordWriter, ReportsCreateAndWriteFailures) {
    RecordWriter writer;
    std::string reason;
    EXPECT_FALSE(writer.Create("/nonexistent-dir/x.zrf", &reason));
    EXPECT_EQ(reason, "No such file or directory");
    EXPECT_FALSE(writer.IsOpen());
    const std::vector<uint8_t> unit = MakeVideoUnit(ZK_ZKC, 0, 6000);
    // Without an open output a write just fails. The failed Create does not spoil the writer,
    // which is opened again below.
    EXPECT_FALSE(writer.WriteVideo(unit.data(), unit.size()));

    // Every write to /dev/full fails with ENOSPC; the failure sticks until Close reports it.
    ASSERT_TRUE(writer.Create("/dev/full", &reason)) << reason;
    EXPECT_FALSE(writer.WriteVideo(unit.data(), unit.size()));
    EXPECT_FALSE(writer.WriteVideo(unit.data(), 10));
    // Cleared so that the text checked below can only come from Close.
    reason.clear();
    EXPECT_FALSE(writer.Close(&reason));
    EXPECT_EQ(reason, "No space left on device");
}

}  // namespace
}  // namespace quorvan
