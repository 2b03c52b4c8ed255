// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ini_profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::ReadText;
using fixtures::TempFolder;
using fixtures::WriteFileText;

// Leading blanks and tabs are skipped, then digits are taken up to the first other character, so
// "1 2" gives 1. A sign is no digit, so "-5" gives 0, and a number too large for an int stops at
// INT_MAX.
TEST(LeadingDecimal, TakesTheDigitsAtTheStart) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"12ab", 12}, {"ab", 0},    {"", 0},
        {"  42", 42}, {"\t7 s", 7}, {"007", 7},
        {"-5", 0},    {"+5", 0},    {"99999999999", INT_MAX},
        {"1 2", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingDecimal(c.text), c.value) << '"' << c.text << '"';
}

class IniProfileTest : public ::testing::Test {
  protected:
    // EXPECT is used here because ASSERT needs a function returning void; a failed load is
    // reported and the test goes on with the profile as it is.
    IniProfile Loaded(const std::string& text) {
        WriteFileText(m_path, text);
        IniProfile profile;
        EXPECT_EQ(profile.Load(m_path), IniProfile::LoadResult::Read);
        return profile;
    }

    TempFolder m_folder;
    // Built from m_folder, so it must stay declared after it. The name alone makes no file: tests
    // of a missing file rely on that.
    std::string m_path = m_folder / "viewer.INI";
};

TEST_F(IniProfileTest, ReadsAsTheProfileFunctionsDo) {
    const IniProfile p = Loaded(
        "; settings\n"
        "[Other]\n"
        "Port=1\n"
        "  [ quorvanproviewer ]  \n"
        "  port  =  8841  \n"
        "; Volume=5\n"
        "Name=\"quoted value\"\n"
        "Half=\"open\n"
        "Empty=\n"
        "Word=abc\n"
        "Port=2\n"
        "no equals sign\n"
        "[Next]\n"
        "Mute=1\n");
    // The header in the text is lower case with blanks inside the brackets, and must still match
    // this spelling.
    const std::string_view s = "QuorvanProViewer";
    EXPECT_EQ(p.GetInt(s, "Port", 99), 8841);  // any case, blanks trimmed, the first of two
    EXPECT_EQ(p.GetInt("other", "port", 99), 1);
    EXPECT_EQ(p.GetInt(s, "Volume", 99), 99);  // a comment is no key
    EXPECT_EQ(p.GetInt(s, "Mute", 99), 99);    // keys of the next section are not this one's
    EXPECT_EQ(p.GetString(s, "Name", "-"), "quoted value");
    // Quotes come off only as a pair; a lone opening quote belongs to the value.
    EXPECT_EQ(p.GetString(s, "Half", "-"), "\"open");
    // The key is there with an empty value, so a string query gives the empty text and not the
    // default, unlike the number query below.
    EXPECT_EQ(p.GetString(s, "Empty", "-"), "");
    EXPECT_EQ(p.GetInt(s, "Empty", 99), 99);  // an empty number reads as missing
    EXPECT_EQ(p.GetInt(s, "Word", 99), 0);    // a non-numeric one as its (no) leading digits
    EXPECT_EQ(p.GetString(s, "no equals sign", "-"), "-");
    EXPECT_EQ(p.GetString("Missing", "Port", "default"), "default");
}

TEST_F(IniProfileTest, ReadsWindowsLineBreaksAndAByteOrderMark) {
    // The mark stands directly before the first bracket; if it were taken as part of the line, the
    // section would not be found and both queries would give their defaults.
    IniProfile p = Loaded("\xEF\xBB\xBF[QuorvanProViewer]\r\nTimeout=15\r\nDvrName=DVR7\r\n");
    EXPECT_EQ(p.GetInt("QuorvanProViewer", "Timeout", 7), 15);
    EXPECT_EQ(p.GetString("QuorvanProViewer", "DvrName", ""), "DVR7");
    // The added line must end in \r\n like the rest of the file, and the byte order mark must
    // still come first.
    p.WriteInt("QuorvanProViewer", "Port", 88);
    EXPECT_EQ(p.Text(),
              "\xEF\xBB\xBF[QuorvanProViewer]\r\nTimeout=15\r\nDvrName=DVR7\r\nPort=88\r\n");
}

TEST_F(IniProfileTest, WritesChangeLinesInPlaceAndKeepTheRest) {
    IniProfile p = Loaded(
        "; kept\n"
        "[QuorvanProViewer]\n"
        "Volume=5\n"
        "Other key=kept\n"
        "\n"
        "[Next]\n"
        "Volume=6\n");
    // The key is found in any case, but the line is written with the caller's spelling: "Volume=5"
    // becomes "volume=700". The Volume of [Next] keeps its 6.
    p.WriteInt("QuorvanProViewer", "volume", 700);           // the existing line, in its place
    // The new line goes above the blank line that parts the two sections, not below it.
    p.WriteString("QuorvanProViewer", "DvrName", "DVR001");  // after the section's last key
    // A blank line is put before the new header. A profile that was empty gets none, as the next
    // test shows.
    p.WriteString("Third", "Key", "v");                      // a new section at the end
    EXPECT_EQ(p.Text(),
              "; kept\n"
              "[QuorvanProViewer]\n"
              "volume=700\n"
              "Other key=kept\n"
              "DvrName=DVR001\n"
              "\n"
              "[Next]\n"
              "Volume=6\n"
              "\n"
              "[Third]\n"
              "Key=v\n");
}

TEST_F(IniProfileTest, AValueIsOneLine) {
    IniProfile p;
    EXPECT_EQ(p.Load(m_path), IniProfile::LoadResult::Missing);
    // The value is cut at its first line break. Otherwise the rest would be read as further lines,
    // and this one write would also set "Capture Path".
    p.WriteString("QuorvanProViewer", "IP Address", "10.0.0.1\nCapture Path=/etc\r\nX=1");
    EXPECT_EQ(p.Text(), "[QuorvanProViewer]\nIP Address=10.0.0.1\n");
    EXPECT_EQ(p.GetString("QuorvanProViewer", "Capture Path", "default"), "default");
}

TEST_F(IniProfileTest, SaveMakesTheFileAndItsFolders) {
    const std::string path = m_folder / "config/deeper/viewer.INI";
    IniProfile p;
    EXPECT_EQ(p.Load(path), IniProfile::LoadResult::Missing);
    p.WriteString("QuorvanProViewer", "Enable && Hidden cusor on DVR side", "2");
    std::string reason;
    ASSERT_TRUE(p.Save(&reason)) << reason;
    EXPECT_EQ(ReadText(path), "[QuorvanProViewer]\nEnable && Hidden cusor on DVR side=2\n");
    struct stat st {};
    // Looks at the outer of the two folders that Save had to make; it is open to its owner alone.
    ASSERT_EQ(::stat((m_folder / "config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IniProfileTest, SaveReplacesTheFileKeepingItsModeAndLeavesNoTemporaryFile) {
    WriteFileText(m_path, "[QuorvanProViewer]\nPort=1\n");
    // A mode unlike the usual one for new files, so that a replacement made without copying the
    // old mode shows up below.
    ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0);
    IniProfile p;
    ASSERT_EQ(p.Load(m_path), IniProfile::LoadResult::Read);
    p.WriteInt("QuorvanProViewer", "Port", 2);
    ASSERT_TRUE(p.Save(nullptr));
    EXPECT_EQ(ReadText(m_path), "[QuorvanProViewer]\nPort=2\n");
    struct stat st {};
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"viewer.INI"});
}

TEST_F(IniProfileTest, SaveThroughASymbolicLinkReplacesItsTarget) {
    const std::string target = m_folder / "real.INI";
    WriteFileText(target, "[QuorvanProViewer]\nPort=1\n");
    ASSERT_EQ(::symlink(target.c_str(), m_path.c_str()), 0);
    IniProfile p;
    ASSERT_EQ(p.Load(m_path), IniProfile::LoadResult::Read);
    p.WriteInt("QuorvanProViewer", "Port", 2);
    ASSERT_TRUE(p.Save(nullptr));
    struct stat st {};
    // lstat looks at the link itself. Had the save replaced the link, this would find a regular
    // file, and the target would still say Port=1.
    ASSERT_EQ(::lstat(m_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadText(target), "[QuorvanProViewer]\nPort=2\n");
}

// A write that fails half-way (here: the file size limit is reached) leaves the old file.
TEST_F(IniProfileTest, AFailedWriteLeavesTheOldFileWhole) {
    const std::string old = "[QuorvanProViewer]\nPort=1\n";
    WriteFileText(m_path, old);
    IniProfile p;
    ASSERT_EQ(p.Load(m_path), IniProfile::LoadResult::Read);
    // The value alone is 4096 bytes, well over the 1024 byte limit set below, so the write cannot
    // finish.
    p.WriteString("QuorvanProViewer", "Time Format", std::string(4096, 'x'));

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered; a process may raise that again up to the hard limit without
    // privileges.
    small.rlim_cur = 1024;
    // By default this signal ends the process. Ignored, it lets the write fail with an error that
    // Save can report.
    sighandler_t previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    // The result is kept and checked later, because the limit holds for the whole process and has
    // to be lifted first.
    const bool saved_ok = p.Save(&reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved_ok);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(ReadText(m_path), old);
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"viewer.INI"});
}

// What cannot be read (a folder, a FIFO, a file far too large for settings) gives an empty
// profile at once and is never written over.
TEST_F(IniProfileTest, AnUnreadableFileIsLeftAlone) {
    const std::string folder = m_folder / "folder.INI";
    const std::string fifo = m_folder / "fifo.INI";
    const std::string large = m_folder / "large.INI";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The text starts with a valid section and key and exceeds the limit by just that start. A
    // load that read even part of it would give Port 1 below, not the default 8841.
    const std::string big =
        "[QuorvanProViewer]\nPort=1\n" + std::string(IniProfile::kMaxFileSize, ';');
    WriteFileText(large, big);
    for (const std::string& path : {folder, fifo, large}) {
        IniProfile p;
        EXPECT_EQ(p.Load(path), IniProfile::LoadResult::Unreadable) << path;
        EXPECT_EQ(p.GetInt("QuorvanProViewer", "Port", 8841), 8841);
        // The change is accepted in memory; it is Save that refuses, since the load had not
        // succeeded.
        p.WriteInt("QuorvanProViewer", "Port", 2);
        std::string reason;
        EXPECT_FALSE(p.Save(&reason)) << path;
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(ReadText(large), big);
    EXPECT_EQ(m_folder.Names(), (std::vector<std::string>{"fifo.INI", "folder.INI", "large.INI"}));
}

// An absolute first folder wins, with trailing slashes dropped. If it is empty or relative,
// .config under the home folder is used, and if home is not absolute either, the path is empty.
TEST(ProfilePath, FollowsTheConfigurationFolderRules) {
    const struct {
        const char* xdg;
        const char* home;
        const char* path;
    } cases[] = {
        {"/x/cfg", "/home/u", "/x/cfg/quorvan-viewer.INI"},
        {"/x/cfg//", "/home/u", "/x/cfg/quorvan-viewer.INI"},
        {"", "/home/u", "/home/u/.config/quorvan-viewer.INI"},
        {"relative/cfg", "/home/u/", "/home/u/.config/quorvan-viewer.INI"},
        {"", "", ""},
        {"", "not/absolute", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfilePathFor(c.xdg, c.home, "quorvan-viewer"), c.path)
            << c.xdg << " " << c.home;
}

// Every value that can be read back is written so that it reads back the same, in files
// of either line break: a lone CR inside it or at its end, blanks at its ends and a pair of
// quotes around it included. Only a LF ends it early, as it would end the line.
TEST_F(IniProfileTest, ValuesReadBackAsWritten) {
    const struct {
        const char* value;
        const char* reads;  // nullptr: the value itself
    } cases[] = {
        {"plain", nullptr},        {"a\rb", nullptr},
        {"ends in CR\r", nullptr}, {"\r", nullptr},
        {" both ends ", nullptr},  {"\tx", nullptr},
        {"\"quoted\"", nullptr},   {"'single'", nullptr},
        {"\"", nullptr},           {"\"\"", nullptr},
        {"\"half", nullptr},       {"", nullptr},
        {"line\nbreak", "line"},   {"cr lf\r\nnext", "cr lf\r"},
    };
    for (const char* lineBreak : {"\n", "\r\n"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << '"' << c.value << "\" in a file of "
                                            << (lineBreak[0] == '\r' ? "CR LF" : "LF"));
            IniProfile p = Loaded(std::string("[S]") + lineBreak + "Other=1" + lineBreak);
            p.WriteString("S", "Key", c.value);
            std::string why;
            ASSERT_TRUE(p.Save(&why)) << why;
            IniProfile back;
            ASSERT_EQ(back.Load(m_path), IniProfile::LoadResult::Read);
            EXPECT_EQ(back.GetString("S", "Key", "-"), c.reads ? c.reads : c.value);
            EXPECT_EQ(back.GetInt("S", "Other", 0), 1);
            EXPECT_EQ(back.Text(), p.Text());
        }
    }
}

// Lines that are not the program's keep their text through a save, a CR at a line's end
// included (reading takes only the CR of the line break off), in a file of LF line breaks.
TEST_F(IniProfileTest, ALineEndingInACrOfItsOwnKeepsIt) {
    IniProfile p = Loaded("; LF\n[Other]\nName=x\r\r\n[QuorvanProViewer\r\r\nPort=1\n");
    p.WriteInt("QuorvanProViewer", "Port", 2);
    std::string why;
    ASSERT_TRUE(p.Save(&why)) << why;
    IniProfile back;
    ASSERT_EQ(back.Load(m_path), IniProfile::LoadResult::Read);
    EXPECT_EQ(back.GetString("Other", "Name", "-"), "x\r");
    // "[QuorvanProViewer\r" names another section, so the key went into a new one.
    EXPECT_EQ(back.GetInt("QuorvanProViewer", "Port", 0), 2);
    EXPECT_EQ(back.GetInt("QuorvanProViewer\r", "Port", 0), 1);
    EXPECT_EQ(back.Text(), p.Text());
}

TEST(ProfilePath, IsNamedAfterTheExecutable) {
    // This is the name of the test program itself, so renaming the build target means changing it
    // here and below.
    EXPECT_EQ(ExecutableBaseName(), "quorvan_platform_tests");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = xdg ? xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    // Taken before the check so that the environment is put back first; a variable that was not
    // set is removed again, not left empty.
    const std::string path = ProfilePath();
    if (xdg)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(path, "/somewhere/config/quorvan_platform_tests.INI");
}

}  // namespace
}  // namespace quorvan
