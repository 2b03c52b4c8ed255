// SPDX-License-Identifier: GPL-3.0-or-later
// A reader whose file is read ahead on threads delivers what one without delivers, with the
// units straddling the read-ahead's windows, and after the read-ahead ends on a jump.

#include <gtest/gtest.h>

#include <vector>

#include "media/record_reader.h"
#include "support/recording_fixtures.h"

namespace quorvan {
namespace {

using fixtures::AudioUnit;
using fixtures::BuildRecording;
using fixtures::ReadAll;
using fixtures::TempFile;
using fixtures::TestUnit;
using fixtures::VideoUnit;

TEST(FileReadAheadReader, DeliversWhatAReaderWithoutItDelivers) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "drive" : "file");
        // Some 12 MiB: more windows than the read-ahead holds, units of every size across
        // their boundaries, some cut to the longest a unit can be.
        fixtures::Random random(12);
        std::vector<TestUnit> units;
        size_t total = 0;
        for (uint32_t seed = 1; total < (size_t{12} << 20); ++seed) {
            const size_t length = seed % 17 == 0 ? 140000 : 5 + random.Below(60000);
            units.push_back(VideoUnit(ZK_ZKC, int(seed % 16), length, kTypeVideoPredicted, seed));
            units.push_back(AudioUnit(int(seed % 4), random.Below(2000), seed));
            total += length + 2000;
        }
        fixtures::RecordingOptions options;
        options.byteSwapped = swapped;
        TempFile file("read-ahead.zrf", BuildRecording(ZK_ZKC, units, options));

        CRecordReader plain, ahead;
        ahead.SetReadAhead(true);
        for (CRecordReader* reader : {&plain, &ahead}) {
            reader->SetFormat(ZK_ZKC);
            ASSERT_TRUE(reader->Open(file.path(), swapped));
        }
        const std::vector<TestUnit> forward = ReadAll(plain, false);
        ASSERT_GT(forward.size(), units.size() / 2);
        EXPECT_EQ(ReadAll(ahead, false), forward);
        EXPECT_EQ(ahead.Position(), plain.Position());
        // Backwards from the end, then forwards again from the middle.
        plain.SeekToEnd();
        ahead.SeekToEnd();
        EXPECT_EQ(ReadAll(ahead, true), ReadAll(plain, true));
        ASSERT_TRUE(plain.SetPosition(plain.Size() / 2));
        ASSERT_TRUE(ahead.SetPosition(ahead.Size() / 2));
        EXPECT_EQ(ReadAll(ahead, false), ReadAll(plain, false));
    }
}

}  // namespace
}  // namespace quorvan
