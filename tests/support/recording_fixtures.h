// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recordings built in code for tests: synthetic units, the writer-built recording that holds
// them, what a reader should deliver for each, and a reader loop that collects the units.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame/frame_model.h"
#include "media/record_reader.h"
#include "platform/file.h"

namespace quorvan::fixtures {

struct TestUnit {
    bool audio = false;
    int channel = 0;             // video: the channel a reader reports; audio: 0-3
    std::vector<uint8_t> bytes;  // video: the unit with its start code; audio: the samples
    friend bool operator==(const TestUnit&, const TestUnit&) = default;
};
std::ostream& operator<<(std::ostream& os, const TestUnit& unit);

// A video unit of `length` bytes (at least 5): 00 00 01 type, byte 4 carrying the channel
// (and quantiser 5; bit 7 marks a full picture in layout 0), then picture-like bytes: mostly
// non-zero, some zero bytes and slice codes 00 00 01 01..AF, never a unit start code.
std::vector<uint8_t> MakeVideoUnit(int videoFormat, int channel, size_t length,
                                   uint8_t type = kTypeVideoFull, uint32_t seed = 1);
TestUnit VideoUnit(int videoFormat, int channel, size_t length, uint8_t type = kTypeVideoFull,
                   uint32_t seed = 1);
// Samples that cannot form a start code behind the two zero header bytes of a new-style unit.
std::vector<uint8_t> MakeAudioSamples(size_t n, uint32_t seed = 1);
TestUnit AudioUnit(int channel, size_t n, uint32_t seed = 1);

struct RecordingOptions {
    int64_t seconds = 1268670208;  // 2010-03-15 16:23:28 UTC, fixed for every header
    uint8_t frameSkip = 1;
    uint16_t channelMask = 1;
    // End with a bare start code (and, old style, fill to a whole block) so that the last
    // unit has an end and is delivered too.
    bool terminate = true;
    bool byteSwapped = false;  // store every 16-bit word swapped, as on a DVR drive
};

// The units written by RecordWriter, in memory. Old style stages audio into 4088-byte blocks
// (use units of that size for a one-to-one round trip) and drops units that do not fit.
std::vector<uint8_t> BuildRecording(int videoFormat, const std::vector<TestUnit>& units,
                                    const RecordingOptions& options = {});

// What a reader delivers for a unit written as above: video cut to 131072 bytes; new-style
// audio cut with its six bytes of start code and header to the same length.
TestUnit Delivered(int videoFormat, const TestUnit& unit);
std::vector<TestUnit> Delivered(int videoFormat, const std::vector<TestUnit>& units);

// Reads forwards or backwards until a read delivers nothing and leaves the position where it
// was (the end, or the start), at most `limit` reads.
std::vector<TestUnit> ReadAll(CRecordReader& reader, bool backwards, size_t limit = 1 << 20);

// Opens a reader on bytes in memory (which must outlive it).
void OpenInMemory(CRecordReader& reader, int videoFormat, const std::vector<uint8_t>& bytes,
                  bool byteSwapped = false);

// A file in the test temp folder, removed again on destruction.
class TempFile {
  public:
    explicit TempFile(const std::string& name);
    TempFile(const std::string& name, const std::vector<uint8_t>& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return m_path; }
    std::vector<uint8_t> Contents() const;  // empty when missing
    bool Exists() const;

  private:
    std::string m_path;
};

// What an export of the byte range [from, to) of a recording file shows of a channel: its
// pictures whose last byte lies inside, and those before from; and the pictures of every
// channel from the channel's first inside on, where an export's timeline starts.
struct ByteRangePictures {
    int before = 0, inside = 0, all = 0;
};
ByteRangePictures CountPicturesInBytes(const std::string& path, int videoFormat, int channel,
                                       uint64_t from, uint64_t to);

// Deterministic pseudo-random bytes.
class Random {
  public:
    explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next();
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
    uint8_t Byte() { return static_cast<uint8_t>(Next() >> 32); }

  private:
    uint64_t m_state;
};

}  // namespace quorvan::fixtures
