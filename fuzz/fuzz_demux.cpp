// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the demultiplexer in blocks sized by the input's first bytes, in
// both forms, and requires identical units and state; the same bytes also go through the
// login answer, relay answer and ControlMessage readers.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/commands.h"
#include "net/control_message.h"
#include "net/demultiplexer.h"

namespace {

using namespace quorvan;

// Keeps a running hash of every unit, so the two forms can be compared cheaply.
class HashSink final : public FrameSink {
  public:
    void Clear() {
        hash = 14695981039346656037ull;
        units = 0;
    }
    int Put(const uint8_t* data, uint32_t length, const FrameInfo& info) override {
        if (length > kDemuxVideoBuffer) std::abort();
        hash = hash * 1099511628211ull ^ length;
        uint32_t i = 0;
        for (; i + 8 <= length; i += 8) {  // a word at a time: units reach 131072 bytes
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        for (; i < length; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
        hash ^= info.time.year;
        ++units;
        return units % 17 != 0;  // now and then a full queue
    }
    uint64_t hash = 14695981039346656037ull;
    uint64_t units = 0;
};

struct Result {
    uint64_t video, audio, videoUnits, audioUnits;
    CDemultiplexer::Snapshot state;
    uint16_t status[5];
};

Result Run(const uint8_t* data, size_t size, const uint8_t* sizes, size_t nsizes, bool bytewise) {
    // One demultiplexer and its buffers for every run; each run starts it anew.
    static HashSink video, audio;
    static NullNotifier notifier;
    static CDemultiplexer& demux = *new CDemultiplexer(video, audio, &notifier);
    video.Clear();
    audio.Clear();
    demux.ResetToNew();
    size_t at = 0, s = 0;
    // Two passes over the same bytes: the second continues the first's state, as a new
    // session does.
    for (int pass = 0; pass < 2; ++pass) {
        for (at = 0; at < size;) {
            size_t n = size;
            if (nsizes) {
                const uint8_t a = sizes[s % nsizes];
                const uint8_t b = sizes[(s + 1) % nsizes];
                ++s;
                n = 1 + a * (b & 3 ? 1u : 257u);  // mostly small blocks, some up to 65 KB
            }
            if (n > size - at) n = size - at;
            if (bytewise)
                demux.DemultiplexBytewise(data + at, n);
            else
                demux.Demultiplex(data + at, n);
            at += n;
        }
    }
    Result r{video.hash, audio.hash, video.units, audio.units, demux.State(), {}};
    for (int i = 0; i < 5; ++i) r.status[i] = demux.StatusWord(i);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Answers are read from the start of a receive, exactly as given.
    const LoginAnswer login = ParseLoginAnswer(data, size);
    if (login.kind != LoginAnswerKind::Unrecognised && size < kControlHeaderSize) std::abort();
    (void)LoginReasonText(login.reason);
    RelayAnswer relay;
    if (ParseRelayAnswer(data, size, relay) && relay.DottedAddress().size() > 15) std::abort();
    const ControlView view(data, size);
    (void)(view.Length() + view.Command() + view.Param(0) + view.Param(4));

    if (size < 1) return 0;
    const size_t nsizes = data[0] % 8;
    if (size < 1 + nsizes) return 0;
    const uint8_t* sizes = data + 1;
    const uint8_t* stream = data + 1 + nsizes;
    const size_t streamSize = size - 1 - nsizes;
    const Result fast = Run(stream, streamSize, sizes, nsizes, false);
    const Result slow = Run(stream, streamSize, sizes, nsizes, true);
    if (fast.video != slow.video || fast.audio != slow.audio ||
        fast.videoUnits != slow.videoUnits || fast.audioUnits != slow.audioUnits ||
        !(fast.state == slow.state) || std::memcmp(fast.status, slow.status, sizeof fast.status))
        std::abort();
    if (fast.state.videoCount > kDemuxVideoBuffer || fast.state.audioCount > kDemuxAudioBuffer ||
        fast.state.controlCount >= kDemuxControlBuffer)
        std::abort();
    return 0;
}
