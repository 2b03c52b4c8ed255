// SPDX-License-Identifier: GPL-3.0-or-later
// The live stream dvr-sim sends after the login: pictures with network headers that decode
// as the recording did, sound units, status messages, the quad view, the video log, and the
// garbage and oversize faults, checked byte by byte and through the viewer's demultiplexer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/video_decoder.h"
#include "codec/video_encoder.h"
#include "frame/frame_queue.h"
#include "media/record_reader.h"
#include "net/demultiplexer.h"
#include "support/recording_fixtures.h"
#include "support/test_pictures.h"
#include "tools/dvr_sim_harness.h"

namespace quorvan {
namespace {

using namespace dvrsimtest;
using fixtures::TempFile;
using fixtures::TestUnit;

constexpr size_t kAnswerSize = 16;

// A picture of one channel as the recording holds it, and as the player decodes it on that
// channel's own picture.
struct Recorded {
    std::vector<uint8_t> unit;
    std::vector<uint8_t> yuv;
    unsigned width = 0, height = 0;
};

uint32_t ReadUnit(CRecordReader& reader, uint8_t* buffer) {
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t n = reader.ReadNext(buffer);
        if (n || reader.Position() <= before) return n;
    }
}

// The first `count` pictures of each of the channels, decoded each on its own picture.
std::vector<std::vector<Recorded>> RecordedPictures(const std::string& path,
                                                    const std::vector<int>& channels,
                                                    size_t count) {
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    std::vector<std::vector<Recorded>> out(channels.size());
    if (!reader.Open(path, 0)) return out;
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    std::vector<std::vector<uint8_t>> pictures(channels.size(),
                                               std::vector<uint8_t>(kPictureBufferSize, 0));
    VideoDecoder decoder;
    decoder.Reset(ZK_ZKC);
    for (uint32_t n; (n = ReadUnit(reader, buffer.data())) != 0;) {
        if (reader.Audio()) continue;
        const auto it = std::find(channels.begin(), channels.end(), reader.Channel());
        if (it == channels.end()) continue;
        const size_t c = size_t(it - channels.begin());
        if (out[c].size() >= count || !decoder.ParseHeader(buffer.data(), n)) continue;
        Recorded r;
        r.unit.assign(buffer.begin(), buffer.begin() + n);
        if (decoder.Decode(buffer.data(), n, pictures[c].data())) {
            r.width = decoder.Width();
            r.height = decoder.Height();
            r.yuv.assign(pictures[c].begin(), pictures[c].begin() + r.width * r.height * 3 / 2);
        }
        out[c].push_back(std::move(r));
        bool done = true;
        for (auto& o : out) done = done && o.size() >= count;
        if (done) break;
    }
    return out;
}

std::vector<std::vector<uint8_t>> RecordedSound(const std::string& path, size_t count) {
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    std::vector<std::vector<uint8_t>> out;
    if (!reader.Open(path, 0)) return out;
    std::vector<uint8_t> buffer(kMaxVideoUnit);
    for (uint32_t n; out.size() < count && (n = ReadUnit(reader, buffer.data())) != 0;)
        if (reader.Audio() && reader.Channel() == 0)
            out.emplace_back(buffer.begin(), buffer.begin() + n);
    return out;
}

class Collect final : public FrameSink {
  public:
    int Put(const uint8_t* data, uint32_t length, const FrameInfo&) override {
        units.emplace_back(data, data + length);
        return 1;
    }
    std::vector<std::vector<uint8_t>> units;
};

// Pictures as the viewer decodes them: one network-layout decoder on one picture.
struct Decoded {
    std::vector<std::vector<uint8_t>> yuv;  // empty where a picture failed
    unsigned width = 0, height = 0;
};
Decoded DecodeNetworkPictures(const std::vector<std::vector<uint8_t>>& units) {
    Decoded d;
    VideoDecoder decoder;
    decoder.Reset(ZK_ZKN);
    std::vector<uint8_t> picture(kPictureBufferSize, 0);
    for (const auto& u : units) {
        if (decoder.ParseHeader(u.data(), uint32_t(u.size())) &&
            decoder.Decode(u.data(), uint32_t(u.size()), picture.data())) {
            d.width = decoder.Width();
            d.height = decoder.Height();
            d.yuv.emplace_back(picture.begin(), picture.begin() + d.width * d.height * 3 / 2);
        } else {
            d.yuv.emplace_back();
        }
    }
    return d;
}

// A logged-in viewer that has received `pictures` complete pictures (or waited 5 s).
struct Viewer {
    std::unique_ptr<Client> client;
    std::vector<uint8_t> data;
};
Viewer Stream(Sim& sim, size_t pictures) {
    Viewer v{std::make_unique<Client>(sim.port()), {}};
    v.client->SendLogin("");
    v.client->ReceiveUntil(5000, [&](const std::vector<uint8_t>& d) {
        if (d.size() <= kAnswerSize) return false;
        const auto units = CutStream(d.data() + kAnswerSize, d.size() - kAnswerSize);
        return size_t(std::count_if(units.begin(), units.end(), IsPicture)) >= pictures;
    });
    v.data = v.client->data();
    return v;
}

std::vector<WireUnit> StreamUnits(const std::vector<uint8_t>& data, size_t* leading = nullptr) {
    if (data.size() <= kAnswerSize) return {};
    return CutStream(data.data() + kAnswerSize, data.size() - kAnswerSize, leading);
}

std::vector<std::vector<uint8_t>> ViewerPictures(const std::vector<uint8_t>& data) {
    Collect video, audio;
    CDemultiplexer demux(video, audio);
    if (data.size() > kAnswerSize)
        demux.Demultiplex(data.data() + kAnswerSize, data.size() - kAnswerSize);
    return video.units;
}

std::vector<WireUnit> Pictures(const std::vector<WireUnit>& units) {
    std::vector<WireUnit> out;
    std::copy_if(units.begin(), units.end(), std::back_inserter(out), IsPicture);
    return out;
}

// --- pictures -------------------------------------------------------------------------

TEST(DvrSimStream, PicturesCarryNetworkHeadersAndDecodeAsRecorded) {
    constexpr size_t kCount = 6;
    for (int channel : {0, 3}) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        const auto recorded = RecordedPictures(DemoPath(), {channel}, kCount)[0];
        ASSERT_EQ(recorded.size(), kCount);
        // Status messages every 150 ms: none of them may cost a picture.
        Sim sim({"--recording", DemoPath(), "--channel", std::to_string(channel),
                 "--status-interval", "150"});
        ASSERT_NE(sim.port(), 0) << sim.Stderr();
        // The viewer hands a picture on when the next one begins.
        const auto data = Stream(sim, kCount + 1).data;
        ASSERT_EQ(Head(data, kAnswerSize), Answer("0003", "0000"));
        size_t leading = 1;
        const auto units = StreamUnits(data, &leading);
        EXPECT_EQ(leading, 0u);  // the stream begins with a start code

        const auto pictures = Pictures(units);
        ASSERT_GE(pictures.size(), kCount);
        for (size_t k = 0; k < kCount; ++k) {
            const auto& got = pictures[k].bytes;
            const auto& want = recorded[k].unit;
            ASSERT_GE(got.size(), 7u);
            EXPECT_EQ(got[3], want[3]) << k;  // F8 or F9 as the source had it
            const bool full = want[3] == 0xF9;
            EXPECT_EQ(got[4] >> 7, full ? 1 : 0) << k;
            EXPECT_EQ((got[4] >> 3) & 15, want[4] >> 4) << k;  // the quantiser
            EXPECT_EQ(got[4] & 7, 0) << k;
            EXPECT_EQ((got[5] << 8) | got[6], int(k)) << k;  // sequence number
            EXPECT_TRUE(std::equal(got.begin() + 7, got.end(), want.begin() + 5, want.end()))
                << "body of picture " << k;
        }
        // Every message follows a sound unit: after a picture its start code would stay in
        // the picture.
        for (size_t i = 0; i < units.size(); ++i) {
            EXPECT_TRUE(units[i].type == 0xF8 || units[i].type == 0xF9 || units[i].type == 0xFA ||
                        units[i].type == 0xFE)
                << int(units[i].type);
            if (units[i].type == 0xFE) {
                ASSERT_GT(i, 0u);
                EXPECT_EQ(units[i - 1].type, 0xFA) << "message " << i;
            }
        }
        EXPECT_TRUE(std::any_of(units.begin(), units.end(),
                                [](const WireUnit& u) { return u.type == 0xFE; }));

        // Through the viewer's demultiplexer and a network decoder: the recorded pictures.
        const auto decoded = DecodeNetworkPictures(ViewerPictures(data));
        ASSERT_GE(decoded.yuv.size(), kCount);
        for (size_t k = 0; k < kCount; ++k) {
            ASSERT_FALSE(recorded[k].yuv.empty());
            EXPECT_EQ(decoded.yuv[k], recorded[k].yuv) << "picture " << k;
        }
        EXPECT_EQ(decoded.width, recorded[0].width);
        EXPECT_EQ(decoded.height, recorded[0].height);
    }
}

TEST(DvrSimStream, PicturesFollowTheRecordedPace) {
    // The demo's four cameras share (2 + 1) x 12.5 ms per picture, so channel 0 has one every
    // 150 ms: its sixth picture is due 750 ms after the first, which comes 100 ms after the
    // login answer. It never comes early; a loaded machine may make it late.
    Sim sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0);
    const Viewer v = Stream(sim, 6);
    const auto pictures = Pictures(StreamUnits(v.data));
    ASSERT_GE(pictures.size(), 6u);
    const int64_t answer = v.client->ArrivalOf(0);
    const int64_t sixth = v.client->ArrivalOf(kAnswerSize + pictures[5].offset);
    EXPECT_GE(sixth - answer, 800000);
    EXPECT_LE(sixth - answer, 2000000);
}

TEST(DvrSimStream, SoundUnitsAreFramedAndInRecordingOrder) {
    const auto recorded = RecordedSound(DemoPath(), 4);
    ASSERT_EQ(recorded.size(), 4u);
    Sim sim({"--recording", DemoPath(), "--status-interval", "0"});
    ASSERT_NE(sim.port(), 0);
    const auto units = StreamUnits(Stream(sim, 3).data);
    std::vector<std::vector<uint8_t>> sound;
    for (const auto& u : units) {
        if (u.type != 0xFA) continue;
        ASSERT_GE(u.bytes.size(), 6u);
        sound.emplace_back(u.bytes.begin() + 6, u.bytes.end());
    }
    ASSERT_GE(sound.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(sound[i], recorded[i]) << i;

    Sim quiet({"--recording", DemoPath(), "--no-audio", "--status-interval", "0"});
    ASSERT_NE(quiet.port(), 0);
    const auto silent = StreamUnits(Stream(quiet, 3).data);
    EXPECT_FALSE(silent.empty());
    EXPECT_TRUE(std::none_of(silent.begin(), silent.end(),
                             [](const WireUnit& u) { return u.type == 0xFA; }));
}

// A small recording made here: three pictures of channel 0 and sound units that do not fit
// the viewer's buffer or hold bytes that read as start codes on the network.
struct SmallRecording {
    std::vector<std::vector<uint8_t>> pictures;  // units
    std::vector<uint8_t> longSound;
    std::vector<uint8_t> trickySound;
    std::vector<uint8_t> bytes;
};

SmallRecording MakeSmallRecording() {
    SmallRecording r;
    EncoderSettings settings;
    settings.videoFormat = ZK_ZKC;
    settings.quantiser = 6;
    VideoEncoder encoder(settings);
    std::vector<TestUnit> units;
    for (int i = 0; i < 3; ++i) {
        const auto yuv = test::MakeTestPicture(640, 272, test::TestScene::Natural, 5, i);
        PictureHeaderFields fields;
        fields.full = i == 0;
        std::vector<uint8_t> unit;
        encoder.Encode(yuv.data(), 640, 272, fields, &unit);
        r.pictures.push_back(unit);
        units.push_back(TestUnit{false, 0, unit});
        if (i == 0) {
            r.longSound = fixtures::MakeAudioSamples(9000, 3);
            units.push_back(TestUnit{true, 0, r.longSound});
        } else if (i == 1) {
            r.trickySound = fixtures::MakeAudioSamples(300, 4);
            const uint8_t control[4] = {0x00, 0x00, 0x01, 0xFE};
            const uint8_t other[4] = {0x00, 0x00, 0x01, 0xF3};
            std::memcpy(r.trickySound.data() + 100, control, 4);
            std::memcpy(r.trickySound.data() + 200, other, 4);
            units.push_back(TestUnit{true, 0, r.trickySound});
        }
    }
    r.bytes = fixtures::BuildRecording(ZK_ZKC, units);
    return r;
}

TEST(DvrSimStream, LongSoundIsSplitAndStartCodesAreKeptOut) {
    const SmallRecording small = MakeSmallRecording();
    TempFile file("small.zrf", small.bytes);
    Sim sim({"--recording", file.path(), "--status-interval", "0"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    const auto units = StreamUnits(Stream(sim, 4).data);
    std::vector<std::vector<uint8_t>> sound;
    for (const auto& u : units)
        if (u.type == 0xFA) sound.emplace_back(u.bytes.begin() + 6, u.bytes.end());
    ASSERT_GE(sound.size(), 4u);
    // 9000 samples: 4090 + 4090 + 820, in order.
    EXPECT_EQ(sound[0].size(), 4090u);
    EXPECT_EQ(sound[1].size(), 4090u);
    EXPECT_EQ(sound[2].size(), 820u);
    std::vector<uint8_t> joined;
    for (int i = 0; i < 3; ++i) joined.insert(joined.end(), sound[i].begin(), sound[i].end());
    EXPECT_EQ(joined, small.longSound);
    // The unit is not cut at its inner start codes; their 01 bytes are nudged and nothing
    // else changes.
    ASSERT_EQ(sound[3].size(), small.trickySound.size());
    std::vector<size_t> changed;
    for (size_t i = 0; i < sound[3].size(); ++i)
        if (sound[3][i] != small.trickySound[i]) changed.push_back(i);
    EXPECT_EQ(changed, (std::vector<size_t>{102, 202}));
}

TEST(DvrSimStream, LoopsAtTheEndOfTheRecording) {
    const SmallRecording small = MakeSmallRecording();
    TempFile file("loop.zrf", small.bytes);
    Sim sim({"--recording", file.path()});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    // Three pictures of 25 ms each: ten pictures go round more than three times.
    const auto pictures = Pictures(StreamUnits(Stream(sim, 10).data));
    ASSERT_GE(pictures.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        const auto& got = pictures[k].bytes;
        const auto& want = small.pictures[k % 3];
        EXPECT_EQ((got[5] << 8) | got[6], int(k));
        EXPECT_TRUE(std::equal(got.begin() + 7, got.end(), want.begin() + 5, want.end())) << k;
    }
}

// --- status messages ------------------------------------------------------------------

TEST(DvrSimStream, StatusMessagesReachTheViewer) {
    Sim sim({"--recording", DemoPath(), "--status-interval", "200"});
    ASSERT_NE(sim.port(), 0);
    Client client(sim.port());
    client.SendLogin("");
    client.Receive(1100);
    const auto units = StreamUnits(client.data());
    std::vector<WireUnit> words, word;
    for (const auto& u : units) {
        if (u.type != 0xFE) continue;
        const int command = Hex4At(u.bytes, 8);
        if (command == 8) words.push_back(u);
        if (command == 7) word.push_back(u);
    }
    // 0, 200, ... 800 ms for 0008 and 100, 300, ... for 0007.
    EXPECT_GE(words.size(), 4u);
    EXPECT_GE(word.size(), 4u);
    ASSERT_FALSE(words.empty());
    ASSERT_FALSE(word.empty());
    EXPECT_EQ(words[0].bytes.size(), 32u);
    EXPECT_EQ(Hex4At(words[0].bytes, 4), 32);
    EXPECT_EQ(word[0].bytes.size(), 16u);
    EXPECT_EQ(Hex4At(word[0].bytes, 4), 16);
    // 1, the connection, the demo's channel mask, pictures so far, seconds.
    const auto& last = words.back().bytes;
    EXPECT_EQ(Hex4At(last, 12), 1);
    EXPECT_EQ(Hex4At(last, 16), 1);
    EXPECT_EQ(Hex4At(last, 20), 0x000F);
    EXPECT_GT(Hex4At(last, 24), 0);
    EXPECT_EQ(Hex4At(last, 28), 0);

    // The viewer's demultiplexer takes them as status.
    Collect video, audio;
    CDemultiplexer demux(video, audio);
    demux.Demultiplex(client.data().data() + kAnswerSize, client.data().size() - kAnswerSize);
    EXPECT_EQ(demux.StatusWord(0), 1);
    EXPECT_EQ(demux.StatusWord(2), 0x000F);
}

// --- quad view ------------------------------------------------------------------------

// The reference composite: each channel's picture halved by 2 x 2 averages into its quarter.
std::vector<uint8_t> QuadReference(const std::vector<const Recorded*>& channels) {
    const unsigned w = channels[0]->width, h = channels[0]->height;
    std::vector<uint8_t> out(w * h * 3 / 2, 0);
    struct Plane {
        size_t offset;
        unsigned w, h;
    };
    const Plane planes[3] = {{0, w, h}, {w * h, w / 2, h / 2}, {w * h * 5 / 4, w / 2, h / 2}};
    for (int c = 0; c < 4; ++c) {
        for (const Plane& p : planes) {
            const uint8_t* src = channels[c]->yuv.data() + p.offset;
            uint8_t* dst = out.data() + p.offset + (c / 2) * (p.h / 2) * p.w + (c % 2) * (p.w / 2);
            for (unsigned y = 0; y < p.h / 2; ++y)
                for (unsigned x = 0; x < p.w / 2; ++x) {
                    const uint8_t* s = src + 2 * y * p.w + 2 * x;
                    dst[y * p.w + x] = uint8_t((s[0] + s[1] + s[p.w] + s[p.w + 1] + 2) / 4);
                }
        }
    }
    return out;
}

TEST(DvrSimStream, QuadViewComposesFourChannels) {
    constexpr size_t kCount = 4;
    const auto recorded = RecordedPictures(DemoPath(), {0, 1, 2, 3}, kCount + 1);
    for (const auto& r : recorded) ASSERT_EQ(r.size(), kCount + 1);
    // In the demo every channel 0 picture is followed by one of each other channel before
    // the next: the k-th composite holds the k-th picture of channel 0 and the (k-1)-th of
    // the others (black before their first).
    Sim sim({"--recording", DemoPath(), "--quad"});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    // The viewer hands a picture on when the next one begins.
    const auto data = Stream(sim, kCount + 1).data;
    const auto pictures = Pictures(StreamUnits(data));
    ASSERT_GE(pictures.size(), kCount);
    EXPECT_EQ(pictures[0].bytes[4] >> 7, 1);  // the first one is full
    for (size_t k = 0; k < kCount; ++k)
        EXPECT_EQ((pictures[k].bytes[5] << 8) | pictures[k].bytes[6], int(k));

    const auto decoded = DecodeNetworkPictures(ViewerPictures(data));
    ASSERT_GE(decoded.yuv.size(), kCount);
    EXPECT_EQ(decoded.width, recorded[0][0].width);
    EXPECT_EQ(decoded.height, recorded[0][0].height);
    Recorded black;
    black.width = recorded[0][0].width;
    black.height = recorded[0][0].height;
    black.yuv.assign(black.width * black.height, 0);
    black.yuv.resize(black.width * black.height * 3 / 2, 128);
    for (size_t k = 1; k < kCount; ++k) {
        const auto reference = QuadReference(
            {&recorded[0][k], &recorded[1][k - 1], &recorded[2][k - 1], &recorded[3][k - 1]});
        ASSERT_FALSE(decoded.yuv[k].empty()) << k;
        EXPECT_GE(test::PicturePsnr(decoded.yuv[k].data(), reference.data(), int(decoded.width),
                                    int(decoded.height)),
                  30.0)
            << "composite " << k;
        // The quarters are where they belong: with two channels swapped it is far worse.
        const auto swapped = QuadReference(
            {&recorded[0][k], &recorded[2][k - 1], &recorded[1][k - 1], &recorded[3][k - 1]});
        EXPECT_LT(test::PicturePsnr(decoded.yuv[k].data(), swapped.data(), int(decoded.width),
                                    int(decoded.height)),
                  25.0)
            << "composite " << k;
    }
    const auto first = QuadReference({&recorded[0][0], &black, &black, &black});
    EXPECT_GE(test::PicturePsnr(decoded.yuv[0].data(), first.data(), int(decoded.width),
                                int(decoded.height)),
              30.0);
}

// --- the video log --------------------------------------------------------------------

TEST(DvrSimStream, VideoLogTimesEachPictureSent) {
    const std::string log = TempPath("video.jsonl");
    Sim sim({"--recording", DemoPath(), "--log", log, "--log-video"});
    ASSERT_NE(sim.port(), 0);
    const Viewer v = Stream(sim, 5);
    const auto pictures = Pictures(StreamUnits(v.data));
    ASSERT_GE(pictures.size(), 5u);
    const auto lines = LogLines(log, "\"seq\":4");
    std::vector<std::string> video;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(video),
                 [](const std::string& l) { return Has(l, "\"type\":\"video\""); });
    ASSERT_GE(video.size(), 5u);
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(JsonInt(video[k], "seq"), int64_t(k)) << video[k];
        EXPECT_EQ(JsonInt(video[k], "client"), 1) << video[k];
        // The same clock as ours: the time is taken when send() returns, which a loaded
        // machine may delay past our receipt, so only the clock itself is checked here.
        const int64_t sent = JsonInt(video[k], "t_us");
        const size_t lastByte = kAnswerSize + pictures[k].offset + pictures[k].bytes.size() - 1;
        const int64_t received = v.client->ArrivalOf(lastByte);
        EXPECT_LT(std::llabs(received - sent), 500000) << k;
    }
    std::remove(log.c_str());
}

// --- garbage and oversize faults ------------------------------------------------------

TEST(DvrSimStream, GarbageNeverFormsAUnit) {
    constexpr size_t kCount = 5;
    const auto recorded = RecordedPictures(DemoPath(), {0}, kCount)[0];
    Sim sim({"--recording", DemoPath(), "--garbage", "--seed", "11", "--status-interval", "100"});
    ASSERT_NE(sim.port(), 0);
    // The viewer hands a picture on when the next one begins.
    const auto data = Stream(sim, kCount + 1).data;
    const auto units = StreamUnits(data);
    bool garbageSeen = false;
    for (const auto& u : units) {
        EXPECT_TRUE(u.type == 0xF8 || u.type == 0xF9 || u.type == 0xFA || u.type == 0xFE)
            << int(u.type);
        if (u.type != 0xFE) continue;
        // What follows a message up to the next start code is garbage: 02-EF only, so that
        // it cannot join its neighbours into a start code.
        const size_t length = size_t(Hex4At(u.bytes, 4));
        for (size_t i = length; i < u.bytes.size(); ++i) {
            garbageSeen = true;
            EXPECT_TRUE(u.bytes[i] >= 0x02 && u.bytes[i] <= 0xEF) << int(u.bytes[i]);
        }
    }
    EXPECT_TRUE(garbageSeen);
    // The viewer still decodes every picture as recorded.
    const auto decoded = DecodeNetworkPictures(ViewerPictures(data));
    ASSERT_GE(decoded.yuv.size(), kCount);
    for (size_t k = 0; k < kCount; ++k) EXPECT_EQ(decoded.yuv[k], recorded[k].yuv) << k;
}

TEST(DvrSimStream, OversizeControlComesOnceBeforeTheNormalStream) {
    constexpr size_t kCount = 4;
    const auto recorded = RecordedPictures(DemoPath(), {0}, kCount)[0];
    Sim sim({"--recording", DemoPath(), "--oversize-control", "--status-interval", "0"});
    ASSERT_NE(sim.port(), 0);
    // The viewer hands a picture on when the next one begins.
    const auto data = Stream(sim, kCount + 1).data;
    const auto units = StreamUnits(data);
    std::vector<size_t> oversize;
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].type == 0xFE && units[i].bytes.size() >= 8 &&
            std::string(units[i].bytes.begin() + 4, units[i].bytes.begin() + 8) == "FFFF")
            oversize.push_back(i);
    ASSERT_EQ(oversize.size(), 1u);
    EXPECT_GE(units[oversize[0]].bytes.size(), 1500u);
    EXPECT_LT(units[oversize[0]].bytes.size(), 4000u);
    EXPECT_LT(oversize[0], 3u);  // soon after login
    const auto decoded = DecodeNetworkPictures(ViewerPictures(data));
    ASSERT_GE(decoded.yuv.size(), kCount);
    for (size_t k = 0; k < kCount; ++k) EXPECT_EQ(decoded.yuv[k], recorded[k].yuv) << k;
}

}  // namespace
}  // namespace quorvan
