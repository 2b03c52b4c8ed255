// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The viewer's requests to the DVR and to the relay server, and the answers it reads back.
// Texts are 8-bit code-page bytes; converting from the user's text is the caller's part.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvan {

constexpr size_t kKeyCommandSize = 16;
constexpr size_t kDisconnectNoticeSize = 12;
constexpr size_t kMouseCommandSize = 32;
constexpr size_t kLoginRequestSize = 44;
constexpr size_t kRelayQuerySize = 12;
constexpr size_t kRelayAnswerMinSize = 10;
constexpr size_t kRelayNameSize = 8;
constexpr uint8_t kRelayMarker[4] = {0x55, 0xAA, 0x55, 0xAA};

// The DVR's cursor is shown while the mouse drives it in this mode.
constexpr int kMouseModeShown = 2;

void BuildKeyCommand(uint8_t keyCode, uint8_t out[kKeyCommandSize]);
void BuildDisconnectNotice(uint8_t out[kDisconnectNoticeSize]);
// eventCode gains 0x100 in MouseMode 2; width, height, x and y go out as their low 16 bits.
void BuildMouseCommand(int eventCode, int mouseMode, int width, int height, int x, int y,
                       uint8_t out[kMouseCommandSize]);

// The MD5 digest of every byte of the password (no length limit, no terminator) as 32 Hex2
// characters. The digest is wiped from the stack afterwards; out holds it as hex.
void BuildLoginRequest(std::string_view password, uint8_t out[kLoginRequestSize]);

// What a login answer means for the session.
enum class LoginAnswerKind {
    Pending,       // 0001: wait for a further answer
    Refused,       // 0002
    Accepted,      // 0003
    Denied,        // 0004: refused, reported as a refused password
    Unrecognised,  // anything else, including answers too short for their command
};

struct LoginAnswer {
    LoginAnswerKind kind = LoginAnswerKind::Unrecognised;
    uint16_t reason = 0;  // Refused and Denied only
};

// Reads the command at offset 8 and, for refusals, the reason at 12; offsets 0-7 are not
// checked. Fewer than 12 bytes is Unrecognised; a refusal without its reason has reason 0,
// "Unkown error.". data holds one whole answer (LoginAnswerSize).
LoginAnswer ParseLoginAnswer(const uint8_t* data, size_t size);
// The size of the login answer that starts data once all of it has arrived; 0 while it has
// not. It is the length field, or, when that is unreadable or outside 12-1024, the size of
// the command's own fields (16 for a refusal, else 12). An unrecognised command is whole
// with its 12 header bytes: nothing after it is waited for.
size_t LoginAnswerSize(const uint8_t* data, size_t size);
// The answers gathered so far, however the segments cut or joined them: whole pending
// answers are passed over, and the first other whole answer decides. That answer, with
// *used the bytes up to its end (what follows is the stream); or Pending, with *used the
// bytes of the whole pending answers, while no answer has decided yet (what follows them
// is part of an answer, fewer than kMaxControlMessage bytes).
LoginAnswer TakeLoginAnswers(const uint8_t* data, size_t size, size_t* used);
// "Too many client.", "Incorrect password.", "Bad network" or "Unkown error.".
std::string_view LoginReasonText(uint16_t reason);
constexpr std::string_view kLoginErrorText = "LOGIN ERROR";
constexpr std::string_view kRelayErrorText = "DDNS LOGIN ERROR";

// Marker, then the name cut or zero-padded to 8 bytes.
void BuildRelayQuery(std::string_view dvrName, uint8_t out[kRelayQuerySize]);

struct RelayAnswer {
    uint8_t address[4] = {0, 0, 0, 0};  // network order: address[0] is the first number
    uint16_t port = 0;
    std::string DottedAddress() const;
};

// 1 when the answer holds the marker and at least 10 bytes; 0 otherwise (out unchanged).
int ParseRelayAnswer(const uint8_t* data, size_t size, RelayAnswer& out);

// True for an answer of at least 10 bytes whose address is 0.0.0.0 and whose marker is
// either there or all zero bytes: the relay server's way of saying it knows no DVR of that
// name. Such an answer names nothing to connect to.
bool RelayAnswerKnowsNoDvr(const uint8_t* data, size_t size);
constexpr std::string_view kRelayUnknownNameText = "DVR name not known to the relay server.";

}  // namespace quorvan
