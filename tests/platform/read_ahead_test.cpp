// SPDX-License-Identifier: GPL-3.0-or-later
// A file read ahead on threads of its own serves the bytes it holds, in order or after a
// jump, and survives being cut or closed while those threads read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/file.h"
#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

using fixtures::TempFile;

constexpr size_t kWindow = ReadOnlyFile::kWindowSize;

std::vector<uint8_t> RandomBytes(size_t n, uint64_t seed) {
    fixtures::Random random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = random.Byte();
    return bytes;
}

// Reads [at, at + n) both ways a reader does, and checks them against the file's bytes.
void ExpectBytes(ReadOnlyFile& file, const std::vector<uint8_t>& bytes, uint64_t at, size_t n) {
    const size_t expected = at >= bytes.size() ? 0 : std::min(n, bytes.size() - size_t(at));
    std::vector<uint8_t> got(n);
    ASSERT_EQ(file.ReadAt(at, got.data(), n), static_cast<int64_t>(expected)) << at;
    ASSERT_EQ(std::memcmp(got.data(), bytes.data() + at, expected), 0) << at;
    if (expected == n) {
        const uint8_t* view = file.View(at, n);
        if (view) ASSERT_EQ(std::memcmp(view, bytes.data() + at, n), 0) << at;
    }
}

TEST(FileReadAhead, ServesTheFileInOrderAcrossWindowsAndAfterJumps) {
    // More windows than the read-ahead holds, and a ragged end.
    const std::vector<uint8_t> bytes = RandomBytes(19 * kWindow + 12345, 1);
    TempFile path("read-ahead.bin", bytes);
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path.path(), nullptr));
    file.SetReadAhead();
    for (uint64_t at = 0; at < 9 * kWindow; at += 4096) {
        ExpectBytes(file, bytes, at, 4096);
        ExpectBytes(file, bytes, at + 8, 8);
    }
    // Across a window boundary, served straight from the file.
    ExpectBytes(file, bytes, 9 * kWindow - 100, 300);
    // A jump back ends the read-ahead; reads go on right.
    ExpectBytes(file, bytes, 5000, 4096);
    for (uint64_t at = 9 * kWindow; at < bytes.size() + 8192; at += 4096)
        ExpectBytes(file, bytes, at, 4096);
    // Asked again after the jump, from a point in the middle to the end.
    file.SetReadAhead();
    for (uint64_t at = 3 * kWindow + 4096; at < bytes.size(); at += 65536)
        ExpectBytes(file, bytes, at, 65536);
}

// Every hand-over between the reading threads and the reader, many times over: none may be
// missed (the reader would wait for ever).
TEST(FileReadAhead, ReadsThroughAgainAndAgain) {
    const std::vector<uint8_t> bytes = RandomBytes(16 * kWindow + 4096, 3);
    TempFile path("read-ahead-again.bin", bytes);
    ReadOnlyFile file;
    for (int round = 0; round < 30; ++round) {
        ASSERT_TRUE(file.Open(path.path(), nullptr));
        file.SetReadAhead();
        uint64_t sum = 0;
        for (uint64_t at = 0; at < bytes.size(); at += 4096) {
            const uint8_t* view = file.View(at, 4096);
            ASSERT_NE(view, nullptr) << at;
            sum += view[round % 4096];
        }
        uint64_t expected = 0;
        for (uint64_t at = 0; at < bytes.size(); at += 4096) expected += bytes[at + round % 4096];
        ASSERT_EQ(sum, expected);
    }
}

// The reading threads may be in the middle of a read when the file is cut or closed: what
// lies beyond the cut then comes short (or as it was read before the cut), never wrong.
TEST(FileReadAhead, AFileCutOrClosedWhileReadAheadNeverGoesWrong) {
    const std::vector<uint8_t> bytes = RandomBytes(24 * kWindow, 2);
    TempFile path("read-ahead-cut.bin", bytes);
    ReadOnlyFile file;
    ASSERT_TRUE(file.Open(path.path(), nullptr));
    file.SetReadAhead();
    for (uint64_t at = 0; at < kWindow; at += 4096) ExpectBytes(file, bytes, at, 4096);
    const uint64_t cut = 3 * kWindow + 100;
    ASSERT_EQ(::truncate(path.path().c_str(), static_cast<off_t>(cut)), 0);
    std::vector<uint8_t> got(4096);
    bool shortSeen = false;
    for (uint64_t at = kWindow; at < bytes.size(); at += 4096) {
        const int64_t n = file.ReadAt(at, got.data(), got.size());
        ASSERT_GE(n, 0) << at;
        ASSERT_LE(n, 4096) << at;
        ASSERT_EQ(std::memcmp(got.data(), bytes.data() + at, size_t(n)), 0) << at;
        if (at + 4096 <= cut) ASSERT_EQ(n, 4096) << at;
        shortSeen = shortSeen || n < 4096;
    }
    EXPECT_TRUE(shortSeen);

    // Closed and opened again at once, while the threads still read.
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(file.Open(path.path(), nullptr));
        file.SetReadAhead();
        ExpectBytes(file, bytes, 0, 4096);
        if (round % 2) file.Close();
    }
    // Read after an Open without asking again: no read-ahead, the same bytes.
    ASSERT_TRUE(file.Open(path.path(), nullptr));
    ExpectBytes(file, bytes, 2 * kWindow, 4096);
}

}  // namespace
}  // namespace quorvan
