// SPDX-License-Identifier: GPL-3.0-or-later
// The channel workers: each key's jobs one after another in the order given, the results
// taken back in the order given, whatever the threads and the slots. Each job folds its
// value into its key's running state, which only the key's own jobs touch (a job of the key
// run at the same time as another, or out of turn, changes every later result; and shows to
// ThreadSanitizer as a race).

#include "codec/channel_workers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/video_decoder.h"
#include "codec/video_encoder.h"
#include "support/recording_fixtures.h"
#include "support/test_pictures.h"

namespace quorvan {
namespace {

struct Job {
    int key = 0;
    uint64_t value = 0;
    uint64_t result = 0;
};

// The keys' running states after each job, on one thread.
std::vector<uint64_t> Expected(const std::vector<Job>& jobs) {
    std::vector<uint64_t> state(ChannelWorkers::kMaxKeys, 0), out;
    for (const Job& job : jobs) {
        if (job.key < 0) {
            out.push_back(job.value);
            continue;
        }
        uint64_t& s = state[size_t(job.key)];
        s = s * 0x100000001B3ull ^ job.value;
        out.push_back(s);
    }
    return out;
}

std::vector<Job> MakeJobs(int count, int keys, uint64_t seed, bool passThrough) {
    fixtures::Random random(seed);
    std::vector<Job> jobs;
    while (int(jobs.size()) < count) {
        // Runs of one key, as cameras' pictures come, and now and then a job of no key.
        const int key =
            passThrough && random.Below(7) == 0 ? -1 : int(random.Below(uint32_t(keys)));
        for (int r = 1 + int(random.Below(3)); r > 0 && int(jobs.size()) < count; --r)
            jobs.push_back({key, random.Next(), 0});
    }
    return jobs;
}

TEST(ChannelWorkers, ResultsComeBackInOrderWithEachKeysJobsInTurn) {
    struct Case {
        int threads;
        size_t slots;
        int keys;
        bool passThrough;
    };
    const Case cases[] = {
        {1, 8, 16, false},  // on the caller's thread
        {2, 1, 16, false},  // one job in flight at a time
        {2, 5, 3, true},     {4, 64, 16, true},
        {8, 200, 16, false}, {8, 20, 1, false},  // one key: no two jobs ever at once
        {16, 300, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + ", slots " + std::to_string(c.slots) +
                     ", keys " + std::to_string(c.keys));
        std::vector<Job> jobs =
            MakeJobs(5000, c.keys, uint64_t(c.threads) * 31 + c.slots, c.passThrough);
        const std::vector<uint64_t> expected = Expected(jobs);
        std::vector<Job> slots(c.slots);
        std::vector<uint64_t> state(ChannelWorkers::kMaxKeys, 0);
        std::vector<int> runningPerKey(ChannelWorkers::kMaxKeys, 0);
        std::vector<uint8_t> overlapped(ChannelWorkers::kMaxKeys, 0);
        std::vector<int> runningPerWorker(ChannelWorkers::kMaxThreads + 1, 0);
        bool workerOverlapped = false;
        ChannelWorkers workers;
        ASSERT_TRUE(workers.Start(c.threads, c.slots, [&](int worker, size_t slot) {
            EXPECT_GE(worker, 0);
            EXPECT_LT(worker, workers.Workers());
            // A worker's state (its decoder) is used by one job at a time.
            if (++runningPerWorker[size_t(worker)] != 1) workerOverlapped = true;
            Job& job = slots[slot];
            int& running = runningPerKey[size_t(job.key)];
            if (++running != 1) overlapped[size_t(job.key)] = 1;
            uint64_t& s = state[size_t(job.key)];
            s = s * 0x100000001B3ull ^ job.value;
            job.result = s;
            --running;
            --runningPerWorker[size_t(worker)];
        }));
        EXPECT_EQ(workers.Threads(), c.threads);
        EXPECT_EQ(workers.Workers(), ChannelWorkers::WorkersFor(c.threads));
        std::vector<uint64_t> got;
        auto take = [&] {
            const Job& job = slots[workers.Oldest()];
            got.push_back(job.key < 0 ? job.value : job.result);
            workers.Release();
        };
        for (const Job& job : jobs) {
            if (workers.Full()) take();
            slots[workers.Next()] = job;
            workers.Submit(job.key);
        }
        while (workers.InFlight()) take();
        EXPECT_EQ(got, expected);
        for (int k = 0; k < ChannelWorkers::kMaxKeys; ++k) EXPECT_FALSE(overlapped[size_t(k)]) << k;
        EXPECT_FALSE(workerOverlapped);
    }
}

TEST(ChannelWorkers, StopsWithJobsInFlightAndStartsAgain) {
    ChannelWorkers workers;
    std::vector<int> slots(32, 0);
    ASSERT_TRUE(workers.Start(4, slots.size(), [&](int, size_t slot) { slots[slot] += 1; }));
    for (int i = 0; i < 32; ++i) workers.Submit(i % 5);
    workers.Stop();  // jobs not begun are dropped; none is left running
    EXPECT_EQ(workers.InFlight(), 0u);

    // Started again, it works as new; the destructor ends it with jobs still in flight.
    std::fill(slots.begin(), slots.end(), 0);
    ASSERT_TRUE(workers.Start(3, slots.size(), [&](int, size_t slot) { slots[slot] = 7; }));
    for (int i = 0; i < 10; ++i) workers.Submit(i % 2);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(slots[workers.Oldest()], 7);
        workers.Release();
    }
    for (int i = 0; i < 6; ++i) workers.Submit(i);
}

TEST(ChannelWorkers, ThreadsForTheMachineLeaveTheCallerAProcessorAndItWorksToo) {
    EXPECT_GE(ChannelWorkers::ThreadsFor(0), 1);
    EXPECT_LE(ChannelWorkers::ThreadsFor(0), ChannelWorkers::kMaxThreads);
    EXPECT_EQ(ChannelWorkers::ThreadsFor(1), 1);
    EXPECT_EQ(ChannelWorkers::ThreadsFor(5), 5);
    EXPECT_EQ(ChannelWorkers::ThreadsFor(1000), ChannelWorkers::kMaxThreads);
    // The caller's thread works too once there are threads.
    EXPECT_EQ(ChannelWorkers::WorkersFor(1), 1);
    EXPECT_EQ(ChannelWorkers::WorkersFor(5), 6);
}

// The work on pictures is split by the channel read from the header's byte 4 before the
// header is parsed: it must be the channel whose buffer the parsed picture decodes into, in
// every layout and for every value of the byte that leaves a picture.
TEST(ChannelWorkers, TheHeadersChannelIsTheParsedPicturesChannel) {
    const std::vector<uint8_t> source = test::MakeTestPicture(640, 224, test::TestScene::Edges, 1);
    for (int format = 0; format <= 6; ++format) {
        SCOPED_TRACE("layout " + std::to_string(format));
        EncoderSettings settings;
        settings.videoFormat = format;
        VideoEncoder encoder(settings);
        PictureHeaderFields fields;
        fields.channel = 3;
        std::vector<uint8_t> unit;
        ASSERT_TRUE(encoder.Encode(source.data(), 640, 224, fields, &unit));
        VideoDecoder decoder;
        decoder.Reset(format);
        int accepted = 0;
        for (int byte4 = 0; byte4 < 256; ++byte4) {
            unit[4] = uint8_t(byte4);
            if (!decoder.ParseHeader(unit.data(), uint32_t(unit.size()))) continue;
            ++accepted;
            EXPECT_EQ(VideoDecoder::HeaderChannel(format, uint8_t(byte4)), decoder.Channel())
                << "byte 4 = " << byte4;
        }
        EXPECT_GT(accepted, 100);
    }
}

}  // namespace
}  // namespace quorvan
