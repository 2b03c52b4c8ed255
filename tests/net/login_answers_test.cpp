// SPDX-License-Identifier: GPL-3.0-or-later
// The login answers gathered from the DVR, however the receives cut them: pending answers
// are passed over, the first other one decides, and the stream behind an acceptance is
// left for the demultiplexer.

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "net/commands.h"
#include "net/control_message.h"

namespace quorvan {
namespace {

// Feeds byte runs to TakeLoginAnswers and checks both the answer and the number of bytes it
// reports as used. Message makes whole answers with the program's own builder, Prefix cuts one
// short and Joined strings them together, so a case can end a receive at any byte. The used count
// tells a caller what to drop and what to keep for later.
std::vector<uint8_t> Message(uint16_t command, std::initializer_list<uint16_t> params) {
    std::vector<uint8_t> out(kControlHeaderSize + 4 * params.size());
    const std::vector<uint16_t> values(params);
    EXPECT_EQ(BuildControlMessage(command, values, out), out.size());
    return out;
}

std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t n) {
    bytes.resize(n);
    return bytes;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(LoginAnswers, PendingOnesArePassedOverAndTheFirstOtherDecides) {
    const std::vector<uint8_t> pending = Message(kCmdLoginPending, {});
    const std::vector<uint8_t> accepted = Message(kCmdLoginAccepted, {});
    const std::vector<uint8_t> stream = {0x00, 0x00, 0x01, 0xFC, 0x55};
    // Only whole answers count as used. Two pending ones and an acceptance make 3 * 12 = 36, and
    // the five stream bytes behind them stay. A refusal cut at 14 of its 16 bytes uses 0, so it is
    // looked at again when the rest is in.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        LoginAnswerKind kind;
        uint16_t reason;
        size_t used;
    } cases[] = {
        {"nothing yet", {}, LoginAnswerKind::Pending, 0, 0},
        {"part of a header", {0x00, 0x00, 0x01}, LoginAnswerKind::Pending, 0, 0},
        {"pending, part of the next", Joined({pending, Prefix(accepted, 5)}),
         LoginAnswerKind::Pending, 0, 12},
        {"pending twice, accepted, stream", Joined({pending, pending, accepted, stream}),
         LoginAnswerKind::Accepted, 0, 36},
        {"refused with its reason", Message(kCmdLoginRefused, {1}), LoginAnswerKind::Refused, 1,
         16},
        {"denied, then more", Joined({Message(kCmdLoginDenied, {2}), accepted}),
         LoginAnswerKind::Denied, 2, 16},
        {"a refusal waits for its reason", Prefix(Message(kCmdLoginRefused, {1}), 14),
         LoginAnswerKind::Pending, 0, 0},
        {"unknown command", Joined({Message(0x0042, {1}), accepted}), LoginAnswerKind::Unrecognised,
         0, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No case expects 99, so a call that left the count unset would show.
        size_t used = 99;
        const LoginAnswer answer = TakeLoginAnswers(c.bytes.data(), c.bytes.size(), &used);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.reason, c.reason);
        EXPECT_EQ(used, c.used);
    }
}

}  // namespace
}  // namespace quorvan
