// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The viewer's requests (key, mouse, disconnect notice, anything else) cut out of the bytes
// it sends: ControlMessages of 12 to 1024 bytes. Bytes outside a message are dropped, and
// a length field out of that range drops the start code and looks for the next one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace quorvan::dvrsim {

class CommandReader {
  public:
    using Handler = std::function<void(const uint8_t* message, size_t size)>;

    void Feed(const uint8_t* bytes, size_t n, const Handler& onMessage);

  private:
    std::vector<uint8_t> m_pending;
};

}  // namespace quorvan::dvrsim
