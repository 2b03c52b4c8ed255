// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ControlMessage: every non-media message on the DVR connection. A 4-byte start code
// 00 00 01 FE, then Hex4 total length, Hex4 command and n Hex4 parameters.

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvan {

constexpr size_t kControlHeaderSize = 12;    // start code, length, command
constexpr size_t kMaxControlMessage = 1024;  // the receive side's buffer
constexpr uint8_t kControlStartCode[4] = {0x00, 0x00, 0x01, 0xFE};

// Commands the viewer sends.
constexpr uint16_t kCmdLoginRequest = 0x0081;
constexpr uint16_t kCmdKey = 0x0085;
constexpr uint16_t kCmdDisconnect = 0x0086;
constexpr uint16_t kCmdMouse = 0x0089;

// Commands the DVR sends: login answers, then session messages inside the stream.
constexpr uint16_t kCmdLoginPending = 0x0001;
constexpr uint16_t kCmdLoginRefused = 0x0002;
constexpr uint16_t kCmdLoginAccepted = 0x0003;
constexpr uint16_t kCmdLoginDenied = 0x0004;
constexpr uint16_t kCmdSessionAck5 = 0x0005;
constexpr uint16_t kCmdSessionAck6 = 0x0006;
constexpr uint16_t kCmdStatusWord = 0x0007;
constexpr uint16_t kCmdStatusWords = 0x0008;
constexpr uint16_t kCmdSessionEnd = 0x000B;

// Writes the whole message into dst: 12 + 4 x params bytes, the length returned. 0 when it
// does not fit dst or the length field (16 bits).
size_t BuildControlMessage(uint16_t command, std::span<const uint16_t> params,
                           std::span<uint8_t> dst);

// A received message read in place. Fields the bytes do not hold read as absent; the start
// code and the length field are reported, not checked.
class ControlView {
  public:
    ControlView(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Size() const { return m_size; }
    bool HasStartCode() const;
    // Hex4 at offset 4; 0 when fewer than 8 bytes.
    uint16_t Length() const;
    bool HasCommand() const { return m_size >= kControlHeaderSize; }
    // Hex4 at offset 8; 0 when the message carries no command.
    uint16_t Command() const;
    bool HasParam(size_t index) const { return kControlHeaderSize + 4 * index + 4 <= m_size; }
    // Hex4 at offset 12 + 4 x index; 0 when the bytes do not reach it.
    uint16_t Param(size_t index) const;

  private:
    const uint8_t* m_data;
    size_t m_size;
};

}  // namespace quorvan
