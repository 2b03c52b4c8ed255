// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/evidence_crypto.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quorvan {

namespace {

// Hashes data, signs and verifies Ed25519 messages, and turns keys and bytes into text through
// libcrypto. Key files go through ReadSmallFile, which applies this 64 KiB limit, and then through
// ParsePem; the key that comes out is either kept by a SigningKey or freed before the function
// returns. A SigningKey gives a public key or a signature only after a successful Load. Failures
// come back as false or an empty string.
constexpr size_t kMaxKeyFile = 64 * 1024;

// Takes the oldest error from the thread's libcrypto queue and clears the rest, so a later failure
// does not report a leftover. With an empty queue the given text comes back alone.
std::string OpenSslError(const char* what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code) return what;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + " (" + text + ")";
}

// The whole of a small file; false with the reason.
bool ReadSmallFile(const std::string& path, std::string* bytes, struct stat* info,
                   std::string* reason) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return false;
    }
    // Type and size come from the open descriptor, not from the path, so they describe the file
    // that is read. The limit is inclusive: 65536 bytes pass, 65537 do not.
    if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_size > off_t(kMaxKeyFile)) {
        close(fd);
        *reason = "not a key file";
        return false;
    }
    bytes->resize(size_t(info->st_size));
    size_t got = 0;
    // One read may return less than asked, so it goes on until the buffer is full. A signal only
    // repeats the read.
    while (got < bytes->size()) {
        const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    bytes->resize(got);
    return true;
}

// The BIO reads the string in place, so pem must stay alive until BIO_free. The caller owns the
// returned key and frees it.
EVP_PKEY* ParsePem(const std::string& pem, bool privateKey) {
    BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (!bio) return nullptr;
    EVP_PKEY* key = privateKey ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr)
                               : PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

std::string PublicPemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    std::string pem;
    if (PEM_write_bio_PUBKEY(bio, key) == 1) {
        char* data = nullptr;
        // data points into the BIO's own memory, so the text is copied before BIO_free.
        const long n = BIO_get_mem_data(bio, &data);
        if (n > 0) pem.assign(data, size_t(n));
    }
    BIO_free(bio);
    return pem;
}

}  // namespace

struct Sha256::State {
    EVP_MD_CTX* ctx = nullptr;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    // If the context cannot be made, Update does nothing and Hex returns an empty string, so the
    // failure shows at the end.
    m_state->ctx = EVP_MD_CTX_new();
    if (m_state->ctx) EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr);
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_state->ctx);
}

void Sha256::Update(const void* data, size_t n) {
    if (m_state->ctx && n) EVP_DigestUpdate(m_state->ctx, data, n);
}

std::string Sha256::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_state->ctx || EVP_DigestFinal_ex(m_state->ctx, digest, &length) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xa7 becomes "a7", and 32 bytes become 64 characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string Sha256OfFile(const std::string& path, uint64_t* size, std::string* reason) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the type
    // check then refuses.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *reason = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) close(fd);
        return {};
    }
    Sha256 hash;
    std::vector<uint8_t> chunk(1 << 20);
    uint64_t total = 0;
    for (;;) {
        const ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *reason = std::strerror(errno);
            close(fd);
            return {};
        }
        if (n == 0) break;
        hash.Update(chunk.data(), size_t(n));
        total += uint64_t(n);
    }
    close(fd);
    // Counts the bytes that were hashed, not the size from fstat, so hash and size agree even if
    // the file grew meanwhile.
    if (size) *size = total;
    return hash.Hex();
}

struct SigningKey::Key {
    EVP_PKEY* pkey = nullptr;
};

SigningKey::SigningKey() : m_key(std::make_unique<Key>()) {}

SigningKey::~SigningKey() {
    EVP_PKEY_free(m_key->pkey);
}

bool SigningKey::Load(const std::string& path, std::string* reason) {
    std::string pem;
    struct stat info {};
    if (!ReadSmallFile(path, &pem, &info, reason)) return false;
    bool ok = true;
    // One bit for group or others is enough to refuse: 0600 and 0400 pass, 0640 does not.
    if (info.st_mode & (S_IRWXG | S_IRWXO)) {
        *reason = "others may read or change the key; chmod 600 it";
        ok = false;
    } else {
        m_key->pkey = ParsePem(pem, true);
        if (!m_key->pkey) {
            *reason = OpenSslError("not a PEM private key");
            ok = false;
        } else if (EVP_PKEY_get_id(m_key->pkey) != EVP_PKEY_ED25519) {
            *reason = "not an Ed25519 key";
            EVP_PKEY_free(m_key->pkey);
            // Without this the destructor would free the key a second time, and Sign would try to
            // use it.
            m_key->pkey = nullptr;
            ok = false;
        }
    }
    // Both outcomes above come through here, so the private key's text is wiped before the string
    // gives its memory back.
    OPENSSL_cleanse(pem.data(), pem.size());
    return ok;
}

std::string SigningKey::PublicKeyPem() const {
    return m_key->pkey ? PublicPemOf(m_key->pkey) : std::string();
}

std::string SigningKey::Sign(std::string_view message) const {
    if (!m_key->pkey) return {};
    // Ed25519 does its own hashing, so no digest is named and the message is signed in one call.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    size_t length = signature.size();
    const bool ok =
        ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_key->pkey) == 1 &&
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
    signature.resize(length);
    return signature;
}

bool VerifyEd25519(std::string_view publicKeyPem, std::string_view message,
                   std::string_view signature, std::string* reason) {
    EVP_PKEY* key = ParsePem(std::string(publicKeyPem), false);
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        *reason = "not an Ed25519 public key";
        ERR_clear_error();
        return false;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // EVP_DigestVerify can also return negative values for errors, so only exactly 1 counts as a
    // match.
    const bool ok =
        ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()),
                         signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                         message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    ERR_clear_error();
    if (!ok) *reason = "the signature does not match";
    return ok;
}

std::string ReadPublicKeyPem(const std::string& path, std::string* reason) {
    std::string pem;
    struct stat info {};
    if (!ReadSmallFile(path, &pem, &info, reason)) return {};
    // Tries the text as a public key, then as a private one. PublicPemOf writes the public half in
    // both cases.
    EVP_PKEY* key = ParsePem(pem, false);
    if (!key) {
        ERR_clear_error();
        key = ParsePem(pem, true);
    }
    OPENSSL_cleanse(pem.data(), pem.size());
    ERR_clear_error();
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        *reason = "not an Ed25519 key";
        return {};
    }
    std::string out = PublicPemOf(key);
    EVP_PKEY_free(key);
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    // Four characters for each started group of three bytes, and one for the NUL that
    // EVP_EncodeBlock adds: 5 bytes need 4 * 2 + 1 = 9, and the resize leaves 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

bool Base64Decode(std::string_view text, std::string* bytes) {
    if (text.size() % 4) return false;
    std::string out(text.size() / 4 * 3 + 1, '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (n < 0) return false;
    size_t length = size_t(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (!text.empty() && text.back() == '=') --length;
    // "QQ==" decodes to 3 bytes, and the two decrements leave the 1 real one.
    if (text.size() > 1 && text[text.size() - 2] == '=') --length;
    out.resize(length);
    *bytes = std::move(out);
    return true;
}

}  // namespace quorvan
