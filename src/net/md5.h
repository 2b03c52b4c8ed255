// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MD5 message digest (RFC 1321), for the login request, computed by OpenSSL's libcrypto. The
// context is cleansed when it finishes, since its input is usually a password.

#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;

namespace quorvan {

constexpr size_t kMd5DigestSize = 16;

class Md5 {
  public:
    // Throws std::bad_alloc when libcrypto cannot make a context, std::runtime_error when it
    // offers no MD5 (a FIPS-only configuration).
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Reset();
    void Update(const void* data, size_t size);
    // Writes the digest and cleanses the context; Reset before reusing it.
    void Final(uint8_t digest[kMd5DigestSize]);

  private:
    evp_md_ctx_st* m_ctx;
};

// Digest of one buffer in one call.
void Md5Digest(const void* data, size_t size, uint8_t digest[kMd5DigestSize]);

// Fills size bytes with zeros in a way the compiler keeps, for buffers that held secrets.
void SecureWipe(void* data, size_t size);

}  // namespace quorvan
