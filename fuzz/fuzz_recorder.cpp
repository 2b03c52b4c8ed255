// SPDX-License-Identifier: GPL-3.0-or-later
// The local recorder over any live stream: units of any header bytes and bodies go through
// the header rewriting into a recording, which reads back as the units the recorder took,
// rewritten, in order, sound included (all but the last, which no start code ends). The first input
// byte picks the recorded format and the layout; then each unit is a kind byte, a length byte and
// its bytes. Bodies hold no start code of their own, as the demultiplexer that cuts live units
// guarantees.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/frame_model.h"
#include "media/local_recorder.h"
#include "media/record_reader.h"
#include "platform/message_sink.h"

namespace {

using namespace quorvan;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string g_path;

// Breaks every 00 00 01 F8-FD from `from` on, as no live unit holds one.
void ClearStartCodes(std::vector<uint8_t>& bytes, size_t from) {
    for (size_t i = from; i + 3 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 &&
            bytes[i + 3] >= kTypeVideoPredicted && bytes[i + 3] <= kTypeAudio3)
            bytes[i + 2] = 2;
}

struct Written {
    bool audio;
    std::vector<uint8_t> bytes;  // video: the unit as rewritten; audio: the samples
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/quorvan-fuzz-recorder-XXXXXX";
    if (!mkdtemp(folder)) abort();
    g_path = std::string(folder) + "/live.zrf";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static constexpr int kFormats[] = {ZK_ZK9, ZK_ZKT, ZK_ZKT2, ZK_ZKT3,
                                       ZK_ZKC, ZK_ZKC, ZK_ZK9,  ZK_ZKC};
    static constexpr int kCells[] = {1, 4, 9, 16};
    const int format = kFormats[data[0] & 7];
    const int cells = kCells[(data[0] >> 3) & 3];

    RecordingMessageSink messages;
    CLocalRecorder recorder(&messages);
    recorder.Setup(ZK_ZKN, format, cells);
    recorder.SetClock([] { return int64_t{1268670208}; });
    ::unlink(g_path.c_str());  // each run records anew
    Check(recorder.Start(g_path) == 1);

    std::vector<Written> written;
    bool split = false;
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t n =
            std::min<size_t>(size - at - 2, data[at + 1] * size_t((kind >> 1 & 3) + 1));
        const uint8_t* bytes = data + at + 2;
        at += 2 + n;
        if (kind & 1) {
            std::vector<uint8_t> samples(bytes, bytes + n);
            ClearStartCodes(samples, 0);
            if (samples.empty()) continue;
            if (recorder.WriteAudio(samples.data(), uint32_t(samples.size())))
                written.push_back({true, samples});
            continue;
        }
        std::vector<uint8_t> unit = {0x00, 0x00, 0x01,
                                     uint8_t(kind & 8 ? kTypeVideoFull : kTypeVideoPredicted)};
        unit.insert(unit.end(), bytes, bytes + n);
        ClearStartCodes(unit, 4);
        if (!recorder.WriteVideo(unit.data(), uint32_t(unit.size()))) continue;
        // The stated rewriting can make a start code of header bytes and the body's first
        // bytes (byte 4 doubled to 00, or byte 5 masked to 00, before 00 01 F8-FD): the unit
        // then reads back in two. What comes after it is not compared.
        std::vector<uint8_t> check = unit;
        ClearStartCodes(check, 4);
        if (check != unit) {
            split = true;
            break;
        }
        written.push_back({false, unit});
    }
    recorder.Stop();
    Check(messages.messages.empty());

    CRecordReader reader;
    reader.SetMessageSink(&messages);
    reader.SetFormat(format);
    Check(reader.Open(g_path, 0));
    static std::vector<uint8_t> unit(kMaxVideoUnit);
    size_t next = 0;
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t n = reader.ReadNext(unit.data());
        if (n == 0) {
            if (reader.Position() <= before) break;
            continue;
        }
        if (split && next == written.size()) break;
        Check(next < written.size());
        const Written& w = written[next++];
        Check(reader.Audio() == w.audio);
        Check(n == w.bytes.size() && std::memcmp(unit.data(), w.bytes.data(), n) == 0);
    }
    // A unit ends at the next start code: the last one of a recording stays unread.
    Check(next + 1 >= written.size() || (split && next >= written.size()));
    return 0;
}
