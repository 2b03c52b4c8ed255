// SPDX-License-Identifier: GPL-3.0-or-later
// MD5 against the test suite of RFC 1321 and the widely published million-'a' vector.

#include "net/md5.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvan {
namespace {

// Checks MD5 both ways it can be called: the one-call Md5Digest, and the Md5 object fed by Update
// and ended by Final. Digests are compared as lowercase hex, two digits per byte with the high
// half first, so a mismatch prints as readable text. The split test takes the one-call result as
// its reference and so leans on the RFC suite, which checks that function against fixed values.
// When an object is used again, Reset stands between Final and the next Update.
std::string Hex(const uint8_t* d, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

struct Vector {
    std::string_view input;
    std::string_view digest;
};

constexpr Vector kRfcSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, RfcTestSuiteInOneCall) {
    for (const Vector& v : kRfcSuite) {
        uint8_t digest[kMd5DigestSize];
        Md5Digest(v.input.data(), v.input.size(), digest);
        EXPECT_EQ(Hex(digest, sizeof digest), v.digest) << '"' << v.input << '"';
    }
}

// Feeding the input in two pieces, split anywhere, must not change the digest; this walks
// the carry of partial 64-byte blocks across both padding cases (55/56 bytes mod 64).
TEST(Md5, SplitUpdatesMatchTheOneCallDigest) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += static_cast<char>('A' + i * 7 % 26);
    // Padding needs one byte plus an 8-byte length: 55 + 1 + 8 = 64 just fills a block, while 56
    // spills into another. 119 and 120 repeat that edge one block later.
    for (size_t len : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
        uint8_t whole[kMd5DigestSize];
        Md5Digest(text.data(), len, whole);
        // Both ends are included, so an Update of zero bytes is tried before and after the text.
        for (size_t cut = 0; cut <= len; ++cut) {
            Md5 md5;
            md5.Update(text.data(), cut);
            md5.Update(text.data() + cut, len - cut);
            uint8_t split[kMd5DigestSize];
            md5.Final(split);
            ASSERT_EQ(Hex(split, 16), Hex(whole, 16)) << "len " << len << " cut " << cut;
        }
    }
}

TEST(Md5, MillionLetterA) {
    Md5 md5;
    const std::string chunk(1000, 'a');
    // 1000 mod 64 is 40, so successive updates start at different offsets within a block.
    for (int i = 0; i < 1000; ++i) md5.Update(chunk.data(), chunk.size());
    uint8_t digest[kMd5DigestSize];
    md5.Final(digest);
    EXPECT_EQ(Hex(digest, 16), "7707d6ae4e027c70eea2a935c2296f21");
}

// The context is spent once finished: a second Final without Reset is refused, not a
// digest of nothing.
TEST(Md5, FinishingTwiceWithoutResetIsRefused) {
    Md5 md5;
    md5.Update("abc", 3);
    uint8_t digest[kMd5DigestSize];
    md5.Final(digest);
    EXPECT_THROW(md5.Final(digest), std::logic_error);
    md5.Reset();
    md5.Final(digest);
    EXPECT_EQ(Hex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, ResetStartsAFreshDigest) {
    Md5 md5;
    md5.Update("junk", 4);
    uint8_t digest[kMd5DigestSize];
    md5.Final(digest);
    md5.Reset();
    md5.Update("abc", 3);
    md5.Final(digest);
    EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace quorvan
