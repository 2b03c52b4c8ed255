// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvan {
namespace {

// Builds an argv as main would get it, with the program's name first, so the parser must skip
// entry 0 when it looks for the file. The list has no null entry at its end: the count alone
// bounds it. The pointers refer to the strings in arguments, which outlive the call.
CommandLine Parse(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"/usr/bin/quorvan-viewer"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, Cases) {
    // Both are longer than what is kept: an address is cut to 31 bytes, a file name to 1023. A cut
    // never splits a UTF-8 character: 30 letters and a two-byte one make 32 bytes, and the whole
    // last character goes, leaving 30.
    const std::string longIp(40, '1');
    const std::string longFile(2000, 'f');
    const struct {
        std::vector<std::string> arguments;
        std::string file, ip, port;
        // Needs both values to be non-empty, but not a numeric port: "abc" still connects, with
        // port number 0.
        bool autoConnect;
        int portNumber;
    } cases[] = {
        {{}, "", "", "", false, 0},
        {{"/rec/day one.zrf"}, "/rec/day one.zrf", "", "", false, 0},
        {{"/rec/a.zrf", "b.zrf"}, "/rec/a.zrf b.zrf", "", "", false, 0},
        // The words that hold the options are no file name: nothing opens, nothing fails.
        {{"/IP:10.0.0.5", "/PORT:8841"}, "", "10.0.0.5", "8841", true, 8841},
        {{"/PORT:88x12", "/IP:dvr"}, "", "dvr", "88x12", true, 88},
        {{"/IP:10.0.0.5"}, "", "10.0.0.5", "", false, 0},
        {{"/PORT:8841"}, "", "", "8841", false, 8841},
        {{"/rec/a.zrf", "/IP:10.0.0.5", "/PORT:8841"},
         "/rec/a.zrf",
         "10.0.0.5",
         "8841",
         true,
         8841},
        {{"/ip:10.0.0.5", "/port:8841"}, "/ip:10.0.0.5 /port:8841", "", "", false, 0},
        {{"/IP:", "/PORT:1"}, "", "", "1", false, 1},
        {{"/IP:1", "/PORT:abc"}, "", "1", "abc", true, 0},
        {{"x/IP:1.2.3.4/PORT:5"}, "", "1.2.3.4/PORT:5", "5", true, 5},
        {{"/IP:" + longIp}, "", std::string(31, '1'), "", false, 0},
        {{"/IP:" + std::string(30, 'a') + "\xC3\xA9"}, "", std::string(30, 'a'), "", false, 0},
        {{longFile}, std::string(1023, 'f'), "", "", false, 0},
    };
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.arguments);
        // Cut short so that a failure on the 1023-letter name stays readable.
        const std::string label = c.file.substr(0, 40);
        EXPECT_EQ(line.fileToOpen, c.file) << label;
        EXPECT_EQ(line.ipValue, c.ip) << label;
        EXPECT_EQ(line.portValue, c.port) << label;
        EXPECT_EQ(line.autoConnect, c.autoConnect) << label;
        EXPECT_EQ(line.Port(), c.portNumber) << label;
    }
}

// "--verbose" asks for the log wherever it stands and is never part of the file's name; a
// word that only holds it ("x--verbose") is a name.
TEST(CommandLine, VerboseIsNoPartOfTheFile) {
    const struct {
        std::vector<std::string> arguments;
        std::string file;
        bool verbose;
    } cases[] = {
        {{"--verbose"}, "", true},
        {{"--verbose", "/rec/day one.zrf"}, "/rec/day one.zrf", true},
        {{"/rec/a.zrf", "--verbose", "b.zrf"}, "/rec/a.zrf b.zrf", true},
        {{"/rec/x--verbose.zrf"}, "/rec/x--verbose.zrf", false},
        {{"/rec/a.zrf"}, "/rec/a.zrf", false},
    };
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.arguments);
        EXPECT_EQ(line.fileToOpen, c.file);
        EXPECT_EQ(line.verbose, c.verbose) << c.file;
    }
    const CommandLine connect = Parse({"--verbose", "/IP:10.0.0.5", "/PORT:8841"});
    EXPECT_TRUE(connect.verbose);
    EXPECT_TRUE(connect.autoConnect);
    EXPECT_EQ(connect.fileToOpen, "");
}

// The options are looked for in the whole line, program name included; the file only in
// the arguments.
TEST(CommandLine, OptionsComeFromTheWholeLine) {
    // This overload takes the arguments and the whole line apart. With no arguments there is no
    // file, though the program's path still supplies both options; Port() reads the 6 of
    // "6/viewer" and stops at the slash.
    const CommandLine line = ParseCommandLine("", "/opt/IP:5/PORT:6/viewer");
    EXPECT_EQ(line.fileToOpen, "");
    EXPECT_EQ(line.ipValue, "5/PORT:6/viewer");
    EXPECT_EQ(line.portValue, "6/viewer");
    EXPECT_TRUE(line.autoConnect);
    EXPECT_EQ(line.Port(), 6);
}

}  // namespace
}  // namespace quorvan
