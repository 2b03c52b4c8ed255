// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DVR's side of the login: the password's digest, the request check and the answer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/commands.h"

namespace quorvan::dvrsim {

// The password from the first line of `file` (its line end dropped) or, without a file, from
// QUORVAN_PASSWORD, else empty; returned as the 32 upper-case hex digits of its MD5 digest.
// The password itself is wiped from memory. False with the reason when the file cannot be
// read.
bool LoadPasswordDigest(const std::string& file, std::string* digestHex, std::string* reason);

// Whether the first 12 bytes are a ControlMessage with command 0081.
bool IsLoginRequest(const uint8_t* bytes, size_t n);
// Whether the request's 32 digest characters are digestHex, in either case.
bool DigestMatches(const uint8_t request[kLoginRequestSize], std::string_view digestHex);

// A 16-byte answer: command and reason (0 for 0001 and 0003).
void BuildLoginAnswer(uint16_t command, uint16_t reason, uint8_t out[16]);

}  // namespace quorvan::dvrsim
