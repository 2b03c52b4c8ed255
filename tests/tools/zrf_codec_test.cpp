// SPDX-License-Identifier: GPL-3.0-or-later
// zrf encode and zrf decode: a Y4M stream through a recording and back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"
#include "support/test_pictures.h"

namespace quorvan {
namespace {

using fixtures::Lines;
using fixtures::RunProgram;
using fixtures::TempFile;

// Drives the zrf program with a small synthetic clip and judges it by exit code, stderr and the
// bytes it writes. MovingPictures makes the pictures, Y4m wraps them into a stream for encode's
// stdin, and the recording that comes out goes back through decode. The tests check the round
// trip, the inputs that encode turns down, and the state of the output folder, also after two
// encodes at once.
constexpr int kWidth = 640, kHeight = 224, kPictures = 6;
// 4:2:0 has a full luma plane and two quarter-size chroma planes: 640 * 224 * 3 / 2 = 215040
// bytes.
constexpr size_t kPictureBytes = kWidth * kHeight * 3 / 2;

std::vector<std::vector<uint8_t>> MovingPictures() {
    std::vector<std::vector<uint8_t>> pictures;
    for (int i = 0; i < kPictures; ++i)
        pictures.push_back(test::MakeTestPicture(kWidth, kHeight, test::TestScene::Natural, 3, i));
    return pictures;
}

// The height goes into the header only; the pictures are appended at whatever size they have, so a
// caller can announce a size that is wrong.
std::string Y4m(const std::vector<std::vector<uint8_t>>& pictures, int height = kHeight) {
    std::string stream = "YUV4MPEG2 W640 H" + std::to_string(height) + " F25:1 Ip A1:1 C420mpeg2\n";
    for (const auto& p : pictures) {
        stream += "FRAME\n";
        stream.append(reinterpret_cast<const char*>(p.data()), p.size());
    }
    return stream;
}

TEST(ZrfCodec, EncodedStreamDecodesBackWithEveryPicture) {
    const auto pictures = MovingPictures();
    TempFile zrf("encoded.zrf");
    // Stdin input, header-mode pictures between full ones, channel 5.
    auto encoded = RunProgram("zrf",
                              {"encode", "--quantiser", "2", "--full-every", "3", "--channel", "5",
                               "-", "-o", zrf.path()},
                              Y4m(pictures));
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;

    auto decoded = RunProgram("zrf", {"decode", zrf.path(), "--yuv", "-o", "-"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    // Raw output has no headers, so six pictures are exactly 1290240 bytes. The loop below steps
    // through them by pointer and needs this to hold.
    ASSERT_EQ(decoded.out.size(), kPictures * kPictureBytes);
    for (int i = 0; i < kPictures; ++i) {
        const auto* got = reinterpret_cast<const uint8_t*>(decoded.out.data()) + i * kPictureBytes;
        EXPECT_GE(test::PicturePsnr(pictures[i].data(), got, kWidth, kHeight), 35.0)
            << "picture " << i;
    }

    auto crcs = RunProgram("zrf", {"decode", zrf.path(), "--framecrc"});
    ASSERT_EQ(crcs.exitCode, 0) << crcs.err;
    auto lines = Lines(crcs.out);
    ASSERT_EQ(lines.size(), size_t(kPictures));
    // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
    // CRC's value open.
    EXPECT_EQ(lines[0].rfind("0, 5, 640, 224, 0x", 0), 0u) << lines[0];

    // Y4M output of the channel carries the pictures' tall pixels and full range.
    auto y4m = RunProgram("zrf", {"decode", zrf.path(), "--y4m", "--channel", "5", "-o", "-"});
    ASSERT_EQ(y4m.exitCode, 0) << y4m.err;
    EXPECT_EQ(y4m.out.rfind("YUV4MPEG2 W640 H224 ", 0), 0u);
    EXPECT_NE(y4m.out.find(" A1:2 C420jpeg XCOLORRANGE=FULL\n"), std::string::npos);
    // After the header line, each picture is "FRAME\n" (6 bytes) and its data: 6 * (6 + 215040) =
    // 1290276 bytes.
    EXPECT_EQ(y4m.out.size(), y4m.out.find('\n') + 1 + kPictures * (6 + kPictureBytes));
}

TEST(ZrfCodec, EncodeRefusesWhatItCannotMake) {
    TempFile out("refused.zrf");
    struct Case {
        std::string input;
        std::vector<std::string> args;
        int exitCode;
        std::string text;
    } cases[] = {
        {"YUV4MPEG2 W320 H240 F25:1 C420\n", {}, 1, "must be 640x224 or 640x272"},
        {"YUV4MPEG2 W640 H224 F25:1 C422\n", {}, 1, "not 4:2:0"},
        {"not a stream\n", {}, 1, "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 W640 H224 F25:1 C420\nFRAME\nshort", {}, 1, "ends inside a picture"},
        {"", {"--quantiser", "15"}, 2, "bad quantiser"},
        // A frame header that never ends, and pictures of another size than the header's:
        // errors, not the end of the stream.
        {"YUV4MPEG2 W640 H224 F25:1 C420\nFRAME" + std::string(5000, ' ') + "\n" +
             std::string(kPictureBytes, '\x80'),
         {},
         1,
         "picture 0: frame header over 4096 bytes"},
        {Y4m(std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(640 * 272 * 3 / 2, 0x80))),
         {},
         1,
         "picture 1: frame header over 4096 bytes; do the pictures have the size the stream "
         "header gives?"},
        {Y4m(MovingPictures(), 272),
         {},
         1,
         "do the pictures have the size the stream header gives?"},
    };
    // With 272-line pictures under a 224-line header, picture 0 takes 215040 of its 261120 bytes.
    // The 46080 left over hold no line end, so they run past the 4096-byte limit as picture 1's
    // frame header.
    for (const auto& c : cases) {
        std::vector<std::string> args{"encode", "-", "-o", out.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto result = RunProgram("zrf", args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.text << ": " << result.err;
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
        EXPECT_FALSE(out.Exists()) << "no half-written output for: " << c.text;
    }
}

TEST(ZrfCodec, EncodeWritesThroughATemporaryFileOfItsOwn) {
    fixtures::TempFolder folder;
    const std::string out = folder / "clip.zrf";
    // A symlink planted where a fixed temporary name would be is left alone.
    const std::string victim = folder / "victim";
    { std::ofstream(victim) << "keep me"; }
    // Writing to this name would follow the link and overwrite the victim.
    ASSERT_EQ(symlink(victim.c_str(), (out + ".part").c_str()), 0);
    auto encoded = RunProgram("zrf", {"encode", "-", "-o", out}, Y4m(MovingPictures()));
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_EQ(fixtures::ReadText(victim), "keep me");
    EXPECT_EQ(Lines(RunProgram("zrf", {"decode", out}).out).size(), size_t(kPictures));

    // Two encodes into one output at once: each finishes whole, and the output is one of them.
    const auto pictures = MovingPictures();
    // 30 pictures against 6: the count decoded later tells which encode came last, and a mixture
    // would give itself away.
    std::vector<std::vector<uint8_t>> longer;
    for (int i = 0; i < 5 * kPictures; ++i) longer.push_back(pictures[i % kPictures]);
    fixtures::CommandResult first, second;
    // The thread writes first and the main thread second, so neither needs a lock. Nothing may
    // return before the join, since destroying a joinable thread ends the program.
    std::thread other([&] { first = RunProgram("zrf", {"encode", "-", "-o", out}, Y4m(longer)); });
    second = RunProgram("zrf", {"encode", "-", "-o", out}, Y4m(pictures));
    other.join();
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    auto decoded = RunProgram("zrf", {"decode", out});
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_TRUE(decoded.err.empty()) << decoded.err;
    const size_t count = Lines(decoded.out).size();
    EXPECT_TRUE(count == longer.size() || count == pictures.size()) << count;
    // The .part entry is the planted link; a temporary file from any of the encodes would be an
    // extra name.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"clip.zrf", "clip.zrf.part", "victim"}));
}

}  // namespace
}  // namespace quorvan
