// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/frame_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace quorvan {
namespace {

// Checks CFrameQueue as a bounded first-in, first-out pool of equal buffers: Put fails while no
// buffer is free, and Get hands out the oldest unit. Units carry their number in info.words[0], so
// the reading side can tell which unit arrived and whether order held. The tests tie the counts to
// the two events: the room event is set while a buffer is free, the data event while a unit waits.
// The last test drives the same calls from two threads that sleep on those events.
FrameInfo InfoFor(uint32_t n) {
    FrameInfo info;
    // Each field stays in its range for every n, and day stops at 28 so that it exists in every
    // month. For n = 100 this gives 2000-05-17 04:40:01, day of week 2, 100 milliseconds.
    info.time = {static_cast<uint16_t>(2000 + n % 100), static_cast<uint16_t>(1 + n % 12),
                 static_cast<uint16_t>(n % 7),          static_cast<uint16_t>(1 + n % 28),
                 static_cast<uint16_t>(n % 24),         static_cast<uint16_t>(n % 60),
                 static_cast<uint16_t>((n / 60) % 60),  static_cast<uint16_t>(n % 1000)};
    info.words[0] = n;
    info.words[1] = ~n;
    info.words[2] = n * 2654435761u;
    info.words[3] = 0xA5A5A5A5u ^ n;
    return info;
}

void Fill(std::vector<uint8_t>& bytes, uint32_t seed) {
    // A linear congruential generator: the same seed repeats the same bytes. The top byte is used
    // because the low bits of such a generator repeat after short periods.
    uint32_t x = seed * 747796405u + 2891336453u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
}

// googletest builds a new fixture object for each test, so no units carry over from one to the
// next.
class VideoQueue : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(queue.Allocate(kVideoQueueBufferSize, kFrameQueueBuffers), 1);
        out.resize(kVideoQueueBufferSize);
        // The descriptor points into out, so out must not be resized after this. Its capacity
        // equals the buffer size, which keeps Get from failing for lack of space.
        unit.data = out.data();
        unit.capacity = static_cast<uint32_t>(out.size());
    }
    int PutNumbered(uint32_t n, uint32_t length = 100) {
        std::vector<uint8_t> bytes(length);
        Fill(bytes, n);
        return queue.Put(bytes.data(), length, InfoFor(n));
    }

    CFrameQueue queue;
    std::vector<uint8_t> out;
    FrameUnit unit;
};

TEST_F(VideoQueue, StartsEmptyWithRoom) {
    EXPECT_EQ(queue.Name(), "Default");
    EXPECT_EQ(queue.Total(), 16u);
    EXPECT_EQ(queue.FreeCount(), 16u);
    EXPECT_EQ(queue.BufferSize(), 131072u);
    EXPECT_TRUE(queue.RoomEvent().IsSet());
    EXPECT_FALSE(queue.DataEvent().IsSet());
    // A get on an empty queue fails and leaves the data event reset.
    unit.length = 77;
    EXPECT_EQ(queue.Get(unit), 0);
    // A failed get must leave the length alone; 77 is a marker that no unit here could have
    // produced.
    EXPECT_EQ(unit.length, 77u);
    EXPECT_FALSE(queue.DataEvent().IsSet());
}

TEST_F(VideoQueue, SeventeenthPutIsDroppedAndTheOldestSixteenStay) {
    for (uint32_t n = 0; n < 16; ++n) {
        EXPECT_TRUE(queue.RoomEvent().IsSet()) << "before put " << n;
        EXPECT_EQ(PutNumbered(n), 1) << "put " << n;
        EXPECT_TRUE(queue.DataEvent().IsSet());
    }
    EXPECT_FALSE(queue.RoomEvent().IsSet());  // reset by the sixteenth
    EXPECT_EQ(PutNumbered(16), 0);
    EXPECT_EQ(queue.FilledCount(), 16u);

    for (uint32_t n = 0; n < 16; ++n) {
        ASSERT_EQ(queue.Get(unit), 1);
        EXPECT_EQ(unit.info.words[0], n);  // oldest first; the dropped one never shows
        EXPECT_TRUE(queue.RoomEvent().IsSet());
        // After get n, 15 - n units are left, so the event stays set through n = 14 and is reset
        // by the get that takes the last one.
        EXPECT_EQ(queue.DataEvent().IsSet(), n < 15);
    }
    EXPECT_EQ(queue.Get(unit), 0);
    EXPECT_EQ(queue.FreeCount(), 16u);
}

TEST_F(VideoQueue, OverlongUnitIsRefusedAndThePoolStaysWhole) {
    std::vector<uint8_t> big(kMaxVideoUnit + 1, 0x5A);
    EXPECT_EQ(queue.Put(big.data(), kMaxVideoUnit + 1, InfoFor(1)), 0);
    EXPECT_EQ(queue.Total(), 16u);
    // A refused unit must not cost a buffer: one taken from the free side and not returned would
    // show here as 15.
    EXPECT_EQ(queue.FreeCount(), 16u);
    EXPECT_EQ(queue.FilledCount(), 0u);
    EXPECT_FALSE(queue.DataEvent().IsSet());
    EXPECT_TRUE(queue.RoomEvent().IsSet());
    // Every buffer still takes a unit of the full size.
    for (uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(queue.Put(big.data(), kMaxVideoUnit, InfoFor(n)), 1);
}

TEST_F(VideoQueue, BytesAndInfoRoundTrip) {
    // Length 0 is a valid unit, even though an empty vector's data() may be null. 65537 would come
    // back as 1 if a length were cut to 16 bits.
    for (uint32_t length : {0u, 1u, 3u, 4096u, 65537u, kMaxVideoUnit}) {
        std::vector<uint8_t> bytes(length);
        Fill(bytes, length);
        const FrameInfo info = InfoFor(length);
        ASSERT_EQ(queue.Put(bytes.data(), length, info), 1) << length;
        std::fill(out.begin(), out.end(), 0xEE);
        ASSERT_EQ(queue.Get(unit), 1);
        EXPECT_EQ(unit.length, length);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin())) << length;
        EXPECT_EQ(std::memcmp(&unit.info, &info, sizeof(FrameInfo)), 0) << length;
        // A unit that fills out completely has no byte after it to check.
        if (length < out.size()) {
            EXPECT_EQ(out[length], 0xEE) << "wrote past the unit";
        }
    }
}

TEST_F(VideoQueue, KeepsOrderAcrossManyCycles) {
    uint32_t next = 0, expected = 0;
    for (int round = 0; round < 200; ++round) {
        // Five rounds put 1, 2, 3, 4, 5 and try to get 1, 3, 5, 2, 4. The queue therefore runs
        // empty again and again but never holds more than seven units, and no put is dropped.
        const int puts = 1 + round % 5, gets = 1 + (round * 7) % 5;
        for (int i = 0; i < puts; ++i)
            if (PutNumbered(next, 1 + next % 300) == 1) ++next;
        for (int i = 0; i < gets; ++i) {
            if (queue.Get(unit) == 0) break;
            ASSERT_EQ(unit.info.words[0], expected);
            ASSERT_EQ(unit.length, 1 + expected % 300);
            ++expected;
        }
        ASSERT_EQ(queue.FilledCount() + queue.FreeCount(), 16u);
        ASSERT_EQ(queue.DataEvent().IsSet(), queue.FilledCount() > 0);
        ASSERT_EQ(queue.RoomEvent().IsSet(), queue.FreeCount() > 0);
    }
    EXPECT_GT(expected, 200u);
}

TEST_F(VideoQueue, TooSmallDescriptorDropsThatUnitOnly) {
    ASSERT_EQ(PutNumbered(1, 5000), 1);
    ASSERT_EQ(PutNumbered(2, 100), 1);
    std::vector<uint8_t> small(4096);
    FrameUnit tight{small.data(), 4096, 0, {}};
    // The 5000-byte unit does not fit 4096 and is taken off the queue all the same. If it stayed
    // at the head, a reader with this descriptor could never get past it.
    EXPECT_EQ(queue.Get(tight), 0);
    EXPECT_EQ(tight.length, 0u);
    ASSERT_EQ(queue.Get(tight), 1);
    EXPECT_EQ(tight.info.words[0], 2u);
    EXPECT_EQ(queue.FreeCount(), 16u);
}

TEST(FrameQueue, BuffersHoldAtLeastSixteenBytes) {
    CFrameQueue queue("Audio");
    EXPECT_EQ(queue.Name(), "Audio");
    // The temporary FrameUnit lives until the end of the full expression, so the reference is
    // valid for the whole call.
    EXPECT_EQ(queue.Get(*std::make_unique<FrameUnit>()), 0);  // before Allocate
    uint8_t bytes[17] = {};
    EXPECT_EQ(queue.Put(bytes, 1, {}), 0);  // no buffers yet
    ASSERT_EQ(queue.Allocate(0, 2), 1);
    EXPECT_EQ(queue.BufferSize(), 16u);
    EXPECT_EQ(queue.Put(bytes, 17, {}), 0);
    EXPECT_EQ(queue.Put(bytes, 16, {}), 1);
    // One of the two buffers is still free, so this refusal comes from the null pointer and not
    // from a full queue.
    EXPECT_EQ(queue.Put(nullptr, 4, {}), 0);  // no bytes to copy
}

TEST(FrameQueue, AllocatingAgainAddsBuffers) {
    CFrameQueue queue;
    ASSERT_EQ(queue.Allocate(64, 3), 1);
    uint8_t bytes[64] = {};
    for (uint8_t i = 0; i < 2; ++i) {
        // The same array is reused for each put, so the values read back below are right only if
        // Put copied the bytes.
        bytes[0] = i;
        ASSERT_EQ(queue.Put(bytes, 64, {}), 1);
    }
    ASSERT_EQ(queue.Allocate(64, 2), 1);
    EXPECT_EQ(queue.Total(), 5u);
    // Two of the five buffers still hold units. Those must survive the second Allocate and come
    // out before the later ones.
    EXPECT_EQ(queue.FreeCount(), 3u);
    for (uint8_t i = 2; i < 5; ++i) {
        bytes[0] = i;
        ASSERT_EQ(queue.Put(bytes, 64, {}), 1);
    }
    EXPECT_EQ(queue.Put(bytes, 64, {}), 0);
    uint8_t out[64];
    FrameUnit unit{out, 64, 0, {}};
    for (uint8_t i = 0; i < 5; ++i) {
        ASSERT_EQ(queue.Get(unit), 1);
        EXPECT_EQ(out[0], i);
    }
}

// The live loop's side: it knows the queue only as a frame source.
int Drain(FrameSource& source, FrameUnit& unit) {
    int count = 0;
    while (source.DataEvent().Wait(0) && source.Get(unit) == 1) ++count;
    // A failed get ends the loop too, so a unit dropped for its size would cut the count short.
    return count;
}

TEST_F(VideoQueue, WorksThroughTheFrameSourceInterface) {
    for (uint32_t n = 0; n < 5; ++n) ASSERT_EQ(PutNumbered(n), 1);
    EXPECT_EQ(Drain(queue, unit), 5);
    EXPECT_FALSE(queue.DataEvent().IsSet());
}

// A receive thread and a live loop: a million units of varying length cross the queue in
// order and intact. The producer waits for room instead of dropping.
TEST(FrameQueueStress, MillionUnitsBetweenTwoThreads) {
    constexpr uint32_t kUnits = 1000000;
    constexpr uint32_t kMaxLength = 64;
    CFrameQueue queue;
    ASSERT_EQ(queue.Allocate(kMaxLength, kFrameQueueBuffers), 1);
    // The product wraps at 32 bits and its top six bits give 0 to 63, so lengths run from 1 to 64:
    // unit 0 has 1 byte, unit 1 has 40, unit 2 has 16.
    auto lengthOf = [](uint32_t n) { return 1 + (n * 2654435761u >> 26) % kMaxLength; };
    auto byteOf = [](uint32_t n, uint32_t i) { return static_cast<uint8_t>(n * 31 + i * 7); };

    // Weighting each byte by its position makes swapped bytes show: 31, 38 adds 107 but 38, 31
    // adds 100. The total can pass 32 bits.
    uint64_t expectedSum = 0;
    for (uint32_t n = 0; n < kUnits; ++n)
        for (uint32_t i = 0; i < lengthOf(n); ++i) expectedSum += byteOf(n, i) * (i + 1);

    Event stop;
    std::thread producer([&] {
        uint8_t bytes[kMaxLength];
        for (uint32_t n = 0; n < kUnits; ++n) {
            const uint32_t length = lengthOf(n);
            for (uint32_t i = 0; i < length; ++i) bytes[i] = byteOf(n, i);
            FrameInfo info;
            info.words[0] = n;
            info.time.milliseconds = static_cast<uint16_t>(n % 1000);
            // A failed put is retried with the same unit, so none is skipped. Any result but 1,
            // the room event's place in the list, ends the thread.
            while (queue.Put(bytes, length, info) == 0)
                if (WaitAny({&stop, &queue.RoomEvent()}, 10000) != 1) return;
        }
    });

    uint8_t out[kMaxLength];
    FrameUnit unit{out, kMaxLength, 0, {}};
    uint64_t sum = 0;
    uint32_t received = 0, outOfOrder = 0, badInfo = 0;
    while (received < kUnits) {
        // If units stop coming, the wait gives up and the count below fails, instead of the test
        // hanging.
        if (WaitAny({&stop, &queue.DataEvent()}, 10000) != 1) break;
        while (queue.Get(unit) == 1) {
            // One lost unit shifts all that follow, so this counts every later unit as well.
            if (unit.info.words[0] != received) ++outOfOrder;
            if (unit.length != lengthOf(received) || unit.info.time.milliseconds != received % 1000)
                ++badInfo;
            for (uint32_t i = 0; i < unit.length; ++i) sum += out[i] * (i + 1);
            ++received;
        }
    }
    // Set before the join: after an early break the producer may still be waiting for room, and
    // this wakes it.
    stop.Set();
    producer.join();
    EXPECT_EQ(received, kUnits);
    EXPECT_EQ(outOfOrder, 0u);
    EXPECT_EQ(badInfo, 0u);
    EXPECT_EQ(sum, expectedSum);
    EXPECT_EQ(queue.FreeCount(), kFrameQueueBuffers);
}

}  // namespace
}  // namespace quorvan
