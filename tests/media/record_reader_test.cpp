// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/record_reader.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "media/block_format.h"
#include "media/record_writer.h"
#include "platform/message_sink.h"
#include "support/recording_fixtures.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::AudioUnit;
using fixtures::BuildRecording;
using fixtures::Delivered;
using fixtures::OpenInMemory;
using fixtures::ReadAll;
using fixtures::TempFile;
using fixtures::TestUnit;
using fixtures::VideoUnit;

// Expected times in the tests are worked out by hand from this instant, so a changed value also
// breaks the year, hour and second checks further down.
constexpr int64_t kSeconds = 1268670208;  // 2010-03-15 16:23:28 UTC
// The 1 between month and day fits a Monday, which 15 March 2010 was. Times read from old-style
// blocks carry 0 in that place, so kTime can only be compared whole with times from new-style
// recordings.
const FrameTime kTime{2010, 3, 1, 15, 16, 23, 28, 0};

// New-style blocks carrying `stream`, cut into 4088-byte payloads (the last one zero-filled).
std::vector<uint8_t> NewStyleBlocks(const std::vector<uint8_t>& stream, int format,
                                    int64_t seconds = kSeconds, uint16_t mask = 1,
                                    uint8_t frameSkip = 1) {
    // Each 4088 bytes of `stream` get a header of their own, all with the same time, mask and
    // frame skip. A 5000-byte stream gives two blocks, 8192 bytes: the second holds 912 stream
    // bytes and 3176 zeros. An empty stream gives an empty file.
    std::vector<uint8_t> file;
    for (size_t at = 0; at < stream.size(); at += kBlockPayloadSize) {
        uint8_t header[8];
        MakeNewStyleHeader(header, seconds, mask, frameSkip, UsesBigEndianBlocks(format));
        file.insert(file.end(), header, header + 8);
        const size_t n = std::min<size_t>(kBlockPayloadSize, stream.size() - at);
        file.insert(file.end(), stream.begin() + at, stream.begin() + at + n);
        // Brings the file back to a multiple of 4096. For a full payload n is 4088 and nothing is
        // added.
        file.resize(file.size() + kBlockPayloadSize - n, 0);
    }
    return file;
}

// One old-style block; payload zero-filled to 4088 bytes.
void AppendOldStyleBlock(std::vector<uint8_t>& file, const std::vector<uint8_t>& payload,
                         bool audio, int second = 28, uint8_t frameSkip = 1, uint8_t mask = 1) {
    // Without this check the last resize would silently cut a longer payload to 4088 bytes.
    // ASSERT_LE needs a function returning void and leaves only this helper; the calling test goes
    // on.
    ASSERT_LE(payload.size(), kBlockPayloadSize);
    // The year counts from 2000. The top bit of the month byte marks an audio block, so March is 3
    // for video and 0x83 for audio. Byte 2 is the day and byte 3 the hour; other tests overwrite
    // these two to get a rejected block or an impossible time.
    const uint8_t header[8] = {10,        static_cast<uint8_t>(3 | (audio ? 0x80 : 0)),
                               15,        16,
                               23,        static_cast<uint8_t>(second),
                               frameSkip, mask};
    file.insert(file.end(), header, header + 8);
    file.insert(file.end(), payload.begin(), payload.end());
    file.resize(file.size() + kBlockPayloadSize - payload.size(), 0);
}

// Old-style video blocks carrying `stream` (the last one zero-filled).
std::vector<uint8_t> OldStyleBlocks(const std::vector<uint8_t>& stream) {
    // Cuts only at payload size, whatever the units are, so a unit or its start code may run on
    // into the next block. All blocks carry second 28; tests that tell blocks apart by time call
    // AppendOldStyleBlock themselves.
    std::vector<uint8_t> file;
    for (size_t at = 0; at < stream.size(); at += kBlockPayloadSize) {
        const size_t n = std::min<size_t>(kBlockPayloadSize, stream.size() - at);
        AppendOldStyleBlock(file, {stream.begin() + at, stream.begin() + at + n}, false);
    }
    return file;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A bare start code that closes the last unit of a hand-made stream. The reader ends a unit where
// it meets the next start code, so without this the last unit would have no end. Having no end of
// its own, it is not delivered.
const std::vector<uint8_t> kEnd = {0, 0, 1, kTypeVideoPredicted};

// Raw file offset of stream byte s in a new-style recording.
uint64_t RawOffset(uint64_t s) {
    // Stream byte 5000 is byte 912 of the second payload: 1 * 4096 + 8 + 912 = 5016. Byte 4088
    // gives 4104, not 4096, because the result points at payload and skips the header.
    return s / kBlockPayloadSize * kBlockSize + kBlockHeaderSize + s % kBlockPayloadSize;
}

// Keeps the order within the kind, which the old-style comparisons rely on.
std::vector<TestUnit> OfKind(const std::vector<TestUnit>& units, bool audio) {
    std::vector<TestUnit> out;
    for (const TestUnit& u : units)
        if (u.audio == audio) out.push_back(u);
    return out;
}

// `a` is taken by value, so the caller's list stays as it was. The same goes for Reversed.
std::vector<TestUnit> Joined(std::vector<TestUnit> a, const std::vector<TestUnit>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<TestUnit> Reversed(std::vector<TestUnit> units) {
    std::reverse(units.begin(), units.end());
    return units;
}

// Stream lengths that put the next unit's start code across a block header, split 1|3,
// 2|2 and 3|1, among ordinary units of all sizes; `maxLength` bounds the ordinary ones.
std::vector<TestUnit> MixedUnits(int format, bool withAudio, size_t overLong) {
    // `overLong` is the length of one extra video unit placed near the end; 0 leaves it out.
    const bool oldStyle = UsesOldStyleBlocks(format);
    // Channels are taken from `seed % channels`, so they run 0 to 7 in the old style and 0 to 15
    // in the new.
    const int channels = oldStyle ? 8 : 16;
    std::vector<TestUnit> units;
    uint64_t stream = 0;  // new style: stream offset of the next unit
    uint32_t seed = 1;
    // The running seed picks the channel and the type, and goes on to VideoUnit. Each third seed
    // gives a full unit: 1 and 2 are predicted, 3 is full.
    auto video = [&](size_t length) {
        const uint8_t type = seed % 3 ? kTypeVideoPredicted : kTypeVideoFull;
        units.push_back(VideoUnit(format, static_cast<int>(seed % channels), length, type, seed));
        ++seed;
        if (!oldStyle) stream += length;
    };
    // Audio takes a seed too, so leaving it out changes the channels and types of the video units
    // that follow. In the old style `n` is ignored, because an audio unit fills exactly one block.
    auto audio = [&](size_t n) {
        if (!withAudio) return;
        units.push_back(AudioUnit(oldStyle ? 0 : static_cast<int>(seed % 4),
                                  oldStyle ? kBlockPayloadSize : n, seed));
        ++seed;
        // A new-style audio unit puts six bytes, the start code and two more, ahead of its
        // samples. Forgetting them here would move the later split points off the block edge.
        if (!oldStyle) stream += 6 + n;
    };
    // In the old style the video stream alone is continuous.
    uint64_t videoStream = 0;
    // Adds one video unit whose length makes the stream stop `before` bytes short of a payload
    // end, so the next start code has that many bytes before the header and the rest after it.
    auto splitAt = [&](int before) {
        uint64_t& at = oldStyle ? videoStream : stream;
        const uint64_t into = at % kBlockPayloadSize;
        const uint64_t target = kBlockPayloadSize - before;
        // With the stream at 5000 and `before` 1, `into` is 912 and `target` 4087, so the length
        // is (4087 + 4088 - 912) % 4088 = 3175, and 8175 is one byte short of the second payload's
        // end. The added payload size keeps the unsigned difference from wrapping when `into` is
        // larger than `target`, as with 4087 against 4085.
        size_t length =
            static_cast<size_t>((target + kBlockPayloadSize - into) % kBlockPayloadSize);
        // Five bytes are the start code plus byte 4, which holds the channel. Adding a whole
        // payload keeps the same place within the block.
        if (length < 5) length += kBlockPayloadSize;
        video(length);
        if (oldStyle) videoStream += length;
    };
    // The lengths run from the shortest unit with a channel byte, through sizes just around one
    // payload, to one that spans about ten blocks. The audio sizes follow from them: 100 gives 101
    // bytes, and 12000 gives a single byte.
    for (size_t length : {5, 6, 100, 4083, 4088, 4089, 5000, 12000, 40000}) {
        video(length);
        if (oldStyle) videoStream += length;
        audio(length % 3000 + 1);
    }
    for (int before : {1, 2, 3}) {
        // In the new style this audio unit comes straight after the split point, so its start code
        // is the one that is cut. In the old style audio sits in blocks of its own, and the next
        // video unit gets the split.
        splitAt(before);
        audio(700);
        if (!oldStyle) {
            // An audio unit's start code across a header as well.
            const uint64_t into = stream % kBlockPayloadSize;
            // The same sum as in splitAt, written out against the new-style offset, with the
            // 300-byte audio unit landing on the split.
            size_t length = static_cast<size_t>(
                (kBlockPayloadSize - before + kBlockPayloadSize - into) % kBlockPayloadSize);
            if (length < 5) length += kBlockPayloadSize;
            video(length);
            audio(300);
        }
    }
    if (overLong) {
        video(overLong);
        if (oldStyle) videoStream += overLong;
    }
    // Ordinary units of 900 to 9400 bytes end the list, so a scan that loses its place in the
    // over-long unit shows up as wrong units after it.
    for (int i = 0; i < 6; ++i) {
        video(900 + 1700 * i);
        if (oldStyle) videoStream += 900 + 1700 * i;
        audio(1 + 97 * i);
    }
    return units;
}

struct Style {
    int format;
    bool swapped;
    // GoogleTest finds this by argument lookup and uses it to print the parameter. It also gives
    // the trace text in the unreadable-block test.
    friend void PrintTo(const Style& s, std::ostream* os) {
        *os << "format " << s.format << (s.swapped ? ", swapped" : "");
    }
};

class RoundTrip : public testing::TestWithParam<Style> {};

// Writer-built recordings read back unit for unit, forwards and backwards, with both scans.
TEST_P(RoundTrip, ReadsBackEveryUnitBothWays) {
    const Style style = GetParam();
    const bool oldStyle = UsesOldStyleBlocks(style.format);
    // The old-style writer stages at most 131072 bytes, so its longest unit stays below.
    const std::vector<TestUnit> units = MixedUnits(style.format, true, oldStyle ? 0 : 200000);
    fixtures::RecordingOptions options;
    options.byteSwapped = style.swapped;
    const std::vector<uint8_t> file = BuildRecording(style.format, units, options);
    // The expected list goes through Delivered because the reader does not hand back every unit as
    // written: the 200000-byte one of the new styles comes out cut to kMaxVideoUnit.
    const std::vector<TestUnit> expected = Delivered(style.format, units);

    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "reference scan" : "fast scan");
        CRecordReader reader;
        OpenInMemory(reader, style.format, file, style.swapped);
        reader.SetReferenceScan(reference);
        const std::vector<TestUnit> forward = ReadAll(reader, false);
        const std::vector<TestUnit> backward = ReadAll(reader, true);
        // Going backwards past the first unit must leave the reader at the very start of the file,
        // not on the first start code.
        EXPECT_EQ(reader.Position(), 0u);
        if (oldStyle) {
            // An audio block inside a video unit comes before that unit either way, so the
            // kinds are compared each in its own order.
            EXPECT_EQ(OfKind(forward, false), OfKind(expected, false));
            EXPECT_EQ(OfKind(forward, true), OfKind(expected, true));
            EXPECT_EQ(OfKind(backward, false), Reversed(OfKind(expected, false)));
            EXPECT_EQ(OfKind(backward, true), Reversed(OfKind(expected, true)));
        } else {
            EXPECT_EQ(forward, expected);
            EXPECT_EQ(backward, Reversed(expected));
        }
        FrameTime time;
        // The time is that of the last block read, so it is still there after the backward pass
        // has run out of units. Only fields that both styles fill alike are compared.
        ASSERT_TRUE(reader.CurrentTime(&time));
        EXPECT_EQ(time.year, 2010);
        EXPECT_EQ(time.second, 28);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, RoundTrip,
                         testing::Values(Style{ZK_ZK4, false}, Style{ZK_ZK4, true},
                                         Style{ZK_ZK9, false}, Style{ZK_ZKC, false},
                                         Style{ZK_ZKC, true}),
                         [](const testing::TestParamInfo<Style>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. The PrintTo text, with its space
                             // and comma, would not do.
                             return "format" + std::to_string(info.param.format) +
                                    (info.param.swapped ? "_swapped" : "");
                         });

TEST(RecordReader, OverLongUnitIsCutToItsFirst131072BytesBothWays) {
    for (int format : {ZK_ZK4, ZK_ZK9, ZK_ZKC}) {
        SCOPED_TRACE(format);
        const TestUnit before = VideoUnit(format, 1, 3000, kTypeVideoFull, 1);
        // 200003 bytes are 68931 more than a read delivers. The excess must be dropped without
        // disturbing `after`, which starts right behind it.
        const TestUnit longUnit = VideoUnit(format, 2, 200003, kTypeVideoPredicted, 2);
        const TestUnit after = VideoUnit(format, 3, 5000, kTypeVideoFull, 3);
        // The stream is cut into blocks by the helpers above and not by the writer, since the
        // old-style writer cannot hold a unit of this length.
        const std::vector<uint8_t> stream =
            Concat({before.bytes, longUnit.bytes, after.bytes, kEnd});
        const std::vector<uint8_t> file =
            UsesOldStyleBlocks(format) ? OldStyleBlocks(stream) : NewStyleBlocks(stream, format);
        const std::vector<TestUnit> expected = {before, Delivered(format, longUnit), after};
        // Checks the expectation itself, so that the comparisons below cannot pass with an uncut
        // unit on both sides.
        ASSERT_EQ(expected[1].bytes.size(), kMaxVideoUnit);
        CRecordReader reader;
        OpenInMemory(reader, format, file);
        EXPECT_EQ(ReadAll(reader, false), expected);
        // Backwards the unit's last bytes are met first, yet the bytes delivered must still be its
        // first 131072.
        EXPECT_EQ(ReadAll(reader, true), Reversed(expected));
    }
}

TEST(RecordReader, EmptyAndTinyUnits) {
    // Audio without samples is passed over; a video unit too short for byte 4 is channel 0.
    const std::vector<uint8_t> stream = Concat({{0, 0, 1, 0xFA, 0, 0},
                                                {0, 0, 1, 0xFB, 7},
                                                {0, 0, 1, 0xF8},
                                                {0, 0, 1, 0xFC, 9, 9, 0x42},
                                                {0, 0, 1, 0xF9, 0x3D, 0x11},
                                                kEnd});
    // Type 0xFC is audio channel 2, counted from 0xFA, and its one sample is the byte after the
    // two header bytes. Byte 4 of the last unit is 0x3D, whose low four bits give channel 13.
    // Audio is delivered without its header, video with its start code.
    const std::vector<TestUnit> expected = {
        {false, 0, {0, 0, 1, 0xF8}},
        {true, 2, {0x42}},
        {false, 13, {0, 0, 1, 0xF9, 0x3D, 0x11}},
    };
    CRecordReader reader;
    const std::vector<uint8_t> file = NewStyleBlocks(stream, ZK_ZKC);
    OpenInMemory(reader, ZK_ZKC, file);
    EXPECT_EQ(ReadAll(reader, false), expected);
    EXPECT_EQ(ReadAll(reader, true), Reversed(expected));
}

TEST(RecordReader, PositionsAfterReads) {
    // Units at known stream offsets: 0, 5000, 5000+3000 (audio), then the end code.
    const TestUnit v0 = VideoUnit(ZK_ZKC, 1, 5000, kTypeVideoFull, 1);
    const TestUnit v1 = VideoUnit(ZK_ZKC, 2, 3000, kTypeVideoPredicted, 2);
    const TestUnit a = AudioUnit(1, 94, 3);
    // The audio header is spelled out because AudioUnit's bytes are the samples alone. The unit
    // takes 6 + 94 bytes from offset 8000, which puts the end code at 8100 and the whole stream in
    // two blocks.
    const std::vector<uint8_t> stream =
        Concat({v0.bytes, v1.bytes, {0, 0, 1, 0xFB, 0, 0}, a.bytes, kEnd});
    const std::vector<uint8_t> file = NewStyleBlocks(stream, ZK_ZKC);
    CRecordReader reader;
    OpenInMemory(reader, ZK_ZKC, file);
    // A read is not told the size of the buffer, so it must have room for the longest unit,
    // kMaxVideoUnit bytes.
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    // Forwards the position names the start code that ended the unit.
    ASSERT_EQ(reader.ReadNext(buffer.data()), 5000u);
    // Stream byte 5000 is raw offset 5016, in the second block.
    EXPECT_EQ(reader.Position(), RawOffset(5000));
    ASSERT_EQ(reader.ReadNext(buffer.data()), 3000u);
    EXPECT_EQ(reader.Position(), RawOffset(8000));
    ASSERT_EQ(reader.ReadNext(buffer.data()), 94u);
    EXPECT_EQ(reader.Audio(), 1);
    EXPECT_EQ(reader.Channel(), 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 94), a.bytes);
    EXPECT_EQ(reader.Position(), RawOffset(8100));
    // The end code has no end: the scan runs to the end of the file and stops there.
    EXPECT_EQ(reader.ReadNext(buffer.data()), 0u);
    EXPECT_EQ(reader.Position(), file.size());
    // A read at the end can be repeated: it returns 0 again and does not move.
    EXPECT_EQ(reader.ReadNext(buffer.data()), 0u);
    EXPECT_EQ(reader.Position(), file.size());
    // Backwards the position is four past the start code's first byte.
    ASSERT_EQ(reader.ReadPrevious(buffer.data()), 94u);
    EXPECT_EQ(reader.Position(), RawOffset(8000) + 4);
    ASSERT_EQ(reader.ReadPrevious(buffer.data()), 3000u);
    EXPECT_EQ(reader.Position(), RawOffset(5000) + 4);
    ASSERT_EQ(reader.ReadPrevious(buffer.data()), 5000u);
    EXPECT_EQ(reader.Position(), RawOffset(0) + 4);
    // With no start code left before it, the read returns 0 and moves from raw offset 12 to 0,
    // where later backward reads stay.
    EXPECT_EQ(reader.ReadPrevious(buffer.data()), 0u);
    EXPECT_EQ(reader.Position(), 0u);
    EXPECT_EQ(reader.ReadPrevious(buffer.data()), 0u);
}

TEST(RecordReader, ForwardThreeThenBackwardOnce) {
    for (int format : {ZK_ZK4, ZK_ZKC}) {
        SCOPED_TRACE(format);
        std::vector<TestUnit> units;
        for (int i = 0; i < 6; ++i)
            units.push_back(VideoUnit(format, i, 2500 + 1500 * i, 0xF8, i + 1));
        const std::vector<uint8_t> file = BuildRecording(format, units);
        CRecordReader reader;
        OpenInMemory(reader, format, file);
        std::vector<uint8_t> buffer(kMaxVideoUnit);
        // The read runs first, as the argument, so Audio and Channel describe the same unit as the
        // bytes in the buffer. `n` is 0 after a failed read, which gives a unit without bytes.
        auto unitOf = [&](uint32_t n) {
            return TestUnit{
                reader.Audio() != 0, reader.Channel(), {buffer.begin(), buffer.begin() + n}};
        };
        for (int i = 0; i < 3; ++i) ASSERT_EQ(unitOf(reader.ReadNext(buffer.data())), units[i]);
        // A change of direction does not repeat the unit just delivered: after units[2] the step
        // back gives units[1]. This differs from a reader that has run into the end of the file,
        // where the last unit comes again.
        EXPECT_EQ(unitOf(reader.ReadPrevious(buffer.data())), units[1]);
        EXPECT_EQ(unitOf(reader.ReadPrevious(buffer.data())), units[0]);
        // And back again: forwards after backwards starts after the unit just delivered.
        EXPECT_EQ(unitOf(reader.ReadNext(buffer.data())), units[1]);
    }
}

TEST(RecordReader, OldStyleVideoUnitBrokenByAudioBlock) {
    const TestUnit unit = VideoUnit(ZK_ZK4, 5, 6000, kTypeVideoFull, 9);
    const TestUnit next = VideoUnit(ZK_ZK4, 2, 1000, kTypeVideoPredicted, 10);
    // The stream is 7004 bytes: 4088 go into block 1 and 2916 into block 3. The first unit
    // therefore ends 1912 bytes into block 3's payload, where the second one starts.
    const std::vector<uint8_t> video = Concat({unit.bytes, next.bytes, kEnd});
    const std::vector<uint8_t> samples = fixtures::MakeAudioSamples(kBlockPayloadSize, 11);
    std::vector<uint8_t> file;
    // An audio block first, then block n (video, second 10), n+1 (audio, 20), n+2 (video, 30).
    AppendOldStyleBlock(file, samples, true, 5);
    AppendOldStyleBlock(file, {video.begin(), video.begin() + 4088}, false, 10);
    AppendOldStyleBlock(file, samples, true, 20);
    AppendOldStyleBlock(file, {video.begin() + 4088, video.end()}, false, 30);

    CRecordReader reader;
    OpenInMemory(reader, ZK_ZK4, file);
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    FrameTime time;
    ASSERT_EQ(reader.ReadNext(buffer.data()), kBlockPayloadSize);
    EXPECT_EQ(reader.Audio(), 1);
    EXPECT_EQ(reader.Position(), kBlockSize);
    // This read starts on the video in block 1, meets the audio block and hands that over first.
    // The position is then past block 2, with the video unit still unfinished.
    ASSERT_EQ(reader.ReadNext(buffer.data()), kBlockPayloadSize);
    EXPECT_EQ(reader.Audio(), 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4088), samples);
    ASSERT_TRUE(reader.CurrentTime(&time));
    EXPECT_EQ(time.second, 20);
    EXPECT_EQ(reader.Position(), 3 * kBlockSize);
    // The audio has overwritten `buffer` in the meantime, so the unit's first 4088 bytes cannot
    // come from there. The reader has to carry the unfinished unit across calls and add the 1912
    // bytes from block 3.
    ASSERT_EQ(reader.ReadNext(buffer.data()), 6000u);
    EXPECT_EQ(reader.Audio(), 0);
    EXPECT_EQ(reader.Channel(), 5);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 6000), unit.bytes);
    ASSERT_TRUE(reader.CurrentTime(&time));
    EXPECT_EQ(time.second, 30);  // the block that held its end
    // The third field is 0 because the old-style header has no place for it.
    EXPECT_EQ(time, (FrameTime{2010, 3, 0, 15, 16, 23, 30, 0}));

    // Backwards from the end the audio block met inside the unit is delivered at once.
    reader.SeekToEnd();
    EXPECT_EQ(reader.Position(), file.size());
    const std::vector<TestUnit> backward = ReadAll(reader, true);
    const TestUnit audio{true, 0, samples};
    // `next` lies wholly in block 3. Reading on back through `unit` meets block 2 before the
    // unit's start is reached, so that audio comes out ahead of it, and block 0 comes last.
    EXPECT_EQ(backward, (std::vector<TestUnit>{next, audio, unit, audio}));
}

TEST(RecordReader, SeekInsideAudioOnlyStretchGivesNextVideoUnit) {
    for (int format : {ZK_ZK4, ZK_ZKC}) {
        SCOPED_TRACE(format);
        const bool oldStyle = UsesOldStyleBlocks(format);
        // Long enough that the old-style writer emits its first blocks before the audio.
        std::vector<TestUnit> units = {VideoUnit(format, 1, 9000, kTypeVideoFull, 1)};
        for (int i = 0; i < 6; ++i)
            units.push_back(AudioUnit(0, oldStyle ? kBlockPayloadSize : 2000, 10 + i));
        units.push_back(VideoUnit(format, 2, 7000, kTypeVideoFull, 2));
        units.push_back(VideoUnit(format, 3, 5000, kTypeVideoPredicted, 3));
        const std::vector<uint8_t> file = BuildRecording(format, units);
        CRecordReader reader;
        OpenInMemory(reader, format, file);
        std::vector<uint8_t> buffer(kMaxVideoUnit);
        // Block 3 lies inside the audio in both layouts.
        ASSERT_TRUE(reader.SetSeekTarget(3 * kBlockSize + 100));
        // In the new style the target is stream byte 12356, and the audio runs from 9000 to 21036.
        // Four audio units still start after the target, and SeekRead must pass them over before
        // it delivers units[7].
        ASSERT_EQ(reader.SeekRead(buffer.data()), 7000u);
        EXPECT_EQ(reader.Audio(), 0);
        EXPECT_EQ(reader.Channel(), 2);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 7000), units[7].bytes);
        // Refused targets.
        EXPECT_FALSE(reader.SetSeekTarget(file.size()));
        EXPECT_EQ(reader.SeekTarget(), 3 * kBlockSize + 100);
        // The last byte is a legal target, but no video unit starts after it, so the read gives 0.
        ASSERT_TRUE(reader.SetSeekTarget(file.size() - 1));
        EXPECT_EQ(reader.SeekRead(buffer.data()), 0u);
    }
}

TEST(RecordReader, BadBlockInTheMiddle) {
    // New style: a unit touching the bad block is lost, one read returns 0, the rest is intact.
    std::vector<TestUnit> units;
    std::vector<uint64_t> starts;  // raw offsets of each unit's start code
    uint64_t stream = 0;
    for (int i = 0; i < 12; ++i) {
        // The lengths grow from 1500 to 9200 bytes, so the units start at changing places within
        // their blocks.
        units.push_back(VideoUnit(ZK_ZKC, i, 1500 + 700 * i, kTypeVideoPredicted, i + 1));
        starts.push_back(RawOffset(stream));
        stream += units.back().bytes.size();
    }
    starts.push_back(RawOffset(stream));  // the end code
    std::vector<uint8_t> file = BuildRecording(ZK_ZKC, units);
    const uint64_t bad = 5;
    // One flipped bit in the last header byte is enough to make the block fail its check. The
    // payload stays as it was, so the loss comes from the rejected header alone.
    file[bad * kBlockSize + 7] ^= 0x40;
    const uint64_t badBegin = bad * kBlockSize, badEnd = badBegin + kBlockSize;
    std::vector<TestUnit> before, after;
    for (size_t i = 0; i < units.size(); ++i) {
        // A unit ends only when the four bytes of the next start code have been read, so that code
        // must lie before the bad block too. With these lengths units 0 to 5 qualify, units 7 to
        // 11 start after the block, and only unit 6 is lost.
        if (starts[i + 1] + 4 <= badBegin) before.push_back(units[i]);
        if (starts[i] >= badEnd) after.push_back(units[i]);
    }
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    ASSERT_LT(before.size() + after.size(), units.size());

    CRecordReader reader;
    OpenInMemory(reader, ZK_ZKC, file);
    std::vector<TestUnit> got = ReadAll(reader, false);
    // The expected list holds units from both sides of the bad block, so ReadAll has to carry on
    // after the read that returns 0 there.
    EXPECT_EQ(got, Joined(before, after));
    // Again by hand, to see the failed read and where it leaves the reader.
    reader.SetPosition(0);
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    for (size_t i = 0; i < before.size(); ++i) ASSERT_NE(reader.ReadNext(buffer.data()), 0u);
    EXPECT_EQ(reader.ReadNext(buffer.data()), 0u);
    // The failed read has already moved past the bad block, so simply reading again goes on with
    // good data.
    EXPECT_EQ(reader.Position(), badEnd);
    ASSERT_EQ(reader.ReadNext(buffer.data()), after[0].bytes.size());
    // Backwards the bad block stops a read at its start.
    reader.SeekToEnd();
    got = ReadAll(reader, true);
    EXPECT_EQ(got, Reversed(Joined(before, after)));
}

// A recording in memory with blocks that cannot be read, like a disk with bad sectors: a
// read touching one fails with an I/O error, and none of it is ever in view.
class BadSectorSource final : public RandomAccessSource {
  public:
    BadSectorSource(const std::vector<uint8_t>& bytes, std::vector<uint64_t> badBlocks)
        : m_memory(bytes.data(), bytes.size()), m_bad(std::move(badBlocks)) {}
    uint64_t Size() const override { return m_memory.Size(); }
    // A read that touches a bad block fails as a whole; no bytes from the good part before it are
    // returned.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
        return Touches(offset, n) ? -1 : m_memory.ReadAt(offset, buffer, n);
    }
    const uint8_t* View(uint64_t offset, size_t n) override {
        return Touches(offset, n) ? nullptr : m_memory.View(offset, n);
    }

  private:
    bool Touches(uint64_t offset, size_t n) const {
        // Tests two half-open ranges for overlap. For block 3, bytes 12288 to 16383, a read of two
        // bytes at 12287 touches it and a read of one byte does not.
        return std::any_of(m_bad.begin(), m_bad.end(), [&](uint64_t b) {
            return offset < (b + 1) * kBlockSize && b * kBlockSize < offset + n;
        });
    }
    MemorySource m_memory;
    std::vector<uint64_t> m_bad;
};

// An unreadable block inside the recording is passed like one that fails its check, both
// ways, and counted; a read that fails at the end still stops there.
TEST(RecordReader, UnreadableBlocksArePassedLikeBadBlocksAndCounted) {
    for (const Style style : {Style{ZK_ZKC, true}, Style{ZK_ZK4, false}}) {
        SCOPED_TRACE(testing::PrintToString(style));
        const std::vector<TestUnit> units = MixedUnits(style.format, true, 0);
        fixtures::RecordingOptions options;
        options.byteSwapped = style.swapped;
        std::vector<uint8_t> file = BuildRecording(style.format, units, options);
        const uint64_t blocks = file.size() / kBlockSize;
        // More than ten blocks keep the last one well apart from blocks 3 and 4 and leave block 5
        // readable for the steps by hand.
        ASSERT_GT(blocks, 10u);
        // Two bad blocks in a row, and the last whole one; then a partial tail.
        const std::vector<uint64_t> bad = {3, 4, blocks - 1};
        file.resize(file.size() + 700, 0x5A);
        // The same recording with zero blocks (which fail every check) in their place.
        std::vector<uint8_t> zeroed = file;
        for (uint64_t b : bad)
            std::fill(zeroed.begin() + b * kBlockSize, zeroed.begin() + (b + 1) * kBlockSize, 0);

        // The reader of the zeroed copy supplies the expected units, so the test does not have to
        // work out which ones the bad blocks destroy.
        CRecordReader reference;
        OpenInMemory(reference, style.format, zeroed, style.swapped);
        const std::vector<TestUnit> forward = ReadAll(reference, false);
        const std::vector<TestUnit> backward = ReadAll(reference, true);
        ASSERT_FALSE(forward.empty());
        // Makes sure the bad blocks cost at least one unit; otherwise the comparison would prove
        // little.
        ASSERT_LT(forward.size(), units.size());
        // A block that was read but failed its check does not count as unreadable.
        EXPECT_EQ(reference.UnreadableBlocks(), 0u);

        CRecordReader reader;
        reader.SetFormat(style.format);
        ASSERT_TRUE(reader.OpenSource(std::make_unique<BadSectorSource>(file, bad), style.swapped));
        EXPECT_EQ(ReadAll(reader, false), forward);
        EXPECT_EQ(reader.UnreadableBlocks(), 3u);
        // Stopped at the partial tail, which is no unreadable block but the end.
        EXPECT_EQ(reader.Position(), blocks * kBlockSize);
        // The last whole block was skipped on the way, but the final read stopped at the tail, and
        // SkippedBlock speaks only of the latest read.
        EXPECT_EQ(reader.SkippedBlock(), 0);
        EXPECT_EQ(ReadAll(reader, true), backward);
        // The count goes up with each pass over a bad block, so the same three blocks met twice
        // give 6.
        EXPECT_EQ(reader.UnreadableBlocks(), 6u);
        EXPECT_EQ(reader.Position(), 0u);

        // By hand: the first read that meets block 3 moves past it, then past block 4.
        std::vector<uint8_t> buffer(kMaxVideoUnit);
        reader.SetPosition(0);
        while (reader.ReadNext(buffer.data()) != 0) ASSERT_LE(reader.Position(), 3 * kBlockSize);
        EXPECT_EQ(reader.SkippedBlock(), 1);
        EXPECT_EQ(reader.Position(), 4 * kBlockSize);
        // Each read that returns 0 passes a single bad block, so two in a row take two reads.
        EXPECT_EQ(reader.ReadNext(buffer.data()), 0u);
        EXPECT_EQ(reader.SkippedBlock(), 1);
        EXPECT_EQ(reader.Position(), 5 * kBlockSize);
        // Backwards from inside block 5, the unreadable block 4 sends the reader to its start.
        reader.SetPosition(5 * kBlockSize + 100);
        while (reader.ReadPrevious(buffer.data()) != 0)
            ASSERT_GE(reader.Position(), 5 * kBlockSize);
        EXPECT_EQ(reader.SkippedBlock(), 1);
        EXPECT_EQ(reader.Position(), 4 * kBlockSize);
    }
}

TEST(RecordReader, OldStyleBadBlockKeepsThePartialUnit) {
    const TestUnit unit = VideoUnit(ZK_ZK4, 3, 9000, kTypeVideoFull, 4);
    const TestUnit next = VideoUnit(ZK_ZK4, 4, 2000, kTypeVideoPredicted, 5);
    const std::vector<uint8_t> video = Concat({unit.bytes, next.bytes, kEnd});
    // The 11004 stream bytes fill three blocks, and the 9000-byte unit runs through all of them.
    std::vector<uint8_t> file = OldStyleBlocks(video);
    file[kBlockSize + 2] = 0;  // day 0: block 1 is rejected
    CRecordReader reader;
    OpenInMemory(reader, ZK_ZK4, file);
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    EXPECT_EQ(reader.ReadNext(buffer.data()), 0u);
    // The read stops behind the rejected block, but the 4088 bytes gathered from block 0 are kept.
    // In the new style, a unit broken this way is lost.
    EXPECT_EQ(reader.Position(), 2 * kBlockSize);
    // The unit goes on in block 2, without the rejected block's bytes.
    std::vector<uint8_t> spliced(unit.bytes.begin(), unit.bytes.begin() + 4088);
    // Block 1 held unit bytes 4088 to 8175. What remains is 4088 + 824 = 4912 bytes.
    spliced.insert(spliced.end(), unit.bytes.begin() + 8176, unit.bytes.end());
    ASSERT_EQ(reader.ReadNext(buffer.data()), spliced.size());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + spliced.size()), spliced);
}

TEST(RecordReader, BlockAttributesComeFromAcceptedBlocks) {
    // Old style: frameSkip and channelMask from video blocks, not from audio or bad blocks.
    const TestUnit unit = VideoUnit(ZK_ZK4, 1, 3000, kTypeVideoFull, 1);
    const std::vector<uint8_t> video = Concat({unit.bytes, kEnd});
    std::vector<uint8_t> file;
    // Each of the three blocks has its own frame skip and mask, so a value taken from the wrong
    // block is recognised at once: 3 and 0x05 are the only ones that may show.
    AppendOldStyleBlock(file, video, false, 1, 3, 0x05);
    AppendOldStyleBlock(file, std::vector<uint8_t>(4088, 7), true, 2, 9, 0x7F);
    std::vector<uint8_t> bad;
    AppendOldStyleBlock(bad, {}, false, 61, 11, 0x22);  // second 61: rejected
    file.insert(file.end(), bad.begin(), bad.end());
    CRecordReader reader;
    OpenInMemory(reader, ZK_ZK4, file);
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    ASSERT_EQ(reader.ReadNext(buffer.data()), 3000u);
    EXPECT_EQ(reader.FrameSkip(), 3);
    EXPECT_EQ(reader.ChannelMask(), 0x05);
    // Jumps straight to the audio block; the rest of block 0 holds only the end code and zeros.
    reader.SetPosition(kBlockSize);
    ASSERT_EQ(reader.ReadNext(buffer.data()), kBlockPayloadSize);
    EXPECT_EQ(reader.FrameSkip(), 3);
    EXPECT_EQ(reader.ChannelMask(), 0x05);
    EXPECT_EQ(reader.ReadNext(buffer.data()), 0u);
    EXPECT_EQ(reader.FrameSkip(), 3);
    EXPECT_EQ(reader.ChannelMask(), 0x05);

    // New style: a backward read clears the channel mask in the big-endian layout only.
    for (int format : {ZK_ZK9, ZK_ZKC}) {
        const std::vector<TestUnit> units = {VideoUnit(format, 1, 3000),
                                             VideoUnit(format, 2, 3000)};
        fixtures::RecordingOptions options;
        // A mask with only its high byte set shows a mix-up of byte order: read the wrong way
        // round it would be 0x0003.
        options.channelMask = 0x0300;
        options.frameSkip = 4;
        const std::vector<uint8_t> rec = BuildRecording(format, units, options);
        CRecordReader r;
        OpenInMemory(r, format, rec);
        ASSERT_NE(r.ReadNext(buffer.data()), 0u);
        EXPECT_EQ(r.ChannelMask(), 0x0300);
        EXPECT_EQ(r.FrameSkip(), 4);
        ASSERT_NE(r.ReadNext(buffer.data()), 0u);
        // A backward read has to follow forward ones here, so that there is a mask to clear. The
        // frame skip stays in both layouts.
        ASSERT_NE(r.ReadPrevious(buffer.data()), 0u);
        EXPECT_EQ(r.ChannelMask(), format == ZK_ZKC ? 0 : 0x0300) << format;
        EXPECT_EQ(r.FrameSkip(), 4);
    }
}

TEST(RecordReaderFiles, EmptyAndPartialBlockFilesHaveNoBlocks) {
    // No bytes at all, and one byte short of a block.
    for (size_t size : {size_t{0}, size_t{4095}}) {
        SCOPED_TRACE(size);
        TempFile temp("short.zrf", std::vector<uint8_t>(size, 0));
        CRecordReader reader;
        RecordingMessageSink sink;
        reader.SetMessageSink(&sink);
        // A file without a whole block still opens, and no message is sent. That there is nothing
        // to read shows only in the reads.
        ASSERT_TRUE(reader.Open(temp.path(), 0));
        EXPECT_TRUE(sink.messages.empty());
        EXPECT_EQ(reader.Size(), size);
        std::vector<uint8_t> buffer(kMaxVideoUnit);
        EXPECT_EQ(reader.ReadNext(buffer.data()), 0u);
        EXPECT_EQ(reader.Position(), 0u);
        EXPECT_EQ(reader.ReadPrevious(buffer.data()), 0u);
        // Targets must lie below the size, so 0 is refused for the empty file and accepted for the
        // other.
        EXPECT_EQ(reader.SetSeekTarget(0), size ? 1 : 0);
        EXPECT_EQ(reader.SeekRead(buffer.data()), 0u);
        // No block has been read, so there is no time to report and a null pointer is accepted.
        EXPECT_FALSE(reader.CurrentTime(nullptr));
        if (size) {
            // A position inside the partial block can be set, but a failed read in either
            // direction leaves it at 100 and does not move to a block edge.
            ASSERT_TRUE(reader.SetPosition(100));
            EXPECT_EQ(reader.ReadPrevious(buffer.data()), 0u);  // the block cannot be read
            EXPECT_EQ(reader.Position(), 100u);
            EXPECT_EQ(reader.ReadNext(buffer.data()), 0u);
            EXPECT_EQ(reader.Position(), 100u);
        }
    }
}

// Recordings larger than the file's read-ahead window, with a ragged tail that is never read:
// from the file they read as from memory, and a backward listing from the end starts at the
// last whole block.
TEST(RecordReaderFiles, ReadAheadServesBothDirectionsAndTheRaggedTailIsSkipped) {
    struct Case {
        int format;
        size_t tail;  // bytes after the last whole block
    };
    const Case cases[] = {{ZK_ZKC, 0}, {ZK_ZKC, 1}, {ZK_ZKC, 100}, {ZK_ZK9, 4095}, {ZK_ZK4, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", tail " << c.tail);
        const bool oldStyle = UsesOldStyleBlocks(c.format);
        std::vector<TestUnit> units;
        // Lengths run from 9000 to at most 28453 bytes, well below the limit at which units are
        // cut, and the channels stay within 0 to 3.
        for (int i = 0; units.size() < 160; ++i) {
            units.push_back(VideoUnit(c.format, i % 4, 9000 + 397 * (i % 50), kTypeVideoFull, i));
            if (i % 3 == 0) units.push_back(AudioUnit(0, oldStyle ? kBlockPayloadSize : 1000, i));
        }
        const std::vector<uint8_t> whole = BuildRecording(c.format, units);
        // The recording must be larger than two windows, or the file could be read without the
        // window ever having to move on.
        ASSERT_GT(whole.size(), 2 * ReadOnlyFile::kWindowSize);
        std::vector<uint8_t> bytes = whole;
        bytes.resize(whole.size() + c.tail, 0x5A);
        // What the whole blocks alone give, in memory; new style keeps the written order.
        CRecordReader blocksOnly;
        OpenInMemory(blocksOnly, c.format, whole);
        const std::vector<TestUnit> forward = ReadAll(blocksOnly, false);
        blocksOnly.SeekToEnd();
        const std::vector<TestUnit> backward = ReadAll(blocksOnly, true);
        if (!oldStyle) EXPECT_EQ(forward, Delivered(c.format, units));
        ASSERT_GE(backward.size(), units.size());

        TempFile file("ragged.zrf", bytes);
        TempFile clip("ragged-clip.zrf");
        CRecordReader reader;
        reader.SetFormat(c.format);
        ASSERT_TRUE(reader.Open(file.path(), 0));
        ASSERT_EQ(reader.Size(), bytes.size());
        EXPECT_EQ(ReadAll(reader, false), forward);
        reader.SeekToEnd();
        // The end is that of the last whole block, not of the file: with a tail of 100 bytes the
        // position is 100 less than Size.
        EXPECT_EQ(reader.Position(), whole.size());
        EXPECT_EQ(ReadAll(reader, true), backward);
        // Forwards again after going back, and a seek in the middle, as from memory.
        CRecordReader memory;
        OpenInMemory(memory, c.format, bytes);
        std::vector<uint8_t> a(kMaxVideoUnit), b(kMaxVideoUnit);
        // Halfway, a third of the way, and near the start, so the targets jump backwards through
        // the file.
        for (uint64_t target :
             {whole.size() / 2, whole.size() / 3, uint64_t{5 * kBlockSize + 77}}) {
            ASSERT_TRUE(reader.SetSeekTarget(target));
            ASSERT_TRUE(memory.SetSeekTarget(target));
            const uint32_t n = reader.SeekRead(a.data());
            ASSERT_EQ(n, memory.SeekRead(b.data()));
            EXPECT_EQ(std::memcmp(a.data(), b.data(), n), 0);
            for (int step = 0; step < 20; ++step) {
                // Saving a clip of the last blocks reads elsewhere in the file.
                if (step == 10)
                    ASSERT_TRUE(reader.SaveClip(whole.size() - 3 * kBlockSize, whole.size() - 1,
                                                clip.path()));
                // Three steps back, then four forward, over and over. The direction keeps
                // changing, and the clip at step 10 falls in the middle of a forward run.
                const bool back = step % 7 < 3;
                const uint32_t na =
                    back ? reader.ReadPrevious(a.data()) : reader.ReadNext(a.data());
                const uint32_t nb =
                    back ? memory.ReadPrevious(b.data()) : memory.ReadNext(b.data());
                // The lengths must agree before memcmp uses one of them for both buffers.
                ASSERT_EQ(na, nb) << step;
                EXPECT_EQ(std::memcmp(a.data(), b.data(), na), 0) << step;
                EXPECT_EQ(reader.Position(), memory.Position()) << step;
            }
        }
    }
}

// Every block a forward scan reads reaches the observer once, in order, bad ones too.
TEST(RecordReader, BlockObserverSeesEveryBlockOfAForwardScanOnce) {
    struct Seen final : BlockObserver {
        // Notes the block's start and whether its header was accepted. Several reads may take
        // units from one block, but it must be noted only once.
        void OnBlock(uint64_t blockStart, const BlockHeaderInfo& header) override {
            blocks.push_back({blockStart, header.valid});
        }
        std::vector<std::pair<uint64_t, bool>> blocks;
    };
    for (int format : {ZK_ZK4, ZK_ZKC}) {
        SCOPED_TRACE(format);
        const bool oldStyle = UsesOldStyleBlocks(format);
        std::vector<TestUnit> units;
        for (int i = 0; i < 12; ++i) {
            units.push_back(VideoUnit(format, i % 4, 2500 + 900 * i, kTypeVideoPredicted, i + 1));
            if (i % 4 == 1) units.push_back(AudioUnit(0, oldStyle ? kBlockPayloadSize : 700, i));
        }
        std::vector<uint8_t> file = BuildRecording(format, units);
        // Block 3 is damaged in the way its style detects: an impossible day in the old one, a
        // failing check in the new one.
        const size_t bad = 3;
        if (oldStyle)
            file[bad * kBlockSize + 2] = 0;  // day 0
        else
            file[bad * kBlockSize + 7] ^= 0x40;
        file.resize(file.size() + 1000, 0);  // a tail that is no block
        CRecordReader reader;
        OpenInMemory(reader, format, file);
        Seen seen;
        reader.SetBlockObserver(&seen);
        ReadAll(reader, false);
        std::vector<std::pair<uint64_t, bool>> expected;
        // The division drops the 1000-byte tail, which must not reach the observer. The bad block
        // is expected, with its flag false.
        for (uint64_t b = 0; b < file.size() / kBlockSize; ++b)
            expected.push_back({b * kBlockSize, b != bad});
        EXPECT_EQ(seen.blocks, expected);
    }
}

TEST(RecordReaderFiles, ByteSwappedImageAndItsClip) {
    std::vector<TestUnit> units;
    for (int i = 0; i < 10; ++i) {
        units.push_back(VideoUnit(ZK_ZKC, i, 3000 + 1100 * i, kTypeVideoFull, i + 1));
        units.push_back(AudioUnit(i % 4, 333, i + 50));
    }
    const std::vector<uint8_t> plain = BuildRecording(ZK_ZKC, units);
    fixtures::RecordingOptions swappedOptions;
    swappedOptions.byteSwapped = true;
    std::vector<uint8_t> image = BuildRecording(ZK_ZKC, units, swappedOptions);
    ASSERT_NE(image, plain);
    image.resize(image.size() + 700, 0xEE);  // a drive's tail need not be whole blocks
    TempFile imageFile("drive.img", image);

    CRecordReader reader;
    ASSERT_TRUE(reader.Open(imageFile.path(), 1));
    // The 700 tail bytes count as one 512-byte sector, so Size is 512 more than the whole blocks
    // and 188 less than the file.
    EXPECT_EQ(reader.Size(), image.size() / 512 * 512);  // drive size comes from the geometry
    EXPECT_EQ(ReadAll(reader, false), Delivered(ZK_ZKC, units));

    // A clip of blocks 1-3 (from inside block 1 to inside block 3), in plain byte order.
    TempFile clip("clip.zrf");
    // The range 4106 to 12293 is widened to whole blocks, 4096 to 16384, which are blocks 1 to 3.
    ASSERT_TRUE(reader.SaveClip(kBlockSize + 10, 3 * kBlockSize + 5, clip.path()));
    const std::vector<uint8_t> clipped = clip.Contents();
    EXPECT_EQ(clipped,
              std::vector<uint8_t>(plain.begin() + kBlockSize, plain.begin() + 4 * kBlockSize));
    CRecordReader clipReader;
    ASSERT_TRUE(clipReader.Open(clip.path(), 0));
    CRecordReader plainReader;
    // Units cut off at the edges of the clip are missing from both readings alike, so the file is
    // compared with the same bytes in memory and not with `units`.
    OpenInMemory(plainReader, ZK_ZKC, clipped);
    const std::vector<TestUnit> fromClip = ReadAll(clipReader, false);
    EXPECT_FALSE(fromClip.empty());
    EXPECT_EQ(fromClip, ReadAll(plainReader, false));

    // The whole image up to its last whole block.
    ASSERT_TRUE(reader.SaveClip(0, reader.Size() - 1, clip.path()));
    EXPECT_EQ(clip.Contents(), plain);
}

TEST(RecordReaderFiles, CurrentTimeRules) {
    fixtures::RecordingOptions a, b;
    a.seconds = kSeconds;
    // One hour and five seconds later: 16:23:28 becomes 17:23:33, so the two recordings cannot be
    // confused.
    b.seconds = kSeconds + 3600 + 5;
    const std::vector<TestUnit> units = {VideoUnit(ZK_ZKC, 0, 2000), VideoUnit(ZK_ZKC, 1, 2000)};
    TempFile fileA("a.zrf", BuildRecording(ZK_ZKC, units, a));
    TempFile fileB("b.zrf", BuildRecording(ZK_ZKC, units, b));
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    CRecordReader reader;
    FrameTime time;
    EXPECT_FALSE(reader.CurrentTime(&time));
    ASSERT_TRUE(reader.Open(fileA.path(), 0));
    EXPECT_FALSE(reader.CurrentTime(&time));  // no block read yet
    ASSERT_NE(reader.ReadNext(buffer.data()), 0u);
    ASSERT_TRUE(reader.CurrentTime(&time));
    EXPECT_EQ(time, kTime);
    reader.Close();
    EXPECT_FALSE(reader.CurrentTime(&time));  // closed
    ASSERT_TRUE(reader.Open(fileB.path(), 0));
    // Opening does not clear the time. It answers with the previous recording's last block until a
    // block of the new one has been read.
    ASSERT_TRUE(reader.CurrentTime(&time));
    EXPECT_EQ(time, kTime);  // still the last block read, from the previous recording
    ASSERT_NE(reader.ReadNext(buffer.data()), 0u);
    ASSERT_TRUE(reader.CurrentTime(&time));
    EXPECT_EQ(time, (FrameTime{2010, 3, 1, 15, 17, 23, 33, 0}));

    // An accepted old-style block may still carry an impossible hour.
    std::vector<uint8_t> old;
    const std::vector<uint8_t> video = Concat({VideoUnit(ZK_ZK4, 0, 100).bytes, kEnd});
    AppendOldStyleBlock(old, video, false);
    // Byte 3 is the hour. The block with hour 30 is still accepted, since its unit is delivered;
    // only the conversion to a time fails.
    old[3] = 30;
    CRecordReader oldReader;
    OpenInMemory(oldReader, ZK_ZK4, old);
    ASSERT_EQ(oldReader.ReadNext(buffer.data()), 100u);
    EXPECT_FALSE(oldReader.CurrentTime(&time));
}

TEST(RecordReaderFiles, SetPositionAndClipLimits) {
    const std::vector<TestUnit> units = {VideoUnit(ZK_ZKC, 0, 20000), VideoUnit(ZK_ZKC, 1, 9000)};
    const std::vector<uint8_t> bytes = BuildRecording(ZK_ZKC, units);
    TempFile file("limits.zrf", bytes);
    CRecordReader reader;
    TempFile clip("limits-clip.zrf");
    EXPECT_FALSE(reader.SaveClip(0, 4096, clip.path()));  // not open
    ASSERT_TRUE(reader.Open(file.path(), 0));
    const uint64_t size = reader.Size();
    ASSERT_EQ(size, bytes.size());

    struct Move {
        uint64_t to;
        bool moves;
    };
    for (const Move& m : {Move{size - 1, true}, Move{size, false}, Move{size + 4096, false},
                          Move{~uint64_t{0}, false}, Move{0, true}}) {
        // Returns to a known place before each move, so a refused move shows as an unchanged
        // position.
        ASSERT_TRUE(reader.SetPosition(12345));
        EXPECT_EQ(reader.SetPosition(m.to), m.moves ? 1 : 0) << m.to;
        EXPECT_EQ(reader.Position(), m.moves ? m.to : 12345u) << m.to;
    }

    struct Clip {
        uint64_t from, to;
        bool saved;
        uint64_t begin, end;
    };
    // `begin` and `end` are the bytes the clip should hold: `from` rounded down and `to` rounded
    // up to 4096. For 4095 to 4097 that makes two blocks out of two bytes.
    const Clip clips[] = {
        {4096, 4096, false, 0, 0},       // empty
        {8192, 4096, false, 0, 0},       // inverted
        {0, size, false, 0, 0},          // reaches the end
        {0, size - 1, true, 0, size},    //
        {4097, 4098, true, 4096, 8192},  // inside one block
        {4095, 4097, true, 0, 8192},     //
    };
    for (const Clip& c : clips) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        EXPECT_EQ(reader.SaveClip(c.from, c.to, clip.path()), c.saved ? 1 : 0);
        // A refused clip must not leave an empty file behind.
        EXPECT_EQ(clip.Exists(), c.saved);
        if (c.saved) {
            EXPECT_EQ(clip.Contents(),
                      std::vector<uint8_t>(bytes.begin() + c.begin, bytes.begin() + c.end));
            // Clears the way for the next case, whose existence check would otherwise find this
            // file.
            std::remove(clip.path().c_str());
        }
    }
    EXPECT_FALSE(reader.SaveClip(0, 4096, "/nonexistent-dir/clip.zrf"));
}

// A clip over the recording it is cut from would leave only the clip: refused by any name.
TEST(RecordReaderFiles, AClipNeverReplacesItsOwnRecording) {
    const std::vector<uint8_t> bytes =
        BuildRecording(ZK_ZKC, {VideoUnit(ZK_ZKC, 0, 20000), VideoUnit(ZK_ZKC, 1, 9000)});
    fixtures::TempFolder folder;
    const std::string path = folder / "rec.zrf";
    {
        // The inner scope closes the stream, so the bytes are on file before the links are made
        // and the reader opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The hard link is a second name for the same file, and the symbolic link resolves to it.
    // Comparing path strings would miss both.
    ASSERT_EQ(::link(path.c_str(), (folder / "hard.zrf").c_str()), 0);
    ASSERT_EQ(::symlink("rec.zrf", (folder / "soft.zrf").c_str()), 0);
    CRecordReader reader;
    EXPECT_FALSE(reader.IsSource(path));  // not open
    ASSERT_TRUE(reader.Open(path, 0));
    for (const std::string name : {"rec.zrf", "hard.zrf", "soft.zrf"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(reader.IsSource(folder / name));
        // Cleared first, so that an EINVAL found afterwards comes from this SaveClip.
        errno = 0;
        EXPECT_EQ(reader.SaveClip(0, kBlockSize, folder / name), 0);
        EXPECT_EQ(errno, EINVAL);
        // The recording keeps its full size, so the refusal came before the target was opened for
        // writing.
        EXPECT_EQ(fixtures::ReadText(path).size(), bytes.size());
    }
    // Another file of the same bytes is a target like any other.
    const std::string copy = folder / "copy.zrf";
    std::filesystem::copy_file(path, copy);
    EXPECT_FALSE(reader.IsSource(copy));
    // The copy already exists and is replaced by the clip of one block.
    EXPECT_EQ(reader.SaveClip(0, kBlockSize, copy), 1);
    EXPECT_EQ(fixtures::ReadText(copy).size(), kBlockSize);
    // The exact list also shows that no temporary file was left in the folder.
    EXPECT_EQ(folder.Names(),
              (std::vector<std::string>{"copy.zrf", "hard.zrf", "rec.zrf", "soft.zrf"}));
}

TEST(RecordReader, ClipSpanRounding) {
    const uint64_t big = uint64_t{1} << 40;
    struct Case {
        uint64_t from, to, size;
        bool ok;
        uint64_t begin, end;
    };
    // In the third case both ends move up a block, so the span is exactly 1 GiB and passes. In the
    // fifth, 8500 rounds down to 8192, which is also where the last whole block ends, so nothing
    // is left to copy. The last is refused because its end equals the size.
    const Case cases[] = {
        {0, kMaxClipBytes, big, true, 0, kMaxClipBytes},  // exactly 1 GiB
        {1, kMaxClipBytes + 1, big, false, 0, 0},         // rounds to 1 GiB + 4096
        {4096, kMaxClipBytes + 1, big, true, 4096, kMaxClipBytes + 4096},
        {0, 9000, 10000, true, 0, 8192},  // a trailing partial block is not copied
        {8500, 9000, 10000, false, 0, 0},
        {0, 1, 4096, true, 0, 4096},
        {0, 4096, 4096, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The outputs are checked only for accepted spans; for a refused one the test promises
        // nothing about them.
        uint64_t begin = 0, end = 0;
        EXPECT_EQ(CRecordReader::ClipSpan(c.from, c.to, c.size, &begin, &end), c.ok)
            << c.from << ".." << c.to << " of " << c.size;
        if (c.ok) {
            EXPECT_EQ(begin, c.begin);
            EXPECT_EQ(end, c.end);
        }
    }
}

// A large recording of zero blocks that never holds its bytes.
class ZeroSource final : public RandomAccessSource {
  public:
    explicit ZeroSource(uint64_t size) : m_size(size) {}
    uint64_t Size() const override { return m_size; }
    int64_t ReadAt(uint64_t offset, void* buffer, size_t n) override {
        // Counts calls, including those past the end, so that a test can tell whether the source
        // was touched at all.
        ++reads;
        if (offset >= m_size) return 0;
        // Near the end the read is short: 10 bytes asked for with 4 left gives 4.
        const size_t count = static_cast<size_t>(std::min<uint64_t>(n, m_size - offset));
        std::memset(buffer, 0, count);
        return static_cast<int64_t>(count);
    }
    int reads = 0;

  private:
    uint64_t m_size;
};

TEST(RecordReader, ClipOverOneGibibyteIsRefusedBeforeCopying) {
    CRecordReader reader;
    auto source = std::make_unique<ZeroSource>(uint64_t{3} << 30);
    // The reader takes over the source, and this plain pointer stays behind to look at the
    // counter. It may be used only while the reader still holds the source.
    ZeroSource* zero = source.get();
    ASSERT_TRUE(reader.OpenSource(std::move(source), 0));
    TempFile clip("huge.zrf");
    // The start rounds down to 0 and the end up to 1 GiB + 4096, one block over the limit.
    EXPECT_FALSE(reader.SaveClip(100, kMaxClipBytes + 5, clip.path()));
    EXPECT_FALSE(reader.SaveClip(0, (uint64_t{2} << 30), clip.path()));
    EXPECT_FALSE(clip.Exists());
    // No read at all means the size was judged before copying, and that opening the source reads
    // nothing either.
    EXPECT_EQ(zero->reads, 0);
}

TEST(RecordReaderFiles, OpenErrorReachesTheSink) {
    struct Case {
        std::string path;
        const char* reason;
    };
    // The first two reasons are the system's own error texts. The third is the reader's, since
    // opening a character device would succeed.
    const Case cases[] = {
        {"/nonexistent-dir/missing.zrf", "No such file or directory"},
        {"/tmp", "Is a directory"},
        {"/dev/zero", "a character device is neither a regular file nor a block device"}};
    for (const Case& c : cases) {
        RecordingMessageSink sink;
        CRecordReader reader;
        reader.SetMessageSink(&sink);
        EXPECT_EQ(reader.Open(c.path, 0), 0);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.Size(), 0u);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, "Open Error");
        EXPECT_EQ(sink.messages[0].subject, c.path);
        EXPECT_EQ(sink.messages[0].detail, c.reason);
    }
    // Without a sink of its own the reader reports to the default one.
    RecordingMessageSink fallback;
    SetDefaultMessageSink(&fallback);
    CRecordReader reader;
    EXPECT_EQ(reader.Open("/nonexistent-dir/x.zrf", 1), 0);
    // The default sink is shared by the whole program and `fallback` lives on this stack. It is
    // taken back before the ASSERT, which could leave the test early and let a dangling pointer
    // stay behind.
    SetDefaultMessageSink(nullptr);
    ASSERT_EQ(fallback.messages.size(), 1u);
    EXPECT_EQ(fallback.messages[0].text, "Open Error");
}

// A drive or disk image the user may not read: "Open Error" with the system's reason. Root
// reads anything, so then the open runs in a child that has become nobody.
TEST(RecordReaderFiles, ADriveWithoutReadRightsGivesOpenErrorWithTheReason) {
    fixtures::RecordingOptions swapped;
    swapped.byteSwapped = true;
    TempFile image("no-rights.img", BuildRecording(ZK_ZKC, {VideoUnit(ZK_ZKC, 0, 5000)}, swapped));
    ASSERT_EQ(::chmod(image.path().c_str(), 0), 0);
    // The child sends its findings through a pipe, because a failed check inside it would be lost
    // to the parent's test run.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // 77: cannot become an ordinary user; 78: the file is not reachable as one.
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(77);
        }
        struct stat st {};
        // stat needs no read right on the file, only passage through its folders. If it fails, the
        // folder is closed to this user and the test would see the wrong error.
        if (::stat(image.path().c_str(), &st) != 0) ::_exit(78);
        RecordingMessageSink sink;
        CRecordReader reader;
        reader.SetMessageSink(&sink);
        // The return value, the open state and the messages are joined with bars, so an extra
        // message changes the string as well.
        std::string result =
            std::to_string(reader.Open(image.path(), 1)) + "|" + std::to_string(reader.IsOpen());
        for (const UserMessage& m : sink.messages)
            result += "|" + m.text + "|" + m.subject + "|" + m.detail;
        // The child leaves by _exit, which runs no destructors for the objects it shares in copy
        // with the parent and does not return into the test runner. A short write gives exit code
        // 1.
        const bool written = ::write(pipeFds[1], result.data(), result.size()) ==
                             static_cast<ssize_t>(result.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeFds[1]);
    // The parent's own write end has to be closed by now: while one is open, read would wait for
    // more instead of returning 0 at the end.
    std::string result;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) result.append(chunk, n);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal fails here, before its exit code is looked at.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot run as an ordinary user here";
    if (WEXITSTATUS(status) == 78) GTEST_SKIP() << "the temp folder is closed to nobody";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(result, "0|0|Open Error|" + image.path() + "|" + std::strerror(EACCES));
}

// Recordings of every kind of damage: random and foreign blocks, start codes of every type
// (across headers too), zero runs, a trailing partial block.
std::vector<uint8_t> RandomRecording(fixtures::Random& random, int format, size_t blocks) {
    const bool oldStyle = UsesOldStyleBlocks(format);
    // A third of the recordings or slightly more end on a whole block. The rest have up to 8190
    // bytes more, which can include a block whose header is left random.
    std::vector<uint8_t> file(blocks * kBlockSize + random.Below(3) * random.Below(4096));
    for (uint8_t& b : file) {
        const uint32_t r = random.Below(100);
        // Zeros and ones are far more common than chance would have them, and 0xF8 to 0xFF get a
        // share of their own, so whole and broken start codes turn up throughout.
        b = r < 30   ? 0
            : r < 38 ? 1
            : r < 46 ? static_cast<uint8_t>(0xF8 + random.Below(8))
                     : random.Byte();
    }
    const uint8_t types[] = {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0x01, 0xB3};
    for (size_t n = random.Below(12 * static_cast<uint32_t>(blocks) + 1); n > 0; --n) {
        // The place may be anywhere, also across a block edge or the end of the file; there only
        // the part that fits is written.
        const size_t at = random.Below(static_cast<uint32_t>(file.size()));
        const uint8_t code[4] = {0, 0, 1, types[random.Below(9)]};
        for (size_t i = 0; i < 4 && at + i < file.size(); ++i) file[at + i] = code[i];
    }
    // Headers go in after the start codes and overwrite what fell on them, so about eight blocks
    // in ten have a well-formed header.
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t* h = &file[b * kBlockSize];
        const uint32_t kind = random.Below(10);
        if (kind < 2) continue;  // foreign bytes
        if (oldStyle) {
            // The fields are within their ranges, and byte 7 stays below 128 so that its top bit
            // is clear.
            const uint8_t header[8] = {10,
                                       static_cast<uint8_t>(1 + random.Below(12)),
                                       static_cast<uint8_t>(1 + random.Below(31)),
                                       static_cast<uint8_t>(random.Below(24)),
                                       static_cast<uint8_t>(random.Below(60)),
                                       static_cast<uint8_t>(random.Below(60)),
                                       static_cast<uint8_t>(random.Below(256)),
                                       static_cast<uint8_t>(random.Below(128))};
            std::memcpy(h, header, 8);
            // Kinds 2 and 3 become audio. The mark may be the top bit of the month byte or of byte
            // 7, and both are used.
            if (kind < 4) h[random.Below(2) ? 1 : 7] |= 0x80;  // audio
        } else {
            MakeNewStyleHeader(h, kSeconds + random.Below(5), static_cast<uint16_t>(random.Next()),
                               random.Byte(), UsesBigEndianBlocks(format));
        }
    }
    return file;
}

// The fast forward scan against the byte-at-a-time register on the same operations.
TEST(RecordReader, FastScanDeliversWhatTheReferenceScanDelivers) {
    // A fixed seed makes each run repeat the same recordings and operations, so a reported round
    // and step can be found again.
    fixtures::Random random(2024);
    std::vector<uint8_t> a(kMaxVideoUnit), b(kMaxVideoUnit);
    int delivered = 0;
    for (int round = 0; round < 90; ++round) {
        const int format = (int[]){ZK_ZK4, ZK_ZK9, ZK_ZKC}[round % 3];
        const bool swapped = round % 5 == 1;
        std::vector<uint8_t> file;
        if (round % 2 == 0) {
            file = RandomRecording(random, format, 1 + random.Below(40));
        } else {
            // Writer-built, then damaged by flipped bytes.
            std::vector<TestUnit> units = MixedUnits(format, true, round % 6 == 1 ? 150000 : 0);
            file = BuildRecording(format, units);
            for (int n = random.Below(20); n > 0; --n)
                file[random.Below(static_cast<uint32_t>(file.size()))] ^= 1 << random.Below(8);
        }
        CRecordReader fast, reference;
        OpenInMemory(fast, format, file, swapped);
        OpenInMemory(reference, format, file, swapped);
        reference.SetReferenceScan(true);
        for (int op = 0; op < 400; ++op) {
            // Three quarters of the operations read forwards, 13 in 100 go back, and the rest are
            // split evenly between moving and seeking. The state left by one operation carries
            // over into the next.
            const uint32_t r = random.Below(100);
            uint32_t na = 0, nb = 0;
            if (r < 75) {
                na = fast.ReadNext(a.data());
                nb = reference.ReadNext(b.data());
            } else if (r < 88) {
                na = fast.ReadPrevious(a.data());
                nb = reference.ReadPrevious(b.data());
            } else if (r < 94) {
                // The range includes the file size and one more, so refused positions are tried as
                // well.
                const uint64_t p = random.Below(static_cast<uint32_t>(file.size() + 2));
                EXPECT_EQ(fast.SetPosition(p), reference.SetPosition(p));
            } else {
                const uint64_t p = random.Below(static_cast<uint32_t>(file.size() + 2));
                EXPECT_EQ(fast.SetSeekTarget(p), reference.SetSeekTarget(p));
                // Runs even when the target was refused; both readers then still have their
                // earlier target and must agree on it.
                na = fast.SeekRead(a.data());
                nb = reference.SeekRead(b.data());
            }
            SCOPED_TRACE(testing::Message() << "round " << round << " op " << op);
            ASSERT_EQ(na, nb);
            ASSERT_EQ(fast.Position(), reference.Position());
            ASSERT_EQ(fast.FrameSkip(), reference.FrameSkip());
            ASSERT_EQ(fast.ChannelMask(), reference.ChannelMask());
            FrameTime ta, tb;
            ASSERT_EQ(fast.CurrentTime(&ta), reference.CurrentTime(&tb));
            if (na) {
                ++delivered;
                ASSERT_LE(na, kMaxVideoUnit);
                ASSERT_EQ(fast.Audio(), reference.Audio());
                ASSERT_EQ(fast.Channel(), reference.Channel());
                ASSERT_EQ(0, std::memcmp(a.data(), b.data(), na));
            }
        }
    }
    // There are 90 * 400 = 36000 operations, so at least about one in seven must have delivered a
    // unit.
    EXPECT_GT(delivered, 5000);  // the rounds exercised real units, not only failures
}

// What a reader shows after each of a fixed run of operations.
struct Observed {
    uint32_t length;
    uint64_t position;
    int frameSkip;
    uint16_t channelMask;
    int timeValid;
    FrameTime time;
    int audio, channel;
    uint32_t lastLength;
    std::vector<uint8_t> unit;
    // The defaulted comparison covers all fields, the unit's bytes included, so a leftover in any
    // of them counts as a difference.
    friend bool operator==(const Observed&, const Observed&) = default;
};

std::vector<Observed> Observe(CRecordReader& reader) {
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    std::vector<Observed> seen;
    // The read has already run when this is called, as its result is the argument. The time starts
    // out zeroed, so two readers without a valid time do not differ by stray memory.
    auto note = [&](uint32_t n) {
        Observed o{n,  reader.Position(), reader.FrameSkip(), reader.ChannelMask(), 0,
                   {}, reader.Audio(),    reader.Channel(),   reader.Length(),      {}};
        o.timeValid = reader.CurrentTime(&o.time);
        o.unit.assign(buffer.begin(), buffer.begin() + n);
        seen.push_back(o);
    };
    // Shows the state before the first read, where something left over from an earlier recording
    // would be seen first.
    note(0);  // before any read
    for (int i = 0; i < 3; ++i) note(reader.ReadNext(buffer.data()));
    note(reader.ReadPrevious(buffer.data()));
    reader.SetSeekTarget(reader.Size() / 2);
    note(reader.SeekRead(buffer.data()));
    reader.SeekToEnd();
    // 200 reads each way go on past both ends of the smaller recordings, so repeated reads at the
    // limits are compared too.
    for (int i = 0; i < 200; ++i) note(reader.ReadPrevious(buffer.data()));
    for (int i = 0; i < 200; ++i) note(reader.ReadNext(buffer.data()));
    return seen;
}

// A reader reset after any recording, in any format and scan and stopped anywhere inside a
// unit, reads the next recording exactly as a new one does.
TEST(RecordReader, ResetReaderMatchesANewOne) {
    fixtures::Random random(77);
    struct Case {
        int format;  // -1: left as a new reader has it
        bool swapped;
        std::vector<uint8_t> file;
    };
    // The cases differ in style, byte order and damage. The second sets no format, so it reads
    // properly only if the reset has brought back the configured one.
    const Case cases[] = {
        {ZK_ZKC, false, BuildRecording(ZK_ZKC, MixedUnits(ZK_ZKC, true, 150000))},
        {-1, false, BuildRecording(kConfiguredVideoFormat, MixedUnits(ZK_ZKC, true, 0))},
        {ZK_ZK4, true,
         [] {
             fixtures::RecordingOptions swapped;
             swapped.byteSwapped = true;
             return BuildRecording(ZK_ZK4, MixedUnits(ZK_ZK4, true, 0), swapped);
         }()},
        {ZK_ZK9, false, RandomRecording(random, ZK_ZK9, 30)},
        {ZK_ZK4, false, RandomRecording(random, ZK_ZK4, 30)},
        {ZK_ZKC, false, std::vector<uint8_t>(100, 0)},  // no whole block
    };
    auto open = [](CRecordReader& reader, const Case& c) {
        if (c.format >= 0) reader.SetFormat(c.format);
        reader.OpenSource(std::make_unique<MemorySource>(c.file.data(), c.file.size()), c.swapped);
    };
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    // All 36 ordered pairs are tried, including a recording after itself.
    for (size_t b = 0; b < std::size(cases); ++b) {
        for (size_t c = 0; c < std::size(cases); ++c) {
            SCOPED_TRACE(testing::Message() << "case " << c << " after case " << b);
            CRecordReader reused;
            open(reused, cases[b]);
            // The scan is switched for every other case, so that the reset has to cope with either
            // setting.
            reused.SetReferenceScan(b % 2 == 0);
            // Stop inside units: forwards, then part of a backward one.
            for (int i = 0; i < 7; ++i) reused.ReadNext(buffer.data());
            // Three quarters into the file is seldom a unit's edge, so the backward read starts in
            // the middle of one.
            reused.SetPosition(cases[b].file.size() * 3 / 4);
            reused.ReadPrevious(buffer.data());
            reused.ResetToNew();
            EXPECT_FALSE(reused.IsOpen());
            EXPECT_EQ(reused.Format(), kConfiguredVideoFormat);
            open(reused, cases[c]);
            CRecordReader fresh;
            open(fresh, cases[c]);
            // Compared inside EXPECT_TRUE, so a failure does not print the bytes of hundreds of
            // units.
            EXPECT_TRUE(Observe(reused) == Observe(fresh));
        }
    }
}

}  // namespace
}  // namespace quorvan
