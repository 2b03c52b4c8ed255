// SPDX-License-Identifier: GPL-3.0-or-later
// The bundled demo recording against the listings it gave when it was made: its units, and
// the CRC of every decoded picture for both inverse DCT designs. A change in the reader,
// the decoder, an inverse DCT or the demo generator shows here first.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "codec/idct.h"
#include "support/run_command.h"

namespace quorvan {
namespace {

using fixtures::RunProgram;

std::string Demo() {
    return std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
}

std::string Golden(const std::string& name) {
    std::ifstream in(std::string(QUORVAN_GOLDEN_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DemoGolden, UnitListing) {
    auto result = RunProgram("zrf", {"units", Demo(), "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string golden = Golden("demo_units.jsonl");
    ASSERT_FALSE(golden.empty());
    EXPECT_TRUE(result.out == golden) << "the demo's unit listing changed";
}

TEST(DemoGolden, PictureCrcsOfEveryRoutine) {
    const std::string ap922 = Golden("demo_framecrc_ap922.txt");
    const std::string plain = Golden("demo_framecrc_plain.txt");
    ASSERT_FALSE(ap922.empty());
    ASSERT_FALSE(plain.empty());
    for (const char* routine : {"plain", "ap922", "sse2", "avx2"}) {
        if (!IdctByName(routine)) continue;  // not on this processor
        auto result = RunProgram("zrf", {"decode", Demo(), "--framecrc", "--idct", routine});
        ASSERT_EQ(result.exitCode, 0) << routine << ": " << result.err;
        // The AP-922 forms agree with each other; the plain design rounds its own way.
        const std::string& want = std::string(routine) == "plain" ? plain : ap922;
        EXPECT_TRUE(result.out == want) << routine << " decodes the demo differently";
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1600) << routine;
    }
}

}  // namespace
}  // namespace quorvan
