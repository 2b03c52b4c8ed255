// SPDX-License-Identifier: GPL-3.0-or-later
// The tools' JSON strings stay valid JSON whatever bytes a path, a name or a message holds:
// well-formed UTF-8 as it is, any other byte as \u00XX. Then the writers that use them, run
// as a user runs them: zrf info on a path that is not UTF-8, dvr-sim's log of a relay query.

#include "common/json_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "net/commands.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "tools/dvr_sim_harness.h"

namespace quorvan {
namespace {

using fixtures::RunProgram;
using namespace dvrsimtest;

// Whether text is well-formed UTF-8 with no control characters: what a JSON text may hold
// unescaped.
bool ValidJsonText(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > text.size()) return false;
        uint32_t code = c & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = code << 6 | (d & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

TEST(JsonText, EscapesWhatIsNotUtf8AndKeepsWhatIs) {
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\tline\nret\r", "\"tab\\tline\\nret\\r\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("\0", 1), "\"\\u0000\""},
        {"\xd0\x9a\xd0\x90\xd0\x9c", "\"\xd0\x9a\xd0\x90\xd0\x9c\""},            // КАМ
        {"\xe2\x82\xac \xf0\x9f\x93\xb7", "\"\xe2\x82\xac \xf0\x9f\x93\xb7\""},  // € and a camera
        {"bad\xff.zrf", "\"bad\\u00ff.zrf\""},
        {"\xc3", "\"\\u00c3\""},                                   // cut short at the end
        {"\xe2\x82x", "\"\\u00e2\\u0082x\""},                      // cut short before a letter
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},                        // an overlong '/'
        {"\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},             // overlong in three bytes
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},             // a surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // past U+10FFFF
        {"\x80\xbf", "\"\\u0080\\u00bf\""},                        // continuation bytes alone
        {"\xd0\x9a\xff\xd0\x90", "\"\xd0\x9a\\u00ff\xd0\x90\""},   // good around bad
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::JsonString(c.text), c.json) << c.json;
        EXPECT_TRUE(ValidJsonText(cli::JsonString(c.text))) << c.json;
    }
    // Every byte value alone, and every pair: always valid.
    for (int a = 0; a < 256; ++a) {
        EXPECT_TRUE(ValidJsonText(cli::JsonString(std::string(1, char(a))))) << a;
        for (int b = 0; b < 256; ++b) {
            const std::string pair = {char(a), char(b)};
            ASSERT_TRUE(ValidJsonText(cli::JsonString(pair))) << a << " " << b;
        }
    }
}

// zrf info --json names the recording by its path, which may be any bytes.
TEST(JsonText, ZrfInfoOnAPathThatIsNotUtf8) {
    fixtures::TempFile file(
        "bad\xff\xfe-name.zrf",
        fixtures::BuildRecording(ZK_ZKC, {fixtures::VideoUnit(ZK_ZKC, 0, 600)}));
    auto json = RunProgram("zrf", {"info", file.path(), "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(ValidJsonText(json.out.substr(0, json.out.size() - 1))) << json.out;
    EXPECT_NE(json.out.find("bad\\u00ff\\u00fe-name.zrf\""), std::string::npos) << json.out;
}

// dvr-sim logs the name a relay query asks for: the peer's bytes, cut to 8.
TEST(JsonText, DvrSimLogsAnyRelayName) {
    const std::string log = TempPath("relay-names.jsonl");
    Sim relay({"--name", "DVR000=192.0.2.10:8769", "--log", log}, {}, true);
    ASSERT_NE(relay.port(), 0) << relay.Stderr();
    // "КАМЕРА" is 12 bytes: cut to 8, it ends with four whole letters. "DVRКА" + "М" cut to
    // 8 bytes ends in half a letter.
    for (const char* name :
         {"\xd0\x9a\xd0\x90\xd0\x9c\xd0\x95\xd0\xa0\xd0\x90", "DVR\xd0\x9a\xd0\x90\xd0\x9c",
          "\xff\xfe"
          "DVR"}) {
        Client client(relay.port());
        uint8_t q[kRelayQuerySize];
        BuildRelayQuery(name, q);
        client.Send(q, sizeof q);
        client.Receive(3000);
        EXPECT_TRUE(client.ended()) << name;
    }
    EXPECT_EQ(relay.Terminate(), 0);
    const auto lines = LogLines(log);
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_TRUE(ValidJsonText(line)) << line;
    auto logged = [&](const std::string& field) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return Has(l, field); });
    };
    EXPECT_TRUE(logged("\"name\":\"\xd0\x9a\xd0\x90\xd0\x9c\xd0\x95\""));
    EXPECT_TRUE(logged("\"name\":\"DVR\xd0\x9a\xd0\x90\\u00d0\""));
    EXPECT_TRUE(logged("\"name\":\"\\u00ff\\u00feDVR\""));
    std::remove(log.c_str());
}

}  // namespace
}  // namespace quorvan
