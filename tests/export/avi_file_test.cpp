// SPDX-License-Identifier: GPL-3.0-or-later
// Files from CAviWriter as other programs see them: ffprobe's streams, the sound's bytes,
// and a clean decode by ffmpeg for every codec offered.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "export/avi_test_support.h"
#include "export/avi_writer.h"
#include "frame/frame_model.h"
#include "platform/message_sink.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"

namespace quorvan {

// Test names and failures show the codec, not its bytes.
void PrintTo(const AviCodecOffer& offer, std::ostream* out) {
    *out << offer.name;
}

namespace {

using fixtures::Random;
using fixtures::TempFile;
using test::kAviHeight;
using test::kAviWidth;
using test::MakeAviPicture;

// Writes `pictures` pictures and, after each, one sound unit of `unitBytes` random bytes;
// returns the sound as written.
std::vector<uint8_t> WriteCapture(CAviWriter& writer, int pictures, uint32_t unitBytes,
                                  uint64_t seed = 1) {
    // The seed fixes the bytes, so a failing run can be repeated exactly. Checks in this function
    // are EXPECT, not ASSERT, because ASSERT needs a function that returns void; after a failed
    // write the loop goes on and the returned sound still holds every unit offered.
    Random random(seed);
    std::vector<uint8_t> sound;
    std::vector<uint8_t> unit(unitBytes);
    for (int i = 0; i < pictures; ++i) {
        EXPECT_EQ(writer.WriteVideo(MakeAviPicture(i).data(), 1), kAviOk);
        for (uint8_t& b : unit) b = random.Byte();
        EXPECT_EQ(writer.WriteAudio(unit.data(), unitBytes), kAviOk);
        sound.insert(sound.end(), unit.begin(), unit.end());
    }
    return sound;
}

// 45 pictures at 15 a second last 3 seconds, and 45 units of 1067 bytes give 48015 one-byte A-law
// samples, about 3 seconds at 16000 Hz, so picture and sound run side by side. The chooser and the
// sound format are set before Create.
TEST(AviFile, VideoAndAlawSoundAsWritten) {
    RecordingMessageSink messages;
    CAviWriter writer(&messages);
    FixedAviCodecChooser chooser({AviVideoCodec::kMpeg4, 0, 0});
    writer.SetCodecChooser(&chooser);
    writer.Configure(ZK_ALAW, 16000);
    TempFile file("capture.avi");
    ASSERT_EQ(writer.Create(file.path(), 24, kAviWidth, kAviHeight, nullptr, 15), kAviOk);
    const std::vector<uint8_t> sound = WriteCapture(writer, 45, 1067);
    EXPECT_EQ(writer.VideoFrames(), 45u);
    // A-law takes one byte a sample, so the sample count equals the byte count.
    EXPECT_EQ(writer.AudioSamples(), sound.size());
    ASSERT_EQ(writer.Close(), kAviOk);
    EXPECT_TRUE(messages.messages.empty());

    auto streams = test::ProbeStreams(file.path());
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_type"], "video");
    EXPECT_EQ(streams[0]["codec_name"], "mpeg4");
    EXPECT_EQ(streams[0]["width"], "640");
    EXPECT_EQ(streams[0]["height"], "448");
    EXPECT_EQ(streams[0]["r_frame_rate"], "15/1");
    EXPECT_EQ(streams[0]["nb_read_packets"], "45");
    EXPECT_EQ(streams[1]["codec_type"], "audio");
    EXPECT_EQ(streams[1]["codec_name"], "pcm_alaw");
    EXPECT_EQ(streams[1]["codec_tag"], "0x0006");
    EXPECT_EQ(streams[1]["sample_rate"], "16000");
    EXPECT_EQ(streams[1]["channels"], "1");
    EXPECT_EQ(streams[1]["bits_per_sample"], "8");
    // The unit length is odd, and RIFF pads odd chunks to an even length; comparing every byte
    // shows that no pad byte comes back as sound and that no unit is lost or moved.
    EXPECT_EQ(test::ExtractAudio(file.path(), "alaw"), sound);
}

// Each AudioFormat's units under a description that plays them as the viewer does.
TEST(AviFile, SoundDescriptionPerAudioFormat) {
    // Each row gives the format passed to Configure, then the codec name, the format tag, the raw
    // format used for extraction and the sample width expected from the file. The last two rows, 0
    // and 9, expect unsigned 8-bit sound with the bytes unchanged.
    const struct {
        int format;
        const char *codec, *tag, *raw;
        int bits;
    } cases[] = {
        {ZK_UPCM8, "pcm_u8", "0x0001", "u8", 8},
        {ZK_SPCM8, "pcm_u8", "0x0001", "u8", 8},
        {ZK_UPCM16, "pcm_s16le", "0x0001", "s16le", 16},
        {ZK_SPCM16, "pcm_s16le", "0x0001", "s16le", 16},
        {ZK_ALAW, "pcm_alaw", "0x0006", "alaw", 8},
        {ZK_MLAW, "pcm_mulaw", "0x0007", "mulaw", 8},
        {0, "pcm_u8", "0x0001", "u8", 8},
        {9, "pcm_u8", "0x0001", "u8", 8},
    };
    // Each case has its own writer and file, so no format carries over to the next. A failed
    // ASSERT leaves the whole test, and the remaining rows then do not run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        CAviWriter writer;
        FixedAviCodecChooser chooser({AviVideoCodec::kMjpeg, 0, 0});
        writer.SetCodecChooser(&chooser);
        writer.Configure(c.format, 8000);
        TempFile file("sound.avi");
        ASSERT_EQ(writer.Create(file.path(), 24, kAviWidth, kAviHeight, nullptr, 25), kAviOk);
        // An odd unit: a 16-bit stream takes whole samples only.
        std::vector<uint8_t> sound = WriteCapture(writer, 3, 321, c.format);
        writer.Close();
        std::vector<uint8_t> expected;
        // For 16-bit formats the last byte of each 321-byte unit is dropped and not joined to the
        // next unit: of 963 bytes, those at 320, 641 and 962 go and 960 remain. Signed 8-bit sound
        // has its top bit flipped, since 8-bit PCM in AVI is unsigned: 0x00 becomes 0x80 and 0xff
        // becomes 0x7f.
        for (size_t i = 0; i < sound.size(); ++i) {
            if (c.bits == 16 && i % 321 == 320) continue;
            expected.push_back(c.format == ZK_SPCM8 ? sound[i] ^ 0x80 : sound[i]);
        }
        auto streams = test::ProbeStreams(file.path());
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[1]["codec_name"], c.codec);
        EXPECT_EQ(streams[1]["codec_tag"], c.tag);
        EXPECT_EQ(streams[1]["sample_rate"], "8000");
        EXPECT_EQ(streams[1]["channels"], "1");
        EXPECT_EQ(streams[1]["bits_per_sample"], std::to_string(c.bits));
        EXPECT_EQ(test::ExtractAudio(file.path(), c.raw), expected);
    }
}

// The pieces a timed capture is made of: a picture repeated is a frame that decodes to
// that picture again, for every codec, and silence is the quiet value of the file's format.
TEST(AviFile, RepeatedPicturesAndSilence) {
    // The quiet value is the one stored in the file, not the one the input format uses: ZK_SPCM8
    // input is silent at 0x00 but is written as unsigned, so its row says 0x80.
    const struct {
        AviVideoCodec codec;
        int audioFormat;
        const char* raw;
        uint8_t quiet;
    } cases[] = {{AviVideoCodec::kRawBgr24, ZK_ALAW, "alaw", 0xd5},
                 {AviVideoCodec::kMpeg4, ZK_MLAW, "mulaw", 0xff},
                 {AviVideoCodec::kFfv1, ZK_SPCM8, "u8", 0x80},
                 {AviVideoCodec::kMjpeg, ZK_UPCM8, "u8", 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(AviEncoderName(c.codec));
        CAviWriter writer;
        FixedAviCodecChooser chooser({c.codec, 0, 0});
        writer.SetCodecChooser(&chooser);
        writer.Configure(c.audioFormat, 8000);
        TempFile file("repeat.avi");
        ASSERT_EQ(writer.Create(file.path(), 24, kAviWidth, kAviHeight, nullptr, 10), kAviOk);
        // The refused repeat must also leave no trace in the file: the count below is 5, from two
        // pictures and three repeats.
        EXPECT_EQ(writer.RepeatVideo(), kAviNoPixels) << "nothing to repeat yet";
        const std::vector<uint8_t> unit(100, 0x11);
        ASSERT_EQ(writer.WriteAudio(unit.data(), uint32_t(unit.size())), kAviOk);
        ASSERT_EQ(writer.WriteSilence(5000), kAviOk);  // more than one packet's worth
        ASSERT_EQ(writer.WriteVideo(MakeAviPicture(0).data(), 1), kAviOk);
        // Two different pictures come before the repeats, so a writer that repeated the first
        // instead of the latest would be caught.
        ASSERT_EQ(writer.WriteVideo(MakeAviPicture(9).data(), 1), kAviOk);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(writer.RepeatVideo(), kAviOk);
        EXPECT_EQ(writer.VideoFrames(), 5u);
        EXPECT_EQ(writer.AudioSamples(), 5100u);
        ASSERT_EQ(writer.Close(), kAviOk);

        EXPECT_EQ(test::DecodeErrors(file.path()), "");
        auto streams = test::ProbeStreams(file.path());
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0]["nb_read_packets"], "5");
        // framemd5 prints one line per decoded frame with the hash as its last comma-separated
        // field, and header lines that start with '#'. Keeping only the text from the last comma
        // on drops the timestamps, which differ even between equal pictures.
        auto hashes = fixtures::RunInstalledProgram(
            "ffmpeg", {"-v", "error", "-i", file.path(), "-map", "0:v", "-f", "framemd5", "-"});
        std::vector<std::string> frames;
        for (const std::string& line : fixtures::Lines(hashes.out))
            if (!line.empty() && line[0] != '#') frames.push_back(line.substr(line.rfind(',')));
        ASSERT_EQ(frames.size(), 5u);
        // Without this check, the comparison below would also pass if all five frames decoded to
        // the same picture.
        EXPECT_NE(frames[0], frames[1]);
        for (int i = 2; i < 5; ++i) EXPECT_EQ(frames[size_t(i)], frames[1]) << "frame " << i;

        std::vector<uint8_t> expected(unit);
        if (c.audioFormat == ZK_SPCM8)
            for (uint8_t& b : expected) b ^= 0x80;
        // The silence is added after the flip because c.quiet is already in the file's form; for
        // ZK_SPCM8 the 100 bytes of 0x11 become 0x91, followed by 5000 of 0x80.
        expected.insert(expected.end(), 5000, c.quiet);
        EXPECT_EQ(test::ExtractAudio(file.path(), c.raw), expected);
    }
}

class AviFileCodec : public testing::TestWithParam<AviCodecOffer> {};

// Every codec offered makes a file that ffmpeg decodes without a complaint, upright.
TEST_P(AviFileCodec, DecodesCleanlyAndUpright) {
    RecordingMessageSink messages;
    CAviWriter writer(&messages);
    FixedAviCodecChooser chooser({GetParam().codec, 10, 0});
    writer.SetCodecChooser(&chooser);
    TempFile file("codec.avi");
    ASSERT_EQ(writer.Create(file.path(), 24, kAviWidth, kAviHeight, nullptr, 30), kAviOk);
    // The second argument is true for pictures 0, 7, 14, 21 and 28 and false for the others, so
    // each codec is run with both values.
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(writer.WriteVideo(MakeAviPicture(i).data(), i % 7 == 0), kAviOk);
    ASSERT_EQ(writer.Close(), kAviOk);
    EXPECT_TRUE(messages.messages.empty());

    EXPECT_EQ(test::DecodeErrors(file.path()), "");
    auto streams = test::ProbeStreams(file.path());
    // The sound stream is expected even though this test neither calls Configure nor writes any
    // sound.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["width"], "640");
    EXPECT_EQ(streams[0]["height"], "448");
    EXPECT_EQ(streams[0]["r_frame_rate"], "30/1");
    EXPECT_EQ(streams[0]["nb_read_packets"], "30");

    // The image's upper half is red, its lower half blue.
    const std::vector<uint8_t> rgb = test::FirstPictureRgb(file.path());
    // The size must hold before pixel() indexes the buffer, which has three bytes a pixel and the
    // top row first: pixel(100, 50) starts at (50 * 640 + 100) * 3 = 96300.
    ASSERT_EQ(rgb.size(), size_t(kAviWidth) * kAviHeight * 3);
    auto pixel = [&](int x, int y) { return &rgb[(size_t(y) * kAviWidth + x) * 3]; };
    const uint8_t* top = pixel(100, 50);
    const uint8_t* bottom = pixel(100, kAviHeight - 50);
    // The samples lie 50 rows from the top and bottom edges, well away from the colour boundary,
    // and the limits leave room for lossy codecs. An upside-down picture would show blue at the
    // top and fail.
    EXPECT_GT(top[0], 180);
    EXPECT_LT(top[2], 40);
    EXPECT_LT(bottom[0], 40);
    EXPECT_GT(bottom[2], 180);
}

// The cases come from OfferedAviCodecs() itself, so a codec added to the offer is tested without a
// change here.
INSTANTIATE_TEST_SUITE_P(Offered, AviFileCodec, testing::ValuesIn(OfferedAviCodecs()),
                         [](const testing::TestParamInfo<AviCodecOffer>& info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits or underscores, so each encoder name has to meet that too.
                             return std::string(AviEncoderName(info.param.codec));
                         });

// Past 1 GiB the file goes on in extended chunks with their own index, and stays whole.
TEST(AviFile, PlayablePastOneGibibyte) {
    CAviWriter writer;
    FixedAviCodecChooser chooser({AviVideoCodec::kRawBgr24, 0, 0});
    writer.SetCodecChooser(&chooser);
    TempFile file("large.avi");
    ASSERT_EQ(writer.Create(file.path(), 24, kAviWidth, kAviHeight, nullptr, 25), kAviOk);
    // Raw pictures do not shrink, which makes the size predictable: 1300 * 860160 = 1118208000
    // bytes, above the 1073741824 of 1 GiB. Far fewer pictures, or a compressing codec, would not
    // reach the limit.
    constexpr int kPictures = 1300;  // 860160 bytes each: 1.04 GiB
    const std::vector<uint8_t> picture = MakeAviPicture(0);
    const std::vector<uint8_t> unit(640, 0xd5);
    for (int i = 0; i < kPictures; ++i) {
        ASSERT_EQ(writer.WriteVideo(picture.data(), 1), kAviOk);
        ASSERT_EQ(writer.WriteAudio(unit.data(), uint32_t(unit.size())), kAviOk);
    }
    ASSERT_EQ(writer.Close(), kAviOk);
    EXPECT_GT(std::filesystem::file_size(file.path()), uint64_t(1) << 30);

    auto streams = test::ProbeStreams(file.path());
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["nb_read_packets"], std::to_string(kPictures));
    // Only the length is compared here: 1300 * 640 = 832000 bytes, so sound on both sides of the 1
    // GiB mark must be found.
    EXPECT_EQ(test::ExtractAudio(file.path(), "alaw").size(), kPictures * unit.size());
    // The top-level chunks: "RIFF" size "AVI ", then "RIFF" size "AVIX" ...
    std::ifstream in(file.path(), std::ios::binary);
    std::vector<std::string> forms;
    uint64_t at = 0;
    // The loop ends when twelve bytes can no longer be read, normally at the end of the file; a
    // wrong chunk size lands elsewhere and fails the "RIFF" check or the final size check.
    for (char head[12]; in.seekg(std::streamoff(at)) && in.read(head, sizeof head);) {
        ASSERT_EQ(std::string(head, 4), "RIFF");
        forms.emplace_back(head + 8, 4);
        uint32_t size;
        std::memcpy(&size, head + 4, 4);
        // The stored size leaves out the eight bytes of name and size but includes the form name,
        // and an odd chunk is followed by one pad byte: a size of 11 moves on by 20.
        at += 8 + size + (size & 1);
    }
    ASSERT_GE(forms.size(), 2u);
    EXPECT_EQ(forms[0], "AVI ");
    EXPECT_EQ(forms[1], "AVIX");
    // Equality means the chunks cover the file exactly, with no stray bytes after the last one and
    // no size reaching past the end.
    EXPECT_EQ(at, std::filesystem::file_size(file.path()));
}

}  // namespace
}  // namespace quorvan
