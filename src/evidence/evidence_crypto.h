// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256 and Ed25519 through libcrypto, for evidence packages: the hashes of the files and
// of the source's bytes, and the detached signature of the manifest.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorvan {

// A running SHA-256; Hex ends it.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void Update(const void* data, size_t n);
    // The digest in lower-case hex, as sha256sum prints it.
    std::string Hex();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The SHA-256 of a whole file in hex; empty with the reason when it cannot be read.
std::string Sha256OfFile(const std::string& path, uint64_t* size, std::string* reason);

// An Ed25519 private key read from a PEM file (as `openssl genpkey -algorithm ed25519`
// writes it). The key stays in libcrypto's memory and is never shown.
class SigningKey {
  public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;
    // Refuses a file that others than its owner may read or write, as ssh does.
    bool Load(const std::string& path, std::string* reason);
    // The public key, PEM ("-----BEGIN PUBLIC KEY-----"...).
    std::string PublicKeyPem() const;
    // The 64-byte signature of the bytes; empty on failure.
    std::string Sign(std::string_view message) const;

  private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

// True when the signature is the Ed25519 signature of message by the public key in PEM.
// False with the reason for a bad key or a signature that does not hold.
bool VerifyEd25519(std::string_view publicKeyPem, std::string_view message,
                   std::string_view signature, std::string* reason);

// The public key of a PEM file holding a public or a private Ed25519 key, as PEM; empty
// with the reason otherwise.
std::string ReadPublicKeyPem(const std::string& path, std::string* reason);

std::string Base64Encode(std::string_view bytes);
// False for text that is not base64.
bool Base64Decode(std::string_view text, std::string* bytes);

}  // namespace quorvan
