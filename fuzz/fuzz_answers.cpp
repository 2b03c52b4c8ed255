// SPDX-License-Identifier: GPL-3.0-or-later
// The DVR's login answers and the relay server's answer, of any bytes. The first input byte
// seeds how the answer bytes are cut into receives. However they are cut, the answers
// decide the same (kind, reason and the stream bytes behind an acceptance) as when they
// come in one piece, and what waits between receives stays a part answer of fewer than
// 1024 bytes, as the client's receive buffer relies on. Every reason has its text; a relay
// answer names an address that reads back as the same four numbers.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/commands.h"
#include "net/control_message.h"
#include "platform/socket.h"

namespace {

using namespace quorvan;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Outcome {
    bool decided = false;
    LoginAnswer answer;
    std::vector<uint8_t> stream;  // behind an acceptance
};

bool operator==(const Outcome& a, const Outcome& b) {
    return a.decided == b.decided && a.answer.kind == b.answer.kind &&
           a.answer.reason == b.answer.reason && a.stream == b.stream;
}

// The client's gathering: each receive is added behind what waits, the whole answers are
// taken, and the rest waits for the next receive. Seed 0: all of it in one receive.
Outcome Gather(const uint8_t* bytes, size_t n, uint32_t seed) {
    Outcome out;
    std::vector<uint8_t> buffer;
    size_t at = 0;
    while (at < n) {
        size_t piece = n - at;
        if (seed) {
            seed = seed * 1103515245u + 12345u;
            if (seed % 4) piece = std::min<size_t>(piece, 1 + (seed >> 8) % 40);
        }
        buffer.insert(buffer.end(), bytes + at, bytes + at + piece);
        at += piece;
        size_t used = 0;
        const LoginAnswer answer = TakeLoginAnswers(buffer.data(), buffer.size(), &used);
        Check(used <= buffer.size());
        if (answer.kind != LoginAnswerKind::Pending) {
            out.decided = true;
            out.answer = answer;
            if (answer.kind == LoginAnswerKind::Accepted) {
                out.stream.assign(buffer.begin() + std::ptrdiff_t(used), buffer.end());
                out.stream.insert(out.stream.end(), bytes + at, bytes + n);
            }
            return out;
        }
        buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(used));
        Check(buffer.size() < kMaxControlMessage);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;

    const Outcome whole = Gather(bytes, n, 0);  // seed 0: one piece
    Check(Gather(bytes, n, data[0] + 1u) == whole);
    if (whole.decided) {
        const LoginAnswer a = whole.answer;
        if (a.kind == LoginAnswerKind::Refused || a.kind == LoginAnswerKind::Denied)
            Check(!LoginReasonText(a.reason).empty());
    }
    // One answer on its own: its size is within the bytes, at least a header's.
    const size_t first = LoginAnswerSize(bytes, n);
    Check(first == 0 || (first >= kControlHeaderSize && first <= n));

    RelayAnswer relay;
    if (ParseRelayAnswer(bytes, n, relay)) {
        Check(n >= kRelayAnswerMinSize);
        Check(std::memcmp(bytes, kRelayMarker, 4) == 0);
        uint32_t address = 0;
        Check(ParseDottedIPv4(relay.DottedAddress(), &address));
        Check(FormatDottedIPv4(address) == relay.DottedAddress());
        Check(relay.port == uint16_t(bytes[8] | bytes[9] << 8));
    } else {
        Check(n < kRelayAnswerMinSize || std::memcmp(bytes, kRelayMarker, 4) != 0);
    }
    return 0;
}
