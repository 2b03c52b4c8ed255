// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/recording_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

#include "media/block_format.h"
#include "media/record_writer.h"

namespace quorvan::fixtures {

namespace {

// Breaks every unit start code at or after `from` by changing its type byte.
void BreakStartCodes(std::vector<uint8_t>& b, size_t from) {
    // `from` is compared with the place of the type byte, not with the start of the code: 4 spares
    // a unit's own type at index 3. The lower bound of 3 keeps b[i - 3] inside the vector. Types
    // F8..FD become B8..BD, so 00 00 01 FC turns into 00 00 01 BC; no changed byte is 0 or 1, so
    // no new code can form.
    for (size_t i = std::max<size_t>(from, 3); i < b.size(); ++i)
        if (b[i - 3] == 0 && b[i - 2] == 0 && b[i - 1] == 1 && b[i] >= 0xF8 && b[i] <= 0xFD)
            b[i] = static_cast<uint8_t>(b[i] - 0x40);
}

// An empty TMPDIR counts as unset.
std::string TempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

// The state moves on by a fixed step and only the returned value is mixed, so the sequence depends
// on the seed alone. The arithmetic relies on unsigned 64-bit wrap-around.
uint64_t Random::Next() {
    // splitmix64
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// GoogleTest prints a unit with this when a comparison fails. Only the first 8 bytes are shown,
// which covers the start code, type and header byte of a video unit and keeps long units readable.
std::ostream& operator<<(std::ostream& os, const TestUnit& unit) {
    os << (unit.audio ? "audio" : "video") << " ch" << unit.channel << " " << unit.bytes.size()
       << " bytes [";
    for (size_t i = 0; i < unit.bytes.size() && i < 8; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", unit.bytes[i]);
        os << (i ? " " : "") << hex;
    }
    return os << "]";
}

std::vector<uint8_t> MakeVideoUnit(int videoFormat, int channel, size_t length, uint8_t type,
                                   uint32_t seed) {
    // Start code, type and header byte are always written, so a shorter length is raised to 5.
    if (length < 5) length = 5;
    std::vector<uint8_t> b(length);
    Random random(seed);
    b[0] = 0;
    b[1] = 0;
    b[2] = 1;
    b[3] = type;
    const int quantiser = 5;
    // For a full picture on channel 2, ZK_ZK4 gives 0x80 | 0x28 | 2 = 0xAA. The other formats have
    // no full bit here and take four channel bits: channel 9 gives 0x50 | 9 = 0x59. Channel bits
    // beyond the mask are dropped, so channel 9 becomes 1 in ZK_ZK4.
    b[4] = videoFormat == ZK_ZK4 ? static_cast<uint8_t>((type == kTypeVideoFull ? 0x80 : 0) |
                                                        (quantiser << 3) | (channel & 7))
                                 : static_cast<uint8_t>((quantiser << 4) | (channel & 15));
    for (size_t i = 5; i < length; ++i) {
        // Out of 1000 draws about 30 give a zero and 3 a slice code; the rest give 1 to 255. A
        // slice code without room for its four bytes falls through to a non-zero byte, so the unit
        // keeps its length.
        const uint32_t r = random.Below(1000);
        if (r < 30) {
            b[i] = 0;
        } else if (r < 33 && i + 4 <= length) {
            // A slice code: does not end the unit.
            b[i] = 0;
            b[i + 1] = 0;
            b[i + 2] = 1;
            b[i + 3] = static_cast<uint8_t>(1 + random.Below(0xAF));
            // Three here and one from the loop step past the four bytes just written.
            i += 3;
        } else {
            b[i] = static_cast<uint8_t>(1 + random.Below(255));
        }
    }
    // Random zeros followed by 1 and a high byte can still form a unit start code by chance.
    // Starting at 4 leaves the unit's own code whole.
    BreakStartCodes(b, 4);
    return b;
}

TestUnit VideoUnit(int videoFormat, int channel, size_t length, uint8_t type, uint32_t seed) {
    TestUnit unit;
    unit.bytes = MakeVideoUnit(videoFormat, channel, length, type, seed);
    // Taken from the finished header byte rather than from the argument, so that the expected
    // channel is the one those bits can carry.
    unit.channel = ReaderChannel(videoFormat, unit.bytes[4]);
    return unit;
}

std::vector<uint8_t> MakeAudioSamples(size_t n, uint32_t seed) {
    Random random(seed ^ 0xA5A5u);
    std::vector<uint8_t> unit = {0, 0, 1, kTypeAudio0, 0, 0};
    for (size_t i = 0; i < n; ++i) unit.push_back(random.Below(8) == 0 ? 0 : random.Byte());
    BreakStartCodes(unit, 4);
    return std::vector<uint8_t>(unit.begin() + 6, unit.end());
}

TestUnit AudioUnit(int channel, size_t n, uint32_t seed) {
    TestUnit unit;
    unit.audio = true;
    unit.channel = channel;
    unit.bytes = MakeAudioSamples(n, seed);
    return unit;
}

std::vector<uint8_t> BuildRecording(int videoFormat, const std::vector<TestUnit>& units,
                                    const RecordingOptions& options) {
    std::vector<uint8_t> out;
    RecordWriter writer;
    writer.SetFormat(videoFormat);
    // The clock stands still, so equal units and options give equal header times.
    writer.SetClock([s = options.seconds] { return s; });
    writer.SetFrameSkip(options.frameSkip);
    writer.SetChannelMask(options.channelMask);
    writer.CreateInMemory(&out);
    uint64_t videoBytes = 0;
    for (const TestUnit& unit : units) {
        if (unit.audio) {
            writer.WriteAudio(unit.channel, unit.bytes.data(), unit.bytes.size());
        } else if (writer.WriteVideo(unit.bytes.data(), unit.bytes.size())) {
            // Only video that was accepted counts, since this sum decides how much fill the last
            // old-style block needs.
            videoBytes += unit.bytes.size();
        }
    }
    if (options.terminate) {
        // The fill is made of zeros. If the payload is 4088 bytes and 5000 were written, 5004 %
        // 4088 = 916 leaves 3172 to fill, and 5000 + 4 + 3172 is two whole blocks. The outer
        // remainder avoids adding a whole block when the code already ends one.
        std::vector<uint8_t> end = {0, 0, 1, kTypeVideoPredicted};
        // Old style writes whole blocks only: fill the last one.
        if (UsesOldStyleBlocks(videoFormat))
            end.resize(4 + (kBlockPayloadSize - (videoBytes + 4) % kBlockPayloadSize) %
                               kBlockPayloadSize);
        writer.WriteVideo(end.data(), end.size());
    }
    // Closed before the swap, so that anything the writer still changes in `out` is swapped too.
    writer.Close();
    // Swapped here byte by byte, not with the reader's own routine, so that a fault in that
    // routine cannot cancel itself out.
    if (options.byteSwapped)
        for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

TestUnit Delivered(int videoFormat, const TestUnit& unit) {
    TestUnit d = unit;
    // The six bytes count towards the reader's limit, which leaves 131066 samples for new-style
    // audio.
    const size_t cut =
        unit.audio && !UsesOldStyleBlocks(videoFormat) ? kMaxVideoUnit - 6 : kMaxVideoUnit;
    if (d.bytes.size() > cut) d.bytes.resize(cut);
    return d;
}

std::vector<TestUnit> Delivered(int videoFormat, const std::vector<TestUnit>& units) {
    std::vector<TestUnit> out;
    for (const TestUnit& unit : units) out.push_back(Delivered(videoFormat, unit));
    return out;
}

std::vector<TestUnit> ReadAll(CRecordReader& reader, bool backwards, size_t limit) {
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    std::vector<TestUnit> units;
    for (size_t i = 0; i < limit; ++i) {
        const uint64_t before = reader.Position();
        const uint32_t n =
            backwards ? reader.ReadPrevious(buffer.data()) : reader.ReadNext(buffer.data());
        // A read can deliver nothing and still move on, so only an unchanged position ends the
        // loop. Such reads count towards `limit` as well.
        if (n == 0) {
            if (reader.Position() == before) break;
            continue;
        }
        units.push_back(TestUnit{reader.Audio() != 0, reader.Channel(),
                                 std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
    }
    return units;
}

void OpenInMemory(CRecordReader& reader, int videoFormat, const std::vector<uint8_t>& bytes,
                  bool byteSwapped) {
    reader.SetFormat(videoFormat);
    reader.OpenSource(std::make_unique<MemorySource>(bytes.data(), bytes.size()), byteSwapped);
}

ByteRangePictures CountPicturesInBytes(const std::string& path, int videoFormat, int channel,
                                       uint64_t from, uint64_t to) {
    CRecordReader reader;
    reader.SetFormat(videoFormat);
    ByteRangePictures count;
    if (!reader.Open(path, 0)) {
        ADD_FAILURE() << "cannot open " << path;
        return count;
    }
    std::vector<uint8_t> unit(kMaxVideoUnit);
    for (;;) {
        const uint64_t before = reader.Position();
        if (!reader.ReadNext(unit.data())) {
            if (reader.Position() <= before) break;
            continue;
        }
        // The unit's last byte comes just before the start code that ended it.
        const uint64_t end = reader.Position() - 1;
        // Tested before sound is skipped, so a sound unit that ends at or past `to` stops the scan
        // too. `to` itself lies outside the range.
        if (end >= to) break;
        if (reader.Audio()) continue;
        // `all` is raised after `inside`, so the channel's first picture inside counts in both.
        // Another channel's picture counts only once that one has been seen.
        if (reader.Channel() == channel) ++(end < from ? count.before : count.inside);
        count.all += count.inside > 0;
    }
    return count;
}

// The process id keeps test programs running side by side apart; within one process the name must
// differ. A leftover file is removed, so Exists() is false until something writes the file.
TempFile::TempFile(const std::string& name) {
    m_path = TempDir() + "/quorvan-" + std::to_string(::getpid()) + "-" + name;
    std::remove(m_path.c_str());
}

// Once the delegated constructor has finished, the destructor runs even if writing throws. The
// stream closes on return, so the file is complete for whoever opens it next.
TempFile::TempFile(const std::string& name, const std::vector<uint8_t>& bytes) : TempFile(name) {
    std::ofstream out(m_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

TempFile::~TempFile() {
    std::remove(m_path.c_str());
}

// A missing file and an empty one give the same result; Exists() tells them apart.
std::vector<uint8_t> TempFile::Contents() const {
    std::ifstream in(m_path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool TempFile::Exists() const {
    return ::access(m_path.c_str(), F_OK) == 0;
}

}  // namespace quorvan::fixtures
