// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/snapshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "present/video_wnd.h"
#include "present_test_support.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;

// A byte promotes to int before the shift, so the high byte is not lost. Bytes 0x42, 0x4D at
// offset 0 read as 0x4D42. There is no bounds check, so the caller has to establish the vector's
// size first, as the tests below do.
uint32_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8;
}
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The bytes are widened to uint32_t first, because a top byte of 0x80 or more shifted by 24 as
    // an int would land in the sign bit.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    // Binary mode keeps the bytes as stored. A file that does not open yields an empty vector
    // rather than an error, which the size assertion at the start of ExpectFileShows then catches.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under the test temp folder, removed afterwards.
class TempFolder {
  public:
    TempFolder() {
        static int counter = 0;
        // The process id keeps test programs running side by side apart, and the shared counter
        // keeps folders within one process apart.
        m_path = fs::path(testing::TempDir()) /
                 ("snapshot-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        // A folder of the same name can survive a run that ended before its destructor, since
        // process ids recur. Its files would upset the counts taken by Entries().
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    std::string Path(const std::string& name = "") const { return (m_path / name).string(); }
    size_t Entries() const {
        // Counts direct children only: a subfolder counts as one entry whatever it holds.
        return size_t(std::distance(fs::directory_iterator(m_path), fs::directory_iterator()));
    }

  private:
    fs::path m_path;
};

// A 40-byte header with the fields the offset rule reads.
std::vector<uint8_t> Header(uint16_t bitCount, uint32_t compression, uint32_t coloursUsed) {
    std::vector<uint8_t> h(40, 0);
    h[0] = 40;
    h[14] = uint8_t(bitCount);
    h[15] = uint8_t(bitCount >> 8);
    // Both values are stored little-endian, compression in bytes 16 to 19 and the colour count in
    // 32 to 35. A count of 256 sets byte 33 to 1. Width and height stay zero, as the offset does
    // not depend on them here.
    for (int i = 0; i < 4; ++i) {
        h[16 + i] = uint8_t(compression >> (8 * i));
        h[32 + i] = uint8_t(coloursUsed >> (8 * i));
    }
    return h;
}

TEST(BmpHeader, PixelOffsetRule) {
    struct Case {
        uint16_t bitCount;
        uint32_t compression, coloursUsed, offset;
    };
    // The wanted offset is 14 + 40, plus 12 for the masks of compression 3, plus 4 for each
    // palette entry. An explicit colour count adds entries even at 24 bits: two colours give 54 +
    // 8 = 62.
    const Case cases[] = {
        {32, 0, 0, 54},  // a 32-bit display: no table
        {32, 3, 0, 66},  // with BI_BITFIELDS masks
        {16, 3, 0, 66},
        {24, 0, 0, 54},
        {8, 0, 0, 14 + 40 + 1024},  // palettised: 2^8 entries
        {8, 0, 16, 14 + 40 + 64},   // unless biClrUsed says otherwise
        {4, 0, 0, 14 + 40 + 64},
        {1, 0, 0, 14 + 40 + 8},
        {8, 1, 0, 14 + 40 + 1024},  // RLE8
        {4, 2, 0, 14 + 40 + 64},    // RLE4
        {24, 0, 2, 14 + 40 + 8},
        {24, 4, 0, 54},  // compressions above 3 count nothing
        {8, 5, 256, 54},
    };
    for (const Case& c : cases) {
        const auto h = Header(c.bitCount, c.compression, c.coloursUsed);
        EXPECT_EQ(BmpPixelOffset(h.data(), h.size()), c.offset)
            << c.bitCount << " bits, compression " << c.compression << ", " << c.coloursUsed;
    }
    // One byte short of the 40-byte header must give 0 instead of an offset worked out from a
    // partial header.
    EXPECT_EQ(BmpPixelOffset(Header(24, 0, 0).data(), 39), 0u);
    uint8_t file[14];
    EXPECT_FALSE(MakeBmpFileHeader(nullptr, 0, file));
}

TEST(BmpHeader, FileHeaderFields) {
    auto dib = Header(8, 0, 0);
    // The block is header, full palette of 256 entries and 12 bytes of pixels, 1076 in all. The
    // file size field must therefore read 1090 and the pixel offset 1078.
    dib.resize(40 + 1024 + 12, 0);
    uint8_t h[14];
    ASSERT_TRUE(MakeBmpFileHeader(dib.data(), dib.size(), h));
    const std::vector<uint8_t> v(h, h + 14);
    EXPECT_EQ(v[0], 'B');
    EXPECT_EQ(v[1], 'M');
    EXPECT_EQ(Le16(v, 0), 0x4D42u);
    EXPECT_EQ(Le32(v, 2), dib.size() + 14);
    EXPECT_EQ(Le16(v, 6), 0u);
    EXPECT_EQ(Le16(v, 8), 0u);
    EXPECT_EQ(Le32(v, 10), 14u + 40 + 1024);
}

TEST(Dib, RowsBottomUpAndPaddedToFourBytes) {
    // 3 x 2 pixels, 24 bits: rows of 9 bytes padded to 12.
    const uint8_t top[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE},
                                {11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE}};
    // The source stride of 12 is passed separately from the 9 bytes a row uses. The 0xEE filler
    // must not reach the result, where the padding is zero.
    const auto dib = MakeDib(&top[0][0], 12, 3, 2, 24);
    ASSERT_EQ(dib.size(), 40u + 24);
    EXPECT_EQ(Le32(dib, 0), 40u);
    EXPECT_EQ(Le32(dib, 4), 3u);
    EXPECT_EQ(Le32(dib, 8), 2u);  // positive: bottom-up
    EXPECT_EQ(Le16(dib, 12), 1u);
    EXPECT_EQ(Le16(dib, 14), 24u);
    EXPECT_EQ(Le32(dib, 16), 0u);
    EXPECT_EQ(Le32(dib, 20), 24u);
    EXPECT_EQ(Le32(dib, 32), 0u);
    const std::vector<uint8_t> rows(dib.begin() + 40, dib.end());
    const std::vector<uint8_t> want = {11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0,
                                       1,  2,  3,  4,  5,  6,  7,  8,  9,  0, 0, 0};
    EXPECT_EQ(rows, want);

    const uint8_t px[1][8] = {{1, 2, 3, 0xFF, 4, 5, 6, 0xFF}};
    // The fourth byte of each source pixel is 0xFF and must come out as 0, so alpha from the
    // window picture does not get into the DIB.
    const auto dib32 = MakeDib(&px[0][0], 8, 2, 1, 32);
    ASSERT_EQ(dib32.size(), 48u);
    EXPECT_EQ(Le16(dib32, 14), 32u);
    EXPECT_EQ(std::vector<uint8_t>(dib32.begin() + 40, dib32.end()),
              (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
    // An unsupported depth and an empty picture both give an empty vector, which is the failure
    // signal of MakeDib.
    EXPECT_TRUE(MakeDib(&px[0][0], 8, 2, 1, 16).empty());
    EXPECT_TRUE(MakeDib(&px[0][0], 8, 0, 1, 32).empty());
}

TEST(SnapshotPath, NameAndFolderRules) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 4 is May and the name must say 05.
    t.tm_year = 2010 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 17;
    t.tm_hour = 9;
    t.tm_min = 30;
    t.tm_sec = 5;
    EXPECT_EQ(SnapshotFileName(t), "20100517-093005.bmp");  // all four digits of the year
    const std::string n = "20100517-093005.bmp";
    // The NUL case needs the explicit length of 8: built from the literal alone, the string would
    // end after "/tmp/a" and be an ordinary folder.
    const std::pair<std::string, std::string> cases[] = {
        {"", n},
        {"C", n},  // fewer than 2 characters: the current directory
        {"/", n},
        {"/home/u/Capture", "/home/u/Capture/" + n},
        {"/home/u/Capture/", "/home/u/Capture/" + n},  // no second separator
        {"ab", "ab/" + n},
        {"$HOME/x", "$HOME/x/" + n},  // nothing is expanded
        {"~/x", "~/x/" + n},
        {std::string("/tmp/a\0b", 8), ""},  // no path holds a NUL
    };
    for (const auto& [folder, want] : cases) EXPECT_EQ(SnapshotPath(folder, n), want) << folder;
}

TEST(SnapshotPath, CreatesOneFolderLevelOnly) {
    TempFolder temp;
    const std::string folder = temp.Path("Capture");
    const time_t when = 1274088605;  // 2010-05-17 09:30:05 UTC
    const std::string path = PrepareSnapshotPath(folder, when);
    EXPECT_EQ(path, folder + "/20100517-093005.bmp");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(PrepareSnapshotPath(folder, when), path);  // an existing folder is fine

    // Neither level of this path exists. The full path still comes back, so the missing folder
    // only shows when something is written there, and no parent may be created on the way.
    const std::string deep = temp.Path("missing/Capture");
    EXPECT_EQ(PrepareSnapshotPath(deep, when), deep + "/20100517-093005.bmp");
    EXPECT_FALSE(fs::exists(temp.Path("missing")));
}

class SnapshotWindow : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // The format is set before the accelerated path is requested and the window created,
        // because creating the window is what builds the surfaces in that format.
        wnd.SetSurfaceFormatOverride(GetParam());
        wnd.UseDirectDraw(true);
        wnd.SetChannelCount(4);
        wnd.Create(641, 481);  // odd width: 24-bit rows need padding
        wnd.SetLayout(4, 0);
        wnd.ShowLabels(true);
    }
    CVideoWnd wnd;
};

// The file's header and rows against what the window showed.
void ExpectFileShows(const std::vector<uint8_t>& file, const QImage& shown) {
    // This guards the header reads below, the last of which ends at byte 33. An ASSERT in a helper
    // leaves the helper only, not the calling test.
    ASSERT_GE(file.size(), 54u);
    const int bits = shown.depth() == 24 ? 24 : 32;
    // Rounds a row up to a multiple of four: 641 pixels at 24 bits take 1923 bytes and are stored
    // as 1924, while at 32 bits 2564 needs no padding.
    const size_t rowBytes = (size_t(shown.width()) * bits / 8 + 3) & ~size_t(3);
    EXPECT_EQ(Le16(file, 0), 0x4D42u);
    EXPECT_EQ(Le32(file, 2), file.size());
    EXPECT_EQ(Le32(file, 6), 0u);
    EXPECT_EQ(Le32(file, 10), 54u);
    EXPECT_EQ(Le32(file, 14), 40u);
    EXPECT_EQ(Le32(file, 18), uint32_t(shown.width()));
    EXPECT_EQ(Le32(file, 22), uint32_t(shown.height()));
    EXPECT_EQ(Le16(file, 28), uint32_t(bits));
    EXPECT_EQ(Le32(file, 30), 0u);
    ASSERT_EQ(file.size(), 54 + rowBytes * shown.height());
    for (int y = 0; y < shown.height(); ++y) {
        // Rows are stored bottom-up, so the window's row 0 is the last row in the file.
        const uint8_t* row = file.data() + 54 + rowBytes * (shown.height() - 1 - y);
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c(shown.pixel(x, y));
            // The multiplication comes before the division, so the step is 3 or 4 whole bytes. The
            // bytes are blue, green, red, hence the reversed order in the comparison.
            const uint8_t* p = row + x * bits / 8;
            ASSERT_EQ(QColor(p[2], p[1], p[0]), c) << x << "," << y;
            if (bits == 32) {
                ASSERT_EQ(p[3], 0);
            }
        }
        for (size_t pad = size_t(shown.width()) * bits / 8; pad < rowBytes; ++pad)
            ASSERT_EQ(row[pad], 0);
    }
}

TEST_P(SnapshotWindow, FileHoldsWhatTheWindowShowsAndASecondOneReplacesIt) {
    TempFolder temp;
    const std::string path = temp.Path("20100517-093005.bmp");
    const test::Yuv quad[4] = {{128, 128, 255}, {128, 255, 128}, {200, 128, 128}, {60, 90, 170}};
    const auto picture = test::QuadrantPicture(640, 224, quad);
    FrameTime time;
    time.year = 2010, time.month = 5, time.day = 17, time.hour = 9, time.minute = 30;
    ASSERT_EQ(wnd.Present(1, time, picture.data(), 640, 224), 1);
    const QImage first = wnd.Grab();
    // The window picture has 24 bits only for the Rgb24 format. With Rgb565 surfaces it is still
    // 32 bits deep, and the file follows the window picture.
    EXPECT_EQ(first.depth(), GetParam() == Rgb24 ? 24 : 32);
    EXPECT_EQ(wnd.SaveSnapshot(path), 1);
    ExpectFileShows(ReadFile(path), first);
    // The clipboard holds the same picture.
    const QImage pasted = QGuiApplication::clipboard()->image();
    ASSERT_EQ(pasted.size(), first.size());
    EXPECT_TRUE(pasted.convertToFormat(QImage::Format_RGB32) ==
                first.convertToFormat(QImage::Format_RGB32));

    ASSERT_EQ(wnd.Present(2, time, picture.data(), 640, 224), 1);
    const QImage second = wnd.Grab();
    // Without a visible difference between the two pictures, a second save that wrote nothing
    // would pass unnoticed.
    ASSERT_FALSE(second == first);
    EXPECT_EQ(wnd.SaveSnapshot(path), 1);
    ExpectFileShows(ReadFile(path), second);
    EXPECT_EQ(temp.Entries(), 1u);  // one file, no leftovers
}

INSTANTIATE_TEST_SUITE_P(Depths, SnapshotWindow,
                         testing::Values(int(Rgb32), int(Rgb24), int(Rgb565)),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == Rgb24   ? "Bits24"
                                                : info.param == Rgb32 ? "Bits32"
                                                                      : "Display565");
                         });

// A file that cannot be written is reported to the caller, not to the user, and leaves
// nothing behind.
TEST(SnapshotFailures, AreReportedAndWriteNothing) {
    TempFolder temp;
    CVideoWnd wnd;
    wnd.UseDirectDraw(false);
    wnd.Create(64, 48);
    {
        // The inner scope closes the stream, so the file is on disk before it is used as a path
        // component.
        std::ofstream plain(temp.Path("plain-file"));
        plain << "x";
    }
    fs::create_directories(temp.Path("a-folder"));
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing folder", temp.Path("no/such/folder/x.bmp")},
        {"below a regular file", temp.Path("plain-file/x.bmp")},
        {"a folder", temp.Path("a-folder")},
        {"empty path", ""},
        {"a file system that takes no files", "/proc/quorvan-snapshot.bmp"},
    };
    // Each path fails for a different reason, yet the result is the same 0. The checks after the
    // loop make sure no attempt created a parent folder or left a partial file.
    for (const auto& c : cases) {
        EXPECT_EQ(wnd.SaveSnapshot(c.path), 0) << c.what;
    }
    EXPECT_FALSE(fs::exists(temp.Path("no")));
    EXPECT_TRUE(fs::is_empty(temp.Path("a-folder")));
    EXPECT_FALSE(fs::exists("/proc/quorvan-snapshot.bmp"));
    EXPECT_EQ(temp.Entries(), 2u);  // the two made above, nothing else
    // A window that was never created has nothing to save, so even a writable path must give 0 and
    // no file.
    CVideoWnd noWindow;
    EXPECT_EQ(noWindow.SaveSnapshot(temp.Path("none.bmp")), 0);
    EXPECT_FALSE(fs::exists(temp.Path("none.bmp")));
    // The same window writes where it can.
    EXPECT_EQ(wnd.SaveSnapshot(temp.Path("ok.bmp")), 1);
    EXPECT_TRUE(fs::exists(temp.Path("ok.bmp")));
}

}  // namespace
}  // namespace quorvan
