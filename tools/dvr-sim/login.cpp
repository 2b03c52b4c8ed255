// SPDX-License-Identifier: GPL-3.0-or-later
#include "login.h"

#include "common/command_line.h"
#include "net/control_message.h"
#include "net/hex.h"
#include "net/md5.h"

namespace quorvan::dvrsim {

namespace {

// ASCII only and independent of the locale; other bytes pass unchanged.
char Lower(uint8_t c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c);
}

}  // namespace

bool LoadPasswordDigest(const std::string& file, std::string* digestHex, std::string* reason) {
    std::string password;
    const bool read = cli::ReadPassword(file, false, &password, reason);
    uint8_t digest[kMd5DigestSize];
    if (read) Md5Digest(password.data(), password.size(), digest);
    // Wiped before the failure return, so that whatever a failed read left in the string goes too.
    SecureWipe(password.data(), password.size());
    if (!read) return false;
    digestHex->resize(2 * kMd5DigestSize);
    // Each digest byte fills two characters: digest[3] lands at positions 6 and 7.
    for (size_t i = 0; i < kMd5DigestSize; ++i)
        Hex2Encode(digest[i], reinterpret_cast<uint8_t*>(digestHex->data()) + 2 * i);
    SecureWipe(digest, sizeof digest);
    return true;
}

bool IsLoginRequest(const uint8_t* bytes, size_t n) {
    // The length is checked before the view looks at header fields.
    if (n < kControlHeaderSize) return false;
    const ControlView view(bytes, n);
    return view.HasStartCode() && view.Command() == kCmdLoginRequest;
}

bool DigestMatches(const uint8_t request[kLoginRequestSize], std::string_view digestHex) {
    // Keeps the loop inside the request's digest field; an expected digest of another length never
    // matches.
    if (digestHex.size() != kLoginRequestSize - kControlHeaderSize) return false;
    // Every character is compared, so the time taken tells nothing about the digest.
    unsigned differ = 0;
    // XOR leaves zero only for equal characters, and OR keeps any difference found earlier. 'A'
    // against 'a' gives zero, as both are lowered first.
    for (size_t i = 0; i < digestHex.size(); ++i)
        differ |= unsigned(Lower(request[kControlHeaderSize + i]) ^ Lower(uint8_t(digestHex[i])));
    return differ == 0;
}

void BuildLoginAnswer(uint16_t command, uint16_t reason, uint8_t out[16]) {
    // As a parameter, out is only a pointer, so the span needs its size spelled out.
    const uint16_t params[1] = {reason};
    BuildControlMessage(command, params, std::span<uint8_t>(out, 16));
}

}  // namespace quorvan::dvrsim
