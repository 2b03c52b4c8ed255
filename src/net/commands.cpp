// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/commands.h"

#include <cstring>

#include "net/control_message.h"
#include "net/hex.h"
#include "net/md5.h"

namespace quorvan {

void BuildKeyCommand(uint8_t keyCode, uint8_t out[kKeyCommandSize]) {
    const uint16_t params[1] = {keyCode};
    BuildControlMessage(kCmdKey, params, std::span<uint8_t>(out, kKeyCommandSize));
}

void BuildDisconnectNotice(uint8_t out[kDisconnectNoticeSize]) {
    BuildControlMessage(kCmdDisconnect, {}, std::span<uint8_t>(out, kDisconnectNoticeSize));
}

void BuildMouseCommand(int eventCode, int mouseMode, int width, int height, int x, int y,
                       uint8_t out[kMouseCommandSize]) {
    // The mode's mark is added before the cast, so it travels inside the same 16-bit parameter.
    // The casts wrap: an x of -1 goes out as 0xFFFF.
    if (mouseMode == kMouseModeShown) eventCode += 0x100;
    const uint16_t params[5] = {static_cast<uint16_t>(eventCode), static_cast<uint16_t>(width),
                                static_cast<uint16_t>(height), static_cast<uint16_t>(x),
                                static_cast<uint16_t>(y)};
    BuildControlMessage(kCmdMouse, params, std::span<uint8_t>(out, kMouseCommandSize));
}

void BuildLoginRequest(std::string_view password, uint8_t out[kLoginRequestSize]) {
    uint8_t digest[kMd5DigestSize];
    Md5Digest(password.data(), password.size(), digest);
    // Written by hand because the digest goes out as two characters per byte, not as 16-bit
    // parameters: 12 header bytes + 2 x 16 = 44, the size stated in the length field.
    std::memcpy(out, kControlStartCode, 4);
    Hex4Encode(kLoginRequestSize, out + 4);
    Hex4Encode(kCmdLoginRequest, out + 8);
    for (size_t i = 0; i < kMd5DigestSize; ++i) Hex2Encode(digest[i], out + 12 + 2 * i);
    SecureWipe(digest, sizeof digest);
}

LoginAnswer ParseLoginAnswer(const uint8_t* data, size_t size) {
    LoginAnswer answer;
    const ControlView view(data, size);
    if (!view.HasCommand()) return answer;
    switch (view.Command()) {
        case kCmdLoginPending:
            answer.kind = LoginAnswerKind::Pending;
            break;
        case kCmdLoginAccepted:
            answer.kind = LoginAnswerKind::Accepted;
            break;
        case kCmdLoginRefused:
        case kCmdLoginDenied:
            answer.kind = view.Command() == kCmdLoginDenied ? LoginAnswerKind::Denied
                                                            : LoginAnswerKind::Refused;
            answer.reason = view.HasParam(0) ? view.Param(0) : 0;
            break;
        default:
            break;
    }
    return answer;
}

// A return of 0 can only mean that more bytes are needed, since a whole answer has at least 12.
size_t LoginAnswerSize(const uint8_t* data, size_t size) {
    const ControlView view(data, size);
    if (!view.HasCommand()) return 0;
    const uint16_t command = view.Command();
    const bool refusal = command == kCmdLoginRefused || command == kCmdLoginDenied;
    if (!refusal && command != kCmdLoginPending && command != kCmdLoginAccepted)
        return kControlHeaderSize;
    size_t length = view.Length();
    // A refusal whose length reads 5 is taken as 12 + 4 = 16 bytes, so 14 received bytes still
    // give 0. A stated length of 12 is in range and kept, even for a refusal; ParseLoginAnswer
    // then finds no parameter and leaves the reason at 0.
    if (length < kControlHeaderSize || length > kMaxControlMessage)
        length = refusal ? kControlHeaderSize + 4 : kControlHeaderSize;
    return size >= length ? length : 0;
}

LoginAnswer TakeLoginAnswers(const uint8_t* data, size_t size, size_t* used) {
    *used = 0;
    for (size_t n; (n = LoginAnswerSize(data + *used, size - *used)) != 0;) {
        const LoginAnswer answer = ParseLoginAnswer(data + *used, n);
        *used += n;
        if (answer.kind != LoginAnswerKind::Pending) return answer;
    }
    return LoginAnswer{LoginAnswerKind::Pending, 0};
}

std::string_view LoginReasonText(uint16_t reason) {
    switch (reason) {
        case 1:
            return "Too many client.";
        case 2:
            return "Incorrect password.";
        case 3:
            return "Bad network";
        default:
            return "Unkown error.";
    }
}

void BuildRelayQuery(std::string_view dvrName, uint8_t out[kRelayQuerySize]) {
    std::memcpy(out, kRelayMarker, 4);
    // The zeros are the padding of a short name. A name of 8 bytes or more fills the field and
    // leaves no terminator.
    std::memset(out + 4, 0, kRelayNameSize);
    const size_t n = dvrName.size() < kRelayNameSize ? dvrName.size() : kRelayNameSize;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(out + 4, dvrName.data(), n);
}

std::string RelayAnswer::DottedAddress() const {
    return std::to_string(address[0]) + '.' + std::to_string(address[1]) + '.' +
           std::to_string(address[2]) + '.' + std::to_string(address[3]);
}

int ParseRelayAnswer(const uint8_t* data, size_t size, RelayAnswer& out) {
    if (size < kRelayAnswerMinSize || std::memcmp(data, kRelayMarker, 4) != 0) return 0;
    std::memcpy(out.address, data + 4, 4);
    // The port comes low byte first, unlike the address: 90 1F is 0x1F90, port 8080.
    out.port = static_cast<uint16_t>(data[8] | data[9] << 8);
    return 1;
}

bool RelayAnswerKnowsNoDvr(const uint8_t* data, size_t size) {
    if (size < kRelayAnswerMinSize) return false;
    static constexpr uint8_t kZeros[4] = {0, 0, 0, 0};
    const bool marked = std::memcmp(data, kRelayMarker, 4) == 0;
    const bool blank = std::memcmp(data, kZeros, 4) == 0;
    return (marked || blank) && std::memcmp(data + 4, kZeros, 4) == 0;
}

}  // namespace quorvan
