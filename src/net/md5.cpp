// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/md5.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <new>
#include <stdexcept>

namespace quorvan {

// Wraps an OpenSSL digest context and wipes buffers that held secrets. Construction leaves the
// context ready for Update calls, and Final ends the sequence. Md5Digest runs all these steps on
// one buffer.
void SecureWipe(void* data, size_t size) {
    OPENSSL_cleanse(data, size);
}

Md5::Md5() : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx) throw std::bad_alloc();
    try {
        Reset();
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so the context is
        // freed here.
        EVP_MD_CTX_free(m_ctx);
        throw;
    }
}

// Freeing cleanses the context's state and buffered input.
Md5::~Md5() {
    EVP_MD_CTX_free(m_ctx);
}

void Md5::Reset() {
    if (EVP_DigestInit_ex(m_ctx, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("libcrypto offers no MD5");
}

void Md5::Update(const void* data, size_t size) {
    EVP_DigestUpdate(m_ctx, data, size);
}

void Md5::Final(uint8_t digest[kMd5DigestSize]) {
    unsigned int length = 0;
    const bool done = EVP_DigestFinal_ex(m_ctx, digest, &length) == 1;
    // Comes before the check so that the context is cleared on the failure path too.
    EVP_MD_CTX_reset(m_ctx);
    if (!done || length != kMd5DigestSize) throw std::logic_error("MD5 finished without Reset");
}

void Md5Digest(const void* data, size_t size, uint8_t digest[kMd5DigestSize]) {
    Md5 md5;
    md5.Update(data, size);
    md5.Final(digest);
}

}  // namespace quorvan
