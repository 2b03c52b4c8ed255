// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/synthetic_disk.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "media/block_format.h"

namespace quorvan::fixtures {

// Computes a disk's contents from its shape instead of storing them: ReadAt returns zeros, with an
// 8-byte header at the start of each recorded block. A block's time comes from its ring position,
// counted from the write point. Expected walks the same ring to find where a jump should land, and
// RecordedRuns gives the stretches that WriteSparseImage copies to a file through ReadAt.
uint64_t SyntheticDisk::Size() const {
    return m_shape.blocks * kBlockSize;
}

bool SyntheticDisk::IsUnused(uint64_t block) const {
    const auto& unused = m_shape.unused;
    // Finds the first range that ends after the block, which needs the ranges sorted and apart.
    // With [10,20) and [30,40), block 20 gets the second range and is not unused, as it lies
    // before 30.
    const auto it =
        std::upper_bound(unused.begin(), unused.end(), block,
                         [](uint64_t b, const auto& range) { return b < range.second; });
    return it != unused.end() && block >= it->first;
}

int64_t SyntheticDisk::SecondsOf(uint64_t block) const {
    if (IsUnused(block)) return -1;
    // Adding blocks first keeps the unsigned subtraction from going below zero. With 100 blocks
    // and write point 60, block 10 is at ring position 50, which is 2 s after the start at 25
    // blocks a second.
    const uint64_t r = (block + m_shape.blocks - m_shape.writePoint) % m_shape.blocks;
    if (r >= m_shape.recorded) return -1;
    return m_shape.startSeconds + static_cast<int64_t>(r / m_shape.blocksPerSecond);
}

FrameTime SyntheticDisk::TimeOfSeconds(int64_t seconds) const {
    if (!UsesOldStyleBlocks(m_shape.videoFormat)) return LocalFrameTime(seconds);
    const time_t t = static_cast<time_t>(seconds);
    struct tm fields {};
    gmtime_r(&t, &fields);
    FrameTime time;
    time.year = static_cast<uint16_t>(fields.tm_year + 1900);
    time.month = static_cast<uint16_t>(fields.tm_mon + 1);
    time.day = static_cast<uint16_t>(fields.tm_mday);
    time.hour = static_cast<uint16_t>(fields.tm_hour);
    time.minute = static_cast<uint16_t>(fields.tm_min);
    time.second = static_cast<uint16_t>(fields.tm_sec);
    return time;
}

ExpectedSeek SyntheticDisk::Expected(int64_t seconds) const {
    uint64_t r = 0;
    // An earlier time starts at the oldest block; a later one at the first block of its second, so
    // 3 s after the start at 25 a second is position 75.
    if (seconds > m_shape.startSeconds)
        r = static_cast<uint64_t>(seconds - m_shape.startSeconds) * m_shape.blocksPerSecond;
    while (r < m_shape.recorded) {
        const uint64_t block = BlockAt(r);
        const auto& unused = m_shape.unused;
        const auto it =
            std::upper_bound(unused.begin(), unused.end(), block,
                             [](uint64_t b, const auto& range) { return b < range.second; });
        if (it != unused.end() && block >= it->first) {
            // Skips the rest of the range in one step: block 12 in [10,20) moves r on by 8.
            r += it->second - block;  // a range never crosses the disk's end
            continue;
        }
        if (!m_shape.failing.count(block)) return {true, block};
        ++r;
    }
    return {};
}

void SyntheticDisk::MakeHeader(uint64_t block, uint8_t header[8]) const {
    std::memset(header, 0, 8);
    const int64_t seconds = SecondsOf(block);
    if (seconds < 0) return;  // never written: zero bytes
    const bool fails = m_shape.failing.count(block) != 0;
    if (UsesOldStyleBlocks(m_shape.videoFormat)) {
        const time_t t = static_cast<time_t>(seconds);
        struct tm fields {};
        gmtime_r(&t, &fields);
        MakeOldStyleHeader(header, &fields, 1, false);
        if (fails) header[1] = 13;  // no such month
    } else {
        MakeNewStyleHeader(header, seconds, 1, 1, UsesBigEndianBlocks(m_shape.videoFormat));
        if (fails) header[7] ^= 0x5A;
    }
    // The swap comes last, because the bytes damaged above are indexed in the unswapped layout.
    if (m_shape.byteSwapped) SwapWordBytes(header, 8);
}

int64_t SyntheticDisk::ReadAt(uint64_t offset, void* buffer, size_t n) {
    const uint64_t size = Size();
    if (offset >= size) return 0;
    // A read across the disk's end is cut short, and the return value is the shorter length.
    n = static_cast<size_t>(std::min<uint64_t>(n, size - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, n);
    const uint64_t firstBlock = offset / kBlockSize;
    const uint64_t lastBlock = (offset + n - 1) / kBlockSize;
    for (uint64_t b = firstBlock; b <= lastBlock; ++b) {
        // Counts blocks touched, not calls: one read over three blocks adds three.
        ++m_reads;
        if (m_keepBlocksRead) m_blocksRead.push_back(b);
        uint8_t header[8];
        MakeHeader(b, header);
        const uint64_t headerStart = b * kBlockSize;
        for (int i = 0; i < 8; ++i) {
            const uint64_t at = headerStart + i;
            // A read may start or end inside a header, so each byte is checked: one starting 4
            // bytes into a block gets header bytes 4 to 7 first.
            if (at >= offset && at < offset + n) out[at - offset] = header[i];
        }
    }
    return static_cast<int64_t>(n);
}

std::vector<RecordedRun> SyntheticDisk::RecordedRuns() const {
    const uint64_t n = m_shape.blocks, wp = m_shape.writePoint;
    // The ring's recorded blocks in block order: one piece, or two where it wraps.
    std::vector<RecordedRun> ring;
    if (wp + m_shape.recorded <= n) {
        ring.push_back({wp, wp + m_shape.recorded});
    } else {
        // The wrapped part holds the newer blocks but comes first in block order. With 100 blocks,
        // all recorded, and write point 60, the pieces are [0,60) and [60,100); joining them would
        // make the times fall at 60.
        ring.push_back({0, wp + m_shape.recorded - n});
        ring.push_back({wp, n});
    }
    std::vector<RecordedRun> runs;
    for (RecordedRun piece : ring) {
        for (auto [from, to] : m_shape.unused) {
            if (to <= piece.first || from >= piece.end) continue;
            if (from > piece.first) runs.push_back({piece.first, from});
            // Goes on behind the unused range: [0,60) with [10,20) unused gives [0,10) and
            // [20,60). The minimum leaves an empty piece, dropped below, when the range reaches
            // past its end.
            piece.first = std::min(piece.end, to);
        }
        if (piece.first < piece.end) runs.push_back(piece);
    }
    return runs;
}

bool SyntheticDisk::WriteSparseImage(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Setting the full size first makes everything not written later a hole that reads as zeros.
    bool ok = ::ftruncate(::fileno(f), static_cast<off_t>(Size())) == 0;
    std::vector<uint8_t> chunk(size_t{256} * kBlockSize);
    for (const RecordedRun& run : RecordedRuns()) {
        for (uint64_t b = run.first; ok && b < run.end; b += 256) {
            // The last chunk may be short: a run of 600 blocks is written as 256, 256 and 88.
            const uint64_t count = std::min<uint64_t>(256, run.end - b);
            const size_t bytes = static_cast<size_t>(count * kBlockSize);
            ReadAt(b * kBlockSize, chunk.data(), bytes);
            ok = ::pwrite(::fileno(f), chunk.data(), bytes, static_cast<off_t>(b * kBlockSize)) ==
                 static_cast<ssize_t>(bytes);
        }
    }
    // Writing the image went through ReadAt, so the counts are cleared, including any from before
    // this call.
    m_reads = 0;
    m_blocksRead.clear();
    // fclose stands first so that the file is closed even after a failed write.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> SyntheticDisk::Bytes() {
    std::vector<uint8_t> bytes(static_cast<size_t>(Size()));
    // Adds every block of the disk to the read counts, which are not reset here.
    ReadAt(0, bytes.data(), bytes.size());
    return bytes;
}

}  // namespace quorvan::fixtures
