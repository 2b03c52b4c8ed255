// SPDX-License-Identifier: GPL-3.0-or-later
// The stream demultiplexer: units, messages and state across receive blocks.

#include "net/demultiplexer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace quorvan {
namespace {

using Bytes = std::vector<uint8_t>;

// Compares whole objects byte for byte, so a field added to FrameInfo is covered without a change
// here.
bool SameInfo(const FrameInfo& a, const FrameInfo& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Unit {
    Bytes bytes;
    FrameInfo info;
    friend bool operator==(const Unit& a, const Unit& b) {
        return a.bytes == b.bytes && std::memcmp(&a.info, &b.info, sizeof a.info) == 0;
    }
};

// Keeps a copy of each unit offered, so the record stays valid whatever happens to the data after
// Put returns. The unit is recorded before the result is given, so offers answered with 0 are
// counted too.
class RecordingSink final : public FrameSink {
  public:
    int Put(const uint8_t* data, uint32_t length, const FrameInfo& info) override {
        units.push_back({Bytes(data, data + length), info});
        return result;
    }
    std::vector<Unit> units;
    // What Put answers. A test sets it to 0 to act as a full queue.
    int result = 1;
};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Code(uint8_t type) {
    return {0x00, 0x00, 0x01, type};
}
Bytes Ascii(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
// Builds a control message: start code FE, then ASCII hex digits. The first four digits give the
// total length with the start code counted in, the next four the command. "000C000B" is 4 + 8 = 12
// bytes, hence 000C, with command 000B.
Bytes Control(std::string_view ascii) {
    return Cat({Code(0xFE), Ascii(ascii)});
}
// The bytes run from 0x20 to 0x6F, so filler holds no 00, 01 or type byte and cannot form or
// complete a start code. Different seeds make neighbouring fillers distinguishable.
Bytes Filler(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0x20 + (i * 7 + seed) % 0x50);
    return b;
}

// One demultiplexer with its sinks and notifier; feeds either form.
struct Rig {
    RecordingSink video, audio;
    RecordingNotifier notifier;
    // Declared after the sinks and the notifier because it is built from them: members are
    // constructed in order and destroyed in reverse.
    CDemultiplexer demux{video, audio, &notifier};
    // One call stands for one receive block, so splitting data over several calls tests what is
    // carried between blocks.
    void Feed(const Bytes& b, bool bytewise = false) {
        if (bytewise)
            demux.DemultiplexBytewise(b.data(), b.size());
        else
            demux.Demultiplex(b.data(), b.size());
    }
};

class DemuxForms : public testing::TestWithParam<bool> {};

TEST_P(DemuxForms, VideoUnitsEndAtTheNextVideoStartCode) {
    Rig rig;
    // The closing F8 does two jobs: it ends the F9 unit and is itself the start of the next, which
    // the second feed completes as F8 and 10.
    rig.Feed(Cat({Code(0xF9), {0xAA, 0xBB}, Code(0xF8)}), GetParam());
    ASSERT_EQ(rig.video.units.size(), 1u);
    EXPECT_EQ(rig.video.units[0].bytes, Cat({Code(0xF9), {0xAA, 0xBB}}));
    EXPECT_TRUE(SameInfo(rig.video.units[0].info, LiveVideoFrameInfo()));
    rig.Feed(Cat({{0x10}, Code(0xF9)}), GetParam());
    ASSERT_EQ(rig.video.units.size(), 2u);
    EXPECT_EQ(rig.video.units[1].bytes, Cat({Code(0xF8), {0x10}}));
}

TEST_P(DemuxForms, FirstStartCodeAloneHandsNothingOver) {
    Rig rig;
    // The last leading byte is 00, so three zeros precede the 01. The code must still be
    // recognised, and the extra zero must not get into the unit.
    rig.Feed(Cat({{0x12, 0x00, 0x01, 0x00}, Code(0xF8)}), GetParam());  // leading bytes dropped
    EXPECT_TRUE(rig.video.units.empty());
    rig.Feed(Code(0xF8), GetParam());
    ASSERT_EQ(rig.video.units.size(), 1u);
    EXPECT_EQ(rig.video.units[0].bytes, Code(0xF8));
}

TEST(Demux, VideoFrameInfoIsTheFixedLiveTime) {
    // The test above compares a delivered unit with this same function, so the actual values have
    // to be pinned down here.
    const FrameInfo info = LiveVideoFrameInfo();
    EXPECT_EQ(info.time, (FrameTime{2008, 1, 0, 1, 10, 0, 0, 0}));
    EXPECT_EQ(info.words[0], 0u);
    EXPECT_EQ(info.words[1], 0u);
    EXPECT_EQ(info.words[2], 1u);
    EXPECT_EQ(info.words[3], 0u);
}

TEST_P(DemuxForms, AudioUnitsLoseStartCodeAndTwoHeaderBytes) {
    Rig rig;
    // Six bytes go: the four of the start code and 11 22. Only 33 44 reach the sink, with a zeroed
    // FrameInfo.
    rig.Feed(Cat({Code(0xFA), {0x11, 0x22, 0x33, 0x44}, Code(0xF8)}), GetParam());
    ASSERT_EQ(rig.audio.units.size(), 1u);
    EXPECT_EQ(rig.audio.units[0].bytes, Bytes({0x33, 0x44}));
    EXPECT_TRUE(SameInfo(rig.audio.units[0].info, FrameInfo{}));
    // Any type F0-FF ends an audio unit; the bytes after it form the next one.
    rig.Feed(Cat({Code(0xFA), {1, 2, 3}, Code(0xF0), {4, 5, 6}, Code(0xF9)}), GetParam());
    ASSERT_EQ(rig.audio.units.size(), 3u);
    EXPECT_EQ(rig.audio.units[1].bytes, Bytes({3}));
    EXPECT_EQ(rig.audio.units[2].bytes, Bytes({6}));
}

// A unit cut off inside its header: what the skip left behind is start-code bytes, never
// samples, so the unit goes out empty.
TEST_P(DemuxForms, AudioUnitEndedInsideItsHeaderCarriesNoStartCodeBytes) {
    Rig rig;
    // The two header bytes to skip are 11 and the first 00 of the next start code, which leaves 00
    // 01 F8 behind. None of that may be delivered as sound, yet the unit itself is still offered.
    rig.Feed(Cat({Code(0xFA), {0x11}, Code(0xF8)}), GetParam());
    ASSERT_EQ(rig.audio.units.size(), 1u);
    EXPECT_TRUE(rig.audio.units[0].bytes.empty());
}

TEST_P(DemuxForms, StartCodesBelowF0StayInsideVideo) {
    Rig rig;
    const Bytes picture = Cat({Code(0xF9), {0x40}, Code(0x01), Code(0xAF), Code(0xEF), {0x41}});
    rig.Feed(Cat({picture, Code(0xF8)}), GetParam());
    ASSERT_EQ(rig.video.units.size(), 1u);
    EXPECT_EQ(rig.video.units[0].bytes, picture);
}

TEST_P(DemuxForms, ControlMessageInsideVideoLeavesItsStartCodeInTheUnit) {
    Rig rig;
    const Bytes head = Cat({Code(0xF9), Filler(20)});
    const Bytes tail = Filler(9, 5);
    // Only the eight digits are taken out of the picture. The head has 24 bytes, the start code FE
    // 4 and the tail 9, so the unit has 37.
    rig.Feed(Cat({head, Control("000C0005"), tail, Code(0xF8)}), GetParam());
    ASSERT_EQ(rig.video.units.size(), 1u);
    EXPECT_EQ(rig.video.units[0].bytes, Cat({head, Code(0xFE), tail}));
    EXPECT_EQ(rig.video.units[0].bytes.size(), head.size() + tail.size() + 4);
}

TEST_P(DemuxForms, VideoEndsWhereAnAudioUnitBegan) {
    Rig rig;
    const Bytes head = Cat({Code(0xF8), Filler(30)});
    // Unlike a control message, an audio unit leaves nothing in the video unit, not even its start
    // code.
    rig.Feed(Cat({head, Code(0xFA), {7, 7, 1, 2, 3}, Code(0xF9)}), GetParam());
    ASSERT_EQ(rig.video.units.size(), 1u);
    EXPECT_EQ(rig.video.units[0].bytes, head);
    ASSERT_EQ(rig.audio.units.size(), 1u);
    EXPECT_EQ(rig.audio.units[0].bytes, Bytes({1, 2, 3}));
}

TEST_P(DemuxForms, CloseMessageIsDispatchedOnItsTwelfthByte) {
    Rig rig;
    const Bytes msg = Control("000C000B");
    // The length digits say 12, so eleven bytes must not trigger anything. The twelfth does at
    // once, without waiting for another start code.
    rig.Feed(Bytes(msg.begin(), msg.end() - 1), GetParam());
    EXPECT_EQ(rig.notifier.Count(WM_NET_CLOSED), 0u);
    rig.Feed(Bytes(msg.end() - 1, msg.end()), GetParam());
    EXPECT_EQ(rig.notifier.Count(WM_NET_CLOSED), 1u);
    EXPECT_EQ(rig.demux.State().parserState, CDemultiplexer::kSearching);
}

TEST_P(DemuxForms, StatusMessages) {
    Rig rig;
    // Command 0008 carries all five words: 4 + 28 bytes make 32, or 0020 in hex.
    rig.Feed(Control("00200008000100020003ABCDFFFF"), GetParam());
    EXPECT_EQ(rig.notifier.Count(WM_NET_STATUS), 1u);
    const uint16_t all[5] = {1, 2, 3, 0xABCD, 0xFFFF};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.demux.StatusWord(i), all[i]) << i;
    // Command 0007 carries only the last word. The other four keep what the message before set, as
    // word 3 shows.
    rig.Feed(Control("001000070042"), GetParam());
    EXPECT_EQ(rig.notifier.Count(WM_NET_STATUS), 2u);
    EXPECT_EQ(rig.demux.StatusWord(3), 0xABCD);
    EXPECT_EQ(rig.demux.StatusWord(4), 0x42);
    // Accepted without action, and unknown commands.
    rig.Feed(Cat({Control("000C0005"), Control("000C0006"), Control("000C0099")}), GetParam());
    // Still two: none of these three commands posts anything.
    EXPECT_EQ(rig.notifier.Messages().size(), 2u);
    // A status message too short for its parameters: the missing ones read as 0.
    rig.Feed(Control("001000080009"), GetParam());
    EXPECT_EQ(rig.demux.StatusWord(0), 9);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(rig.demux.StatusWord(i), 0) << i;
}

TEST_P(DemuxForms, LengthBelowTwelveCarriesNoCommand) {
    Rig rig;
    const Bytes head = Cat({Code(0xF9), Filler(10)});
    // Complete after 8 bytes; "000B" then belongs to the video unit again.
    rig.Feed(Cat({head, Control("0008"), Ascii("000B"), Code(0xF8)}), GetParam());
    EXPECT_EQ(rig.notifier.Messages().size(), 0u);
    ASSERT_EQ(rig.video.units.size(), 1u);
    EXPECT_EQ(rig.video.units[0].bytes, Cat({head, Code(0xFE), Ascii("000B")}));
}

TEST_P(DemuxForms, OverlongControlMessageIsDroppedAt1024Bytes) {
    Rig rig;
    const Bytes head = Cat({Code(0xF9), Filler(10)});
    // The start code and the four length digits make 8 bytes, so this body brings the message to
    // exactly 1024 while its stated length, 0500, is 1280.
    const Bytes body = Filler(1024 - 8, 3);
    const Bytes after = Filler(50, 9);
    rig.Feed(Cat({head, Control("0500"), body, after, Control("000C000B"), Code(0xF8)}),
             GetParam());
    EXPECT_EQ(rig.notifier.Count(WM_NET_CLOSED), 1u);  // the next message still works
    ASSERT_EQ(rig.video.units.size(), 1u);
    // Scanning resumed in the video unit right after the 1024th byte.
    EXPECT_EQ(rig.video.units[0].bytes, Cat({head, Code(0xFE), after, Code(0xFE)}));

    // 1024 itself still fits.
    Rig exact;
    // 0400 is 1024: twelve bytes of start code, length and command, and 1012 of filler.
    exact.Feed(Cat({Control("0400000B"), Filler(1024 - 12)}), GetParam());
    EXPECT_EQ(exact.notifier.Count(WM_NET_CLOSED), 1u);
}

TEST_P(DemuxForms, OverflowingUnitsLoseTheirExcessBytes) {
    Rig rig;
    const Bytes bigVideo = Cat({Code(0xF9), Filler(200000)});
    const Bytes bigAudio = Cat({Code(0xFA), {9, 9}, Filler(5000, 4)});
    rig.Feed(Cat({bigVideo, bigAudio, Code(0xF8)}), GetParam());
    ASSERT_EQ(rig.video.units.size(), 1u);
    // The two limits count different things. 131068 includes the video start code, while 4092
    // counts only what follows the six bytes taken off an audio unit. Both units keep their
    // beginning and lose their end.
    EXPECT_EQ(rig.video.units[0].bytes, Bytes(bigVideo.begin(), bigVideo.begin() + 131068));
    ASSERT_EQ(rig.audio.units.size(), 1u);
    EXPECT_EQ(rig.audio.units[0].bytes, Bytes(bigAudio.begin() + 6, bigAudio.begin() + 6 + 4092));
}

TEST_P(DemuxForms, FullQueuesDoNotStopReception) {
    Rig rig;
    rig.video.result = 0;
    // The first F8 only opens a unit and each of the other 19 ends one, so 20 feeds make 19
    // offers.
    for (int i = 0; i < 20; ++i) rig.Feed(Cat({Code(0xF8), Filler(5, uint8_t(i))}), GetParam());
    rig.Feed(Control("000C000B"), GetParam());
    EXPECT_EQ(rig.video.units.size(), 19u);  // every offer was made
    EXPECT_EQ(rig.notifier.Count(WM_NET_CLOSED), 1u);
}

TEST_P(DemuxForms, HalfUnitCarriesOverIntoTheNextSession) {
    Rig rig;
    const Bytes first = Cat({Code(0xF9), Filler(7)});
    rig.Feed(first, GetParam());
    // The connection is lost and reopened; nothing is reset.
    const Bytes second = Filler(5, 2);
    // The second block continues the open unit as if nothing had happened, giving 4 + 7 + 5 = 16
    // bytes. Clearing the state takes an explicit ResetToNew.
    rig.Feed(Cat({second, Code(0xF8)}), GetParam());
    ASSERT_EQ(rig.video.units.size(), 1u);
    EXPECT_EQ(rig.video.units[0].bytes, Cat({first, second}));
}

INSTANTIATE_TEST_SUITE_P(FastAndBytewise, DemuxForms, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bytewise" : "Fast"; });

// Everything both forms deliver and keep, for comparing runs.
struct Outcome {
    std::vector<Unit> video, audio;
    std::vector<Notification> posts;
    // Compared as well, so that runs that delivered the same units but stopped in different states
    // do not count as equal.
    CDemultiplexer::Snapshot state;
    uint16_t status[5];
    friend bool operator==(const Outcome& a, const Outcome& b) {
        return a.video == b.video && a.audio == b.audio && a.posts == b.posts &&
               a.state == b.state && std::memcmp(a.status, b.status, sizeof a.status) == 0;
    }
};

Outcome OutcomeOf(const Rig& rig) {
    Outcome o{rig.video.units, rig.audio.units, rig.notifier.Messages(), rig.demux.State(), {}};
    for (int i = 0; i < 5; ++i) o.status[i] = rig.demux.StatusWord(i);
    return o;
}

// Feeds stream cut at the given offsets (ascending) into a fresh demultiplexer.
Outcome FeedCut(const Bytes& stream, const std::vector<size_t>& cuts, bool bytewise) {
    // The offsets must be ascending and no larger than the stream, since each part runs from the
    // last cut to the next. With no cuts the whole stream goes in as one block.
    Rig rig;
    size_t at = 0;
    auto feed = [&](size_t to) {
        // Each part is a copy of its own, so the bytes of the next block do not lie behind it in
        // memory and a scan has to rely on the state it kept.
        const Bytes part(stream.begin() + at, stream.begin() + to);
        rig.Feed(part, bytewise);
        at = to;
    };
    for (size_t c : cuts) feed(c);
    feed(stream.size());
    return OutcomeOf(rig);
}

// A stream with every kind of boundary and message, short enough to cut at every offset.
Bytes MixedStream() {
    // The messages fall inside video and inside audio, and one has a length too short for a
    // command. Two loose zeros before a start code make a longer run of zeros to cut through. The
    // last F9 ends the video unit before it and opens one that is not delivered.
    return Cat({Filler(3),
                Code(0xF9),
                Filler(17),
                Code(0x01),
                Filler(4),
                Control("000C0005"),
                Filler(6),
                Code(0xFA),
                {1, 2},
                Filler(9),
                Control("00100007001F"),
                Filler(3),
                Code(0xF8),
                Filler(11),
                Control("0008"),
                Filler(2),
                Code(0xFA),
                {3},
                Code(0xF0),
                Filler(5),
                Code(0xF9),
                Control("0020000800010002000300040005"),
                Filler(8),
                Code(0xFE),
                Ascii("000C000B"),
                Code(0xF8),
                {0x00, 0x00},
                Code(0xFA),
                Filler(4),
                Code(0xF9)});
}

TEST(DemuxSplits, EveryCutGivesTheSameUnitsAsOneBlock) {
    const Bytes stream = MixedStream();
    // The reference is the byte-at-a-time form fed in one block. The checks after it make sure
    // there are units and messages to compare, so that equal but empty results cannot pass. The
    // three posts come from commands 0007, 0008 and 000B.
    const Outcome whole = FeedCut(stream, {}, true);
    ASSERT_GE(whole.video.size(), 4u);
    ASSERT_GE(whole.audio.size(), 3u);
    ASSERT_EQ(whole.posts.size(), 3u);
    for (bool bytewise : {false, true}) {
        for (size_t a = 1; a < stream.size(); ++a) {
            ASSERT_TRUE(FeedCut(stream, {a}, bytewise) == whole) << "cut " << a;
            // The second cut is at most five bytes after the first, so the middle block can lie
            // wholly within a start code or a message header. Trying all pairs would cost far
            // more.
            for (size_t b = a + 1; b < stream.size() && b < a + 6; ++b)
                ASSERT_TRUE(FeedCut(stream, {a, b}, bytewise) == whole)
                    << "cuts " << a << ", " << b;
        }
    }
}

// A demultiplexer reset after any stream, even one that stopped inside a unit, a message or
// an audio header, gives what a new one gives on the next stream.
TEST(DemuxReset, ResetObjectMatchesANewOne) {
    // Each stream is used both as what came before and as what follows. After the one ending in 00
    // 00 01, a leading F9 would complete a start code if the reset left the zeros counted, and a
    // unit would appear that a new object does not give.
    const Bytes streams[] = {
        MixedStream(),
        Cat({Code(0xF9), Filler(200000), Code(0xFA), {9, 9}, Filler(5000, 4)}),  // both cut
        Cat({Code(0xF8), Filler(9), Control("00200008000100020003000400FF"), Code(0xFA), {7}}),
        Cat({Code(0xF9), Filler(5), Code(0xFE), Ascii("0010000700")}),  // inside a message
        Cat({Filler(4, 3), {0x00, 0x00, 0x01}}),                        // inside a start code
        // Begins with what ends a start code, then bytes that belong to no unit.
        Cat({{0xF9}, Filler(6, 2), Code(0xF8), Filler(3)}),
        Cat({Control("000C0005"), Filler(5), Code(0xF8)}),  // a message before any unit
        {},
    };
    for (bool bytewise : {false, true}) {
        // One object serves all the pairs of a form, so anything a reset misses can also show up
        // in later pairs.
        Rig reused;
        for (const Bytes& before : streams) {
            for (const Bytes& stream : streams) {
                reused.Feed(before, bytewise);
                reused.demux.ResetToNew();
                // The reset concerns the demultiplexer alone, so the records of the sinks and the
                // notifier are emptied by hand. Doing it after the reset leaves only what the
                // second stream produces.
                reused.video.units.clear();
                reused.audio.units.clear();
                reused.notifier.Clear();
                reused.Feed(stream, bytewise);
                ASSERT_TRUE(OutcomeOf(reused) == FeedCut(stream, {}, bytewise))
                    << "stream of " << stream.size() << " bytes after one of " << before.size()
                    << (bytewise ? ", bytewise" : "");
            }
        }
    }
}

// Random streams dense in start codes, zero bytes and messages, cut into random blocks: the
// fast form must match the byte-at-a-time form exactly.
TEST(DemuxSplits, FastFormMatchesBytewiseOnRandomStreams) {
    // The seed is fixed and mt19937 is defined by the standard, so the round number in a failure
    // message is enough to find the stream again.
    std::mt19937 rng(20261218);
    const uint8_t types[] = {0xF8, 0xF9, 0xFA, 0xFE, 0xF0, 0xFF, 0xFB, 0x01, 0xEF};
    for (int round = 0; round < 300; ++round) {
        Bytes stream;
        // The last 50 rounds draw much longer streams with long stretches between start codes, so
        // that units can outgrow their size limits.
        const size_t target = 1 + rng() % (round < 250 ? 3000 : 300000);
        while (stream.size() < target) {
            switch (rng() % 6) {
                case 0: {
                    const Bytes c = Code(types[rng() % sizeof types]);
                    stream.insert(stream.end(), c.begin(), c.end());
                    break;
                }
                case 1: {
                    // Several of these are broken on purpose: 0000 and 0008 are too short for a
                    // command, 0500 is over the limit, and 000C and the long 0020 message lack
                    // digits, so they take their missing bytes from whatever comes next. The draw
                    // below must match the number of entries.
                    static const char* msgs[] = {"000C000B", "00100007ABCD",
                                                 "0008",     "0500",
                                                 "0000",     "002000080001000200030004000",
                                                 "000C"};
                    const Bytes m = Control(msgs[rng() % 7]);
                    stream.insert(stream.end(), m.begin(), m.end());
                    break;
                }
                case 2:
                    stream.insert(stream.end(), rng() % 5, 0x00);
                    break;
                default: {
                    const size_t n = rng() % (round < 250 ? 40 : 20000);
                    for (size_t i = 0; i < n; ++i) {
                        const uint32_t r = rng();
                        // A quarter of the bytes become 00 or 01 and the rest take any value. The
                        // low two bits make the choice and higher ones give the byte, so the two
                        // do not affect each other.
                        stream.push_back((r & 3) == 0 ? uint8_t((r >> 8) & 1) : uint8_t(r >> 8));
                    }
                }
            }
        }
        std::vector<size_t> cuts;
        for (size_t at = 0;;) {
            // Half the steps are at most 7 bytes, to cut inside codes and headers, and half may be
            // up to 140000, to give large blocks. Adding 1 keeps the cuts strictly ascending, so
            // no block is empty and the loop ends.
            at += 1 + rng() % (rng() % 2 ? 7 : 140000);
            if (at >= stream.size()) break;
            cuts.push_back(at);
        }
        ASSERT_TRUE(FeedCut(stream, cuts, false) == FeedCut(stream, {}, true)) << "round " << round;
    }
}

}  // namespace
}  // namespace quorvan
