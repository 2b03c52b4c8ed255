// SPDX-License-Identifier: GPL-3.0-or-later
// dvr-sim's reader of the viewer's requests, over any bytes. The first input byte seeds how
// the bytes are cut into reads. However they are cut, the reader hands on the same messages
// as one pass over all the bytes at once finds, each a whole ControlMessage of 12 to 1024
// bytes whose length field is its size, and what the session reads from each (command and
// parameters) stays within it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "command_reader.h"
#include "net/control_message.h"
#include "net/hex.h"

namespace {

using namespace quorvan;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

using Messages = std::vector<std::vector<uint8_t>>;

// The messages in bytes, read front to back: a start code, a length field in range and
// that many bytes; a length out of range skips the start code.
Messages Reference(const uint8_t* bytes, size_t n) {
    Messages out;
    size_t at = 0;
    for (;;) {
        const uint8_t* end = bytes + n;
        const uint8_t* start = std::search(bytes + at, end, std::begin(kControlStartCode),
                                           std::end(kControlStartCode));
        if (start == end) break;
        at = size_t(start - bytes);
        if (n - at < 8) break;
        const size_t length = Hex4Decode(bytes + at + 4);
        if (length < kControlHeaderSize || length > kMaxControlMessage) {
            at += 4;
            continue;
        }
        if (n - at < length) break;
        out.emplace_back(bytes + at, bytes + at + length);
        at += length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint32_t seed = data[0] * 2654435761u + 1;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;

    dvrsim::CommandReader reader;
    Messages got;
    size_t at = 0;
    while (at < n) {
        seed = seed * 1103515245u + 12345u;
        const size_t piece =
            seed % 5 == 0 ? n - at : std::min<size_t>(n - at, 1 + (seed >> 8) % 64);
        reader.Feed(bytes + at, piece, [&](const uint8_t* message, size_t length) {
            const ControlView view(message, length);
            Check(view.HasStartCode() && view.HasCommand());
            Check(length >= kControlHeaderSize && length <= kMaxControlMessage);
            Check(view.Length() == length);
            // What the session logs of a key or a mouse message.
            for (size_t i = 0; i < 5; ++i) Check(view.HasParam(i) || view.Param(i) == 0);
            got.emplace_back(message, message + length);
        });
        at += piece;
    }
    Check(got == Reference(bytes, n));
    return 0;
}
