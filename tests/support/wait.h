// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting for another thread in tests, and the checksum tests compare pictures by.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace quorvan::fixtures {

// Polls every millisecond until the condition holds; false when it still does not after
// timeoutMs. The limit only keeps a broken part from hanging the test; it measures nothing.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

// CRC-32 (the zlib polynomial) of n bytes.
uint32_t Crc32(const uint8_t* data, size_t n);

}  // namespace quorvan::fixtures
