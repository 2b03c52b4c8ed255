// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes on the wire: Hex4/Hex2, ControlMessages, the viewer's commands and the answers it reads.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/commands.h"
#include "net/control_message.h"
#include "net/hex.h"

namespace quorvan {
namespace {

// Compares the bytes that the builders write, and the fields that the parsers read, with literals
// spelled out here. Bytes and Control assemble the expected side: Control puts the four-byte start
// code in front of ASCII hex text, so builder and parser tests share one notation. Builders write
// into arrays the test supplies, and parsers take a pointer and a length, which lets a case cut
// its input at any byte. The tests share no state and can run in any order.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head, std::string_view ascii = {}) {
    std::vector<uint8_t> v(head);
    v.insert(v.end(), ascii.begin(), ascii.end());
    return v;
}

// The length digits are not worked out here: a test spells them, and some give a wrong length on
// purpose. Control("000C0003") is 4 + 4 + 4 = 12 bytes, and its length field counts those 12,
// start code included.
std::vector<uint8_t> Control(std::string_view ascii) {
    return Bytes({0x00, 0x00, 0x01, 0xFE}, ascii);
}

// Zero is also the result for a bad field, so the value alone cannot tell "00G1" from "0000". The
// characters '/', ':', '@', 'G' and 'g' lie just outside the digit and letter ranges, where a
// range check off by one would let them in.
TEST(Hex4, DecodesEitherCaseAndRejectsTheWholeFieldOnABadDigit) {
    struct Case {
        const char* text;
        uint16_t value;
    } cases[] = {
        {"002c", 44}, {"002C", 44},     {"00G1", 0},      {"FFFF", 65535}, {"ffff", 65535},
        {"0000", 0},  {"1234", 0x1234}, {"aBcD", 0xABCD}, {" 123", 0},     {"12 3", 0},
        {"000/", 0},  {"000:", 0},      {"000@", 0},      {"000g", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex4Decode(reinterpret_cast<const uint8_t*>(c.text)), c.value) << c.text;
}

TEST(Hex4, EncodesUpperCaseZeroPaddedLow16Bits) {
    struct Case {
        uint32_t value;
        const char* text;
    } cases[] = {{7, "0007"}, {0x2C, "002C"}, {0xABCD, "ABCD"}, {0x12345, "2345"}, {0, "0000"}};
    for (const Case& c : cases) {
        // Four digits and no terminating zero, hence the string made from a begin and an end
        // pointer.
        uint8_t out[4];
        Hex4Encode(c.value, out);
        EXPECT_EQ(std::string(out, out + 4), c.text);
    }
    // Every value survives the round trip.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        uint8_t out[4];
        Hex4Encode(v, out);
        ASSERT_EQ(Hex4Decode(out), v);
    }
}

TEST(Hex2, EncodesOneByteUpperCase) {
    uint8_t out[2];
    Hex2Encode(0x0A, out);
    EXPECT_EQ(std::string(out, out + 2), "0A");
    Hex2Encode(0xF3, out);
    EXPECT_EQ(std::string(out, out + 2), "F3");
}

TEST(ControlMessage, BuildWritesLengthCommandAndParameters) {
    uint8_t out[32];
    const uint16_t params[2] = {0x0001, 0xBEEF};
    // Start code, length and command take 12 bytes and two parameters 8 more: 20, which the
    // message states as 0014.
    ASSERT_EQ(BuildControlMessage(0x0042, params, out), 20u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 20), Control("001400420001BEEF"));
    // No room: nothing claimed as written.
    EXPECT_EQ(BuildControlMessage(0x0042, params, std::span<uint8_t>(out, 19)), 0u);
}

TEST(ControlMessage, ViewReadsFieldsOnlyWhereTheBytesReach) {
    // Sixteen bytes: length at offset 4, command at 8, one parameter at 12. A second parameter
    // would start at 16, past the end, so it reads as 0; HasParam tells that from a parameter that
    // really holds 0.
    const auto full = Control("00100007ABCD");
    const ControlView view(full.data(), full.size());
    EXPECT_TRUE(view.HasStartCode());
    EXPECT_EQ(view.Length(), 16);
    EXPECT_EQ(view.Command(), 7);
    EXPECT_EQ(view.Param(0), 0xABCD);
    EXPECT_FALSE(view.HasParam(1));
    EXPECT_EQ(view.Param(1), 0);

    // Ten bytes hold the whole length field but two of the four command digits. Length() is what
    // the message states, 16, not the number of bytes at hand.
    const ControlView shortView(full.data(), 10);
    EXPECT_FALSE(shortView.HasCommand());
    EXPECT_EQ(shortView.Command(), 0);
    EXPECT_EQ(shortView.Length(), 16);
}

TEST(Commands, KeyCommandBytes) {
    uint8_t out[kKeyCommandSize];
    BuildKeyCommand(0x84, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Control("001000850084"));
    BuildKeyCommand(0x15, out);  // "Канал 5"
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), Control("001000850015"));
}

TEST(Commands, DisconnectNoticeIsExactlyTwelveBytes) {
    uint8_t out[kDisconnectNoticeSize + 1];
    // A guard byte behind the notice: a builder that also wrote a terminator would change it.
    out[12] = 0x5A;
    BuildDisconnectNotice(out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 12), Control("000C0086"));
    EXPECT_EQ(out[12], 0x5A);
}

// Five parameters make 12 + 20 = 32 bytes, written 0020. Mode 2 sets the high byte of the event,
// so event 1 goes out as 0101; 704 becomes 02C0 and 480 becomes 01E0.
TEST(Commands, MouseCommandAddsTheShownCursorFlagOnlyInModeTwo) {
    uint8_t out[kMouseCommandSize];
    BuildMouseCommand(1, 2, 704, 480, 100, 50, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), Control("00200089010102C001E000640032"));
    BuildMouseCommand(1, 1, 704, 480, 100, 50, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), Control("00200089000102C001E000640032"));
    // Sizes and positions go out as their low 16 bits.
    BuildMouseCommand(3, 1, 0x10000 + 5, -1, 0x12345, 0, out);
    // 0x10005 leaves 0005, -1 leaves FFFF and 0x12345 leaves 2345; nothing is clamped or refused.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), Control("0020008900030005FFFF23450000"));
}

TEST(Commands, LoginRequestCarriesTheUpperCaseDigest) {
    struct Case {
        std::string_view password;
        const char* digest;  // RFC 1321 test values, upper case
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        // Longer than 31 bytes: the whole password is digested.
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) {
        uint8_t out[kLoginRequestSize];
        BuildLoginRequest(c.password, out);
        // The 12-byte header and 32 hex digits give 44, written 002C. An empty password is
        // digested like the others, not left out.
        EXPECT_EQ(std::vector<uint8_t>(out, out + 44), Control(std::string("002C0081") + c.digest))
            << c.password;
    }
}

// The kind comes from the digits at offsets 8 to 11, the reason from those at 12 to 15. A command
// with a bad digit decodes to 0 and so counts as unrecognised. Reason 0 also stands for one that
// is not there whole: the last case has three of its four digits.
TEST(Commands, LoginAnswers) {
    using K = LoginAnswerKind;
    struct Case {
        std::vector<uint8_t> bytes;
        K kind;
        uint16_t reason;
    } cases[] = {
        {Control("000C0003"), K::Accepted, 0},
        // Offsets 0-7 are not checked.
        {Bytes({0xDE, 0xAD, 0xBE, 0xEF}, "zzzz0003"), K::Accepted, 0},
        {Control("000C0001"), K::Pending, 0},
        {Control("001000020009"), K::Refused, 9},
        {Control("001000040002"), K::Denied, 2},
        {Control("001000050000"), K::Unrecognised, 0},
        {Control("000C00x3"), K::Unrecognised, 0},
        // Too short for a command: empty, or no whole command field.
        {{}, K::Unrecognised, 0},
        {Control("000C000"), K::Unrecognised, 0},
        // A whole refusal without its reason: the reason is unknown.
        {Control("000C0004"), K::Denied, 0},
        {Control("000C0002"), K::Refused, 0},
        {Control("000E0002000"), K::Refused, 0},
    };
    for (const Case& c : cases) {
        const LoginAnswer a = ParseLoginAnswer(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(a.kind, c.kind) << std::string(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(a.reason, c.reason);
    }
}

// The stated length is believed when it lies within 12 to 1024; otherwise the command decides, 12
// bytes or 16 for a refusal with its reason. In the second case the message states 16 and 20 bytes
// are there, so 16 belong to the answer and four to the stream.
TEST(Commands, LoginAnswerSizeWaitsForTheWholeAnswer) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t size;  // 0: not all of it has arrived
    } cases[] = {
        {"accepted", Control("000C0003"), 12},
        {"accepted with a parameter, stream behind", Control("0010000300001234"), 16},
        {"pending, then more", Control("000C0001000C"), 12},
        {"refusal, reason cut", Control("001000040"), 0},
        {"refusal with its reason", Control("001000040002"), 16},
        {"refusal without its reason", Control("000C0004"), 12},
        {"header cut", Control("000C00"), 0},
        {"nothing", {}, 0},
        {"longer answer not all in", Control("002000030000"), 0},
        // An unreadable or impossible length: the command's own fields.
        {"junk length", Bytes({0xDE, 0xAD, 0xBE, 0xEF}, "zzzz0003"), 12},
        {"junk length, refusal", Control("zzzz00040002"), 16},
        {"length over 1024", Control("FFFF0003"), 12},
        {"length under 12", Control("00040003"), 12},
        // Nothing more is waited for behind a command that is no answer.
        {"unrecognised", Control("00200009"), 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginAnswerSize(c.bytes.data(), c.bytes.size()), c.size) << c.what;
}

TEST(Commands, LoginReasonTexts) {
    EXPECT_EQ(LoginReasonText(1), "Too many client.");
    EXPECT_EQ(LoginReasonText(2), "Incorrect password.");
    EXPECT_EQ(LoginReasonText(3), "Bad network");
    // Reason 0, which a missing reason parses to, and 9, which has no text of its own, share the
    // default text.
    EXPECT_EQ(LoginReasonText(0), "Unkown error.");
    EXPECT_EQ(LoginReasonText(9), "Unkown error.");
}

TEST(Commands, RelayQueryPadsOrCutsTheName) {
    struct Case {
        std::string_view name;
        std::vector<uint8_t> field;
    } cases[] = {
        {"DVR000", {'D', 'V', 'R', '0', '0', '0', 0, 0}},
        {"ABCDEFGH", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"ABCDEFGHIJK", {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8_t out[kRelayQuerySize];
        // The fill shows that the builder writes the padding zeros itself; bytes it skipped would
        // stay 0xCC.
        std::memset(out, 0xCC, sizeof out);
        BuildRelayQuery(c.name, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), Bytes({0x55, 0xAA, 0x55, 0xAA}));
        EXPECT_EQ(std::vector<uint8_t>(out + 4, out + 12), c.field) << c.name;
    }
}

TEST(Commands, RelayAnswer) {
    // The address stands in network order but the port has its low byte first: 0x41, 0x22 is
    // 0x2241, 8769. The eleventh byte is surplus and does not fail the parse.
    const auto ok = Bytes({0x55, 0xAA, 0x55, 0xAA, 0xC0, 0x00, 0x02, 0x0A, 0x41, 0x22, 0x99});
    RelayAnswer a;
    ASSERT_EQ(ParseRelayAnswer(ok.data(), ok.size(), a), 1);
    EXPECT_EQ(a.DottedAddress(), "192.0.2.10");
    EXPECT_EQ(a.port, 8769);

    // Wrong marker, and answers too short for the port: failures that leave out unchanged.
    const auto badMarker = Bytes({0x55, 0xAA, 0x55, 0xAB, 1, 2, 3, 4, 5, 6});
    RelayAnswer b;
    b.port = 7;
    EXPECT_EQ(ParseRelayAnswer(badMarker.data(), badMarker.size(), b), 0);
    for (size_t n = 0; n < kRelayAnswerMinSize; ++n)
        EXPECT_EQ(ParseRelayAnswer(ok.data(), n, b), 0) << n;
    EXPECT_EQ(b.port, 7);
    EXPECT_EQ(b.DottedAddress(), "0.0.0.0");
}

}  // namespace
}  // namespace quorvan
