// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MD5 message digest (RFC 1321), for the login request. The context wipes its buffered input
// when it finishes, since that input is usually a password.

#include <cstddef>
#include <cstdint>

namespace quorvan {

constexpr size_t kMd5DigestSize = 16;

class Md5 {
  public:
    Md5() { Reset(); }
    ~Md5() { Wipe(); }
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Reset();
    void Update(const void* data, size_t size);
    // Writes the digest and wipes the context; Reset before reusing it.
    void Final(uint8_t digest[kMd5DigestSize]);

  private:
    void Transform(const uint8_t block[64]);
    void Wipe();

    uint32_t m_state[4];
    uint64_t m_bytes;  // message length so far
    uint8_t m_buffer[64];
};

// Digest of one buffer in one call.
void Md5Digest(const void* data, size_t size, uint8_t digest[kMd5DigestSize]);

// Fills size bytes with zeros in a way the compiler keeps, for buffers that held secrets.
void SecureWipe(void* data, size_t size);

}  // namespace quorvan
