// SPDX-License-Identifier: GPL-3.0-or-later
// `cmake --install` into a fresh prefix: the programs and the desktop files land where
// desktops look, the validators accept them, they name each other, and a desktop that reads
// the installed MIME package takes .ZRF files for recordings.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QMimeDatabase>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::RunInstalledProgram;
using fixtures::TempFolder;

// Runs the build tree's install step once into a temporary prefix, then checks the result from
// outside: which files exist, what the installed programs print, and what shells, validators and
// Qt make of the data files. The fixture's static prefix and command result are shared by the
// whole suite, and each test first requires that the install succeeded. Desktop, metainfo and MIME
// files are read as plain text and picked apart with regular expressions, then compared with each
// other and with these constants. The layout test compares the whole tree, so a test that needs to
// write does it in a copy of the prefix.
const std::string kAppId = "example.quorvan.viewer";
const std::string kRecordingType = "video/x-zrf";
// Both the expected file list and the icon check loop over these, so a size added here needs an
// installed PNG of exactly that many pixels each way.
const int kIconSizes[] = {16, 32, 48, 256};

// Looks for an executable the way a shell would, so tests can leave out tools this machine lacks.
// An unset PATH counts as an empty one and finds nothing; empty entries are passed over rather
// than read as the current folder.
bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Every capture of the pattern's first group in the text.
std::vector<std::string> Captures(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    // Matches come in text order and do not overlap, so callers may compare the result with an
    // ordered list. The iterator refers to the regex and the text without copying them, which is
    // why the regex is a named local that outlives the loop.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The value of a key of the desktop entry, or empty.
std::string DesktopKey(const std::string& entry, const std::string& key) {
    // The key must start the text or follow a newline, so asking for Exec does not stop at the end
    // of TryExec=. The value runs up to the next newline, and the first match wins if the key
    // occurs again. The key goes into the pattern unescaped, so it must hold no regex characters.
    const std::vector<std::string> values = Captures(entry, "(?:^|\n)" + key + "=([^\n]*)");
    return values.empty() ? std::string() : values.front();
}

class DesktopInstall : public testing::Test {
  protected:
    // Installing once for the suite keeps the tests quick, at the price that they all see the same
    // tree. The exit code is only stored here and is judged in SetUp.
    static void SetUpTestSuite() {
        s_prefix = new TempFolder;
        s_install = RunInstalledProgram(
            QUORVAN_CMAKE_COMMAND, {"--install", QUORVAN_BUILD_DIR, "--prefix", s_prefix->path()});
    }
    static void TearDownTestSuite() {
        // Resetting the pointer leaves nothing dangling if the suite is set up again in the same
        // process, as with repeated runs.
        delete s_prefix;
        s_prefix = nullptr;
    }
    // A fatal failure here keeps the test body from running, so a broken install shows up as
    // cmake's own output instead of a string of missing files.
    void SetUp() override { ASSERT_EQ(s_install.exitCode, 0) << s_install.out << s_install.err; }

    // Only joins the path and checks nothing, so it also serves for paths that are meant not to
    // exist. The argument is relative to the prefix, without a leading slash.
    static std::string Installed(const std::string& relative) {
        return s_prefix->path() + "/" + relative;
    }
    static std::string DesktopEntry() {
        return fixtures::ReadText(Installed("share/applications/" + kAppId + ".desktop"));
    }
    static std::string Metainfo() {
        return fixtures::ReadText(Installed("share/metainfo/" + kAppId + ".metainfo.xml"));
    }
    static std::string MimePackage() {
        return fixtures::ReadText(Installed("share/mime/packages/" + kAppId + ".xml"));
    }

    // Static because googletest makes a new fixture object for each test; set before the first
    // test and released after the last.
    static TempFolder* s_prefix;
    static fixtures::CommandResult s_install;
};

TempFolder* DesktopInstall::s_prefix = nullptr;
fixtures::CommandResult DesktopInstall::s_install;

TEST_F(DesktopInstall, LaysOutTheProgramsTheirDocsAndTheDesktopFilesAndNothingElse) {
    std::set<std::string> expected;
    for (const char* program : {"quorvan-viewer", "zrf", "dvr-sim"}) {
        expected.insert(std::string("bin/") + program);
        expected.insert(std::string("share/man/man1/") + program + ".1.gz");
    }
    expected.insert("libexec/quorvan/zrf-export");
    expected.insert("libexec/quorvan/zrf-evidence");
    // The viewer is left out here: it has a man page but no shell completions in the expected
    // layout.
    for (const char* program : {"zrf", "dvr-sim"}) {
        expected.insert(std::string("share/bash-completion/completions/") + program);
        expected.insert(std::string("share/zsh/vendor-completions/_") + program);
        expected.insert(std::string("share/fish/vendor_completions.d/") + program + ".fish");
    }
    expected.insert("share/doc/quorvan-viewer/copyright");
    expected.insert("share/doc/quorvan-viewer/changelog.gz");
    expected.insert("share/applications/" + kAppId + ".desktop");
    expected.insert("share/mime/packages/" + kAppId + ".xml");
    expected.insert("share/metainfo/" + kAppId + ".metainfo.xml");
    // For size 16 this gives share/icons/hicolor/16x16/apps/example.quorvan.viewer.png.
    for (int size : kIconSizes)
        expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/" + kAppId + ".png");

    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_prefix->path())) {
        // Only files are compared, so a folder that the install leaves empty goes unnoticed.
        if (entry.is_directory()) continue;
        files.insert(std::filesystem::relative(entry.path(), s_prefix->path()).string());
    }
    // Comparing whole sets catches both a missing file and an extra one. It does not stop the
    // test, so the permissions below are still checked.
    EXPECT_EQ(files, expected);
    for (const std::string& file : expected) {
        // Searching backwards from position 0 can match only at the start, so this keeps just the
        // programs and the helpers.
        if (file.rfind("bin/", 0) != 0 && file.rfind("libexec/", 0) != 0) continue;
        struct stat info {};
        ASSERT_EQ(::stat(Installed(file).c_str(), &info), 0) << file;
        // The mode bit is read directly because an access check would only answer for the user
        // running the test, who owns the files.
        EXPECT_TRUE(info.st_mode & S_IXOTH) << file << " is not executable by everyone";
    }
}

// The helper is found from zrf's own folder, wherever the prefix is, and the installed
// programs tell the one version.
TEST_F(DesktopInstall, InstalledZrfRunsItsHelperAndTheProgramsTellTheVersion) {
    const TempFolder moved;
    // The copy has the same tree at a path that cmake was never given, while the shared prefix
    // stays as it was for the other tests.
    std::filesystem::copy(s_prefix->path(), moved.path(), std::filesystem::copy_options::recursive);
    for (const std::string& prefix : {s_prefix->path(), moved.path()}) {
        // The expected layout has a zrf-export and a zrf-evidence under libexec but no such file
        // for verify, so both kinds of subcommand are tried.
        for (const std::string subcommand : {"export", "evidence", "verify"}) {
            const fixtures::CommandResult help =
                RunInstalledProgram(prefix + "/bin/zrf", {subcommand, "--help"});
            EXPECT_EQ(help.exitCode, 0) << subcommand << help.err;
            EXPECT_NE(help.out.find("usage: zrf " + subcommand), std::string::npos) << help.out;
        }
    }
    for (const std::string program : {"zrf", "dvr-sim", "quorvan-viewer", "zrf export"}) {
        // An entry with a space is a program and its subcommand: "zrf export" splits at 3 into
        // bin/zrf with the arguments export --version. Without a space the position is npos, and
        // substr(0, npos) keeps the whole name.
        const size_t space = program.find(' ');
        std::vector<std::string> args = {"--version"};
        if (space != std::string::npos) args.insert(args.begin(), program.substr(space + 1));
        const fixtures::CommandResult run =
            RunInstalledProgram(Installed("bin/" + program.substr(0, space)), args);
        EXPECT_EQ(run.exitCode, 0) << program << run.err;
        // The helper answers with its own name, so "zrf export" is expected to print zrf-export
        // before the version.
        const std::string name = space == std::string::npos ? program : "zrf-export";
        EXPECT_EQ(run.out, name + " " QUORVAN_VERSION "\n") << program;
    }
}

// zrf's subcommands, from its own help.
std::vector<std::string> ZrfSubcommands(const std::string& zrf) {
    const std::string help = RunInstalledProgram(zrf, {"--help"}).out;
    // Reading starts at the heading, so indented lines above it are not taken for subcommands;
    // without the heading substr throws and the calling test fails. A name counts only after
    // exactly two spaces, in lower-case letters and followed by a space, so more deeply indented
    // continuation lines are skipped.
    return Captures(help.substr(help.find("subcommands:")), "\n  ([a-z]+) ");
}

// The man pages render without a warning from man, and zrf's describes every subcommand
// with its own help.
TEST_F(DesktopInstall, ManPagesRenderAndDescribeEverySubcommand) {
    if (!OnPath("man")) GTEST_SKIP() << "man is not installed";
    std::map<std::string, std::string> pages;
    for (const char* program : {"quorvan-viewer", "zrf", "dvr-sim"}) {
        SCOPED_TRACE(program);
        const std::string page = Installed(std::string("share/man/man1/") + program + ".1.gz");
        // The page's path arrives as $0, which spares quoting it inside the script. The order of
        // the redirections matters: stderr first takes over the captured stdout, then stdout is
        // dropped, leaving only the warnings. Swapped, both would be discarded.
        const fixtures::CommandResult warnings = RunInstalledProgram(
            "sh", {"-c", "MANWIDTH=100 man --warnings -E UTF-8 -l \"$0\" 2>&1 >/dev/null", page});
        EXPECT_EQ(warnings.exitCode, 0);
        EXPECT_EQ(warnings.out, "");
        // The fixed width keeps line breaks the same on every terminal, and col -b removes the
        // overstriking used for bold, so plain searches find the text. The exit code here is that
        // of col, while man's own was checked by the run above.
        const fixtures::CommandResult run =
            RunInstalledProgram("sh", {"-c", "MANWIDTH=100 man -E UTF-8 -l \"$0\" | col -b", page});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        pages[program] = run.out;
    }
    EXPECT_NE(pages["quorvan-viewer"].find("quorvan-viewer /IP:ADDRESS /PORT:PORT"),
              std::string::npos);
    EXPECT_NE(pages["dvr-sim"].find("dvr-sim relay"), std::string::npos);
    const std::vector<std::string> subcommands = ZrfSubcommands(Installed("bin/zrf"));
    // Keeps the loop below from passing because the help yielded few or no names.
    ASSERT_GE(subcommands.size(), 10u);
    for (const std::string& sub : subcommands) {
        const std::string usage = RunInstalledProgram(Installed("bin/zrf"), {sub, "--help"}).out;
        // The first line of each usage has to appear in the page unbroken, so one too long for the
        // rendered width would fail here.
        EXPECT_NE(pages["zrf"].find(usage.substr(0, usage.find('\n'))), std::string::npos) << sub;
    }
}

// The bash completion offers zrf's subcommands and each one's options; the zsh and fish
// ones are read by their shells without error.
TEST_F(DesktopInstall, CompletionsOfferSubcommandsAndOptions) {
    const std::string bash = Installed("share/bash-completion/completions/zrf");
    // Plays bash's part: loads the completion file given as $0, fills in the words typed, points
    // COMP_CWORD at the last one and prints the replies joined by spaces. The line becomes shell
    // source, so its quotes count: "zrf ''" is two words, the second empty, with the cursor at
    // index 1.
    const auto complete = [&](const std::string& line) {
        const std::string script = "source \"$0\"; COMP_WORDS=(" + line +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _zrf; "
                                   "echo \"${COMPREPLY[*]}\"";
        return RunInstalledProgram("bash", {"-c", script, bash}).out;
    };
    std::string all;
    for (const std::string& sub : ZrfSubcommands(Installed("bin/zrf"))) all += sub + " ";
    // The list ends in a space, which is cut off to match echo's output. The completion must offer
    // the names in the same order as the help.
    EXPECT_EQ(complete("zrf ''"), all.substr(0, all.size() - 1) + "\n");
    EXPECT_EQ(complete("zrf de"), "decode\n");
    EXPECT_EQ(complete("zrf decode demo.zrf --y"), "--y4m --yuv\n");
    EXPECT_EQ(complete("zrf clip --to"), "--to-block\n");
    EXPECT_EQ(complete("zrf --v"), "--version\n");
    const std::string relay =
        "source \"$0\"; COMP_WORDS=(dvr-sim relay --bad); COMP_CWORD=2; _dvr_sim; "
        "echo \"${COMPREPLY[*]}\"";
    EXPECT_EQ(RunInstalledProgram(
                  "bash", {"-c", relay, Installed("share/bash-completion/completions/dvr-sim")})
                  .out,
              "--bad-marker\n");

    const struct {
        const char* shell;
        std::string file;
    } shells[] = {
        {"zsh", Installed("share/zsh/vendor-completions/_zrf")},
        {"zsh", Installed("share/zsh/vendor-completions/_dvr-sim")},
        {"fish", Installed("share/fish/vendor_completions.d/zrf.fish")},
        {"fish", Installed("share/fish/vendor_completions.d/dvr-sim.fish")},
    };
    for (const auto& s : shells) {
        if (!OnPath(s.shell)) continue;
        // With -n the shell parses the file without running it, so this finds syntax errors and
        // does not try the completions themselves.
        const fixtures::CommandResult run = RunInstalledProgram(s.shell, {"-n", s.file});
        EXPECT_EQ(run.exitCode, 0) << s.file << run.err;
    }
}

TEST_F(DesktopInstall, ValidatorsAcceptTheInstalledFiles) {
    struct Case {
        const char* tool;
        std::vector<std::string> args;
    };
    // The MIME cache is built in a copy, so that the prefix keeps only what was installed.
    const TempFolder mimeCopy;
    std::filesystem::copy(Installed("share/mime"), mimeCopy.path(),
                          std::filesystem::copy_options::recursive);
    const Case cases[] = {
        {"desktop-file-validate", {Installed("share/applications/" + kAppId + ".desktop")}},
        {"appstreamcli",
         {"validate", "--no-net", Installed("share/metainfo/" + kAppId + ".metainfo.xml")}},
        // Builds a MIME cache, refusing a package it cannot read.
        {"update-mime-database", {mimeCopy.path()}},
    };
    // Tells "some validators ran" from "none is here": a missing tool is passed over, and the test
    // is reported as skipped only when all of them are missing.
    int ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        if (!OnPath(c.tool)) continue;
        ++ran;
        const fixtures::CommandResult result = RunInstalledProgram(c.tool, c.args);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        // Leaving out the first letter matches both "Warning" and "warning", since a tool may warn
        // and still exit with 0.
        EXPECT_EQ((result.out + result.err).find("arning"), std::string::npos)
            << result.out << result.err;
    }
    if (ran == 0) GTEST_SKIP() << "none of the validators is installed";
}

TEST_F(DesktopInstall, FilesNameEachOther) {
    const std::string entry = DesktopEntry();
    const std::string metainfo = Metainfo();
    const std::string mime = MimePackage();

    // The launcher passes one file, which the viewer opens.
    EXPECT_EQ(DesktopKey(entry, "Exec"), "quorvan-viewer %f");
    const std::string tryExec = DesktopKey(entry, "TryExec");
    EXPECT_TRUE(std::filesystem::exists(Installed("bin/" + tryExec))) << tryExec;

    // The icon the entry names exists in every size, each image of its folder's size.
    const std::string icon = DesktopKey(entry, "Icon");
    for (int size : kIconSizes) {
        const std::string path = Installed("share/icons/hicolor/" + std::to_string(size) + "x" +
                                           std::to_string(size) + "/apps/" + icon + ".png");
        // A missing or unreadable file gives a null image of size 0 x 0, so the size comparison
        // covers that case too.
        const QImage image(QString::fromStdString(path));
        EXPECT_EQ(image.size(), QSize(size, size)) << path;
    }

    // The entry opens the type the MIME package defines, and the metainfo says so too.
    EXPECT_EQ(DesktopKey(entry, "MimeType"), kRecordingType + ";");
    // Comparing the whole list also demands that there is exactly one such element, here and in
    // the similar checks below.
    EXPECT_EQ(Captures(mime, "<mime-type type=\"([^\"]+)\""),
              std::vector<std::string>{kRecordingType});
    EXPECT_EQ(Captures(metainfo, "<mediatype>([^<]+)</mediatype>"),
              std::vector<std::string>{kRecordingType});

    // The metainfo is named after its id and launches the installed entry.
    EXPECT_EQ(Captures(metainfo, "<id>([^<]+)</id>"), std::vector<std::string>{kAppId});
    const std::vector<std::string> launchables =
        Captures(metainfo, "<launchable type=\"desktop-id\">([^<]+)</launchable>");
    // Fatal, because the next check reads the first element.
    ASSERT_EQ(launchables.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(Installed("share/applications/" + launchables[0])))
        << launchables[0];

    // Every binary it claims is installed, and every installed program is claimed.
    std::vector<std::string> binaries = Captures(metainfo, "<binary>([^<]+)</binary>");
    std::vector<std::string> installed;
    for (const auto& file : std::filesystem::directory_iterator(Installed("bin")))
        installed.push_back(file.path().filename().string());
    // Folder iteration has no set order and the metainfo has its own, so both lists are sorted
    // first. They stay vectors, so a binary listed twice is a mismatch.
    std::sort(binaries.begin(), binaries.end());
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(binaries, installed);

    // The closing quote is part of the search, so 2.8.1 would not be satisfied by a release
    // 2.8.10.
    EXPECT_NE(metainfo.find("<release version=\"" QUORVAN_VERSION "\""), std::string::npos);
    EXPECT_EQ(Captures(metainfo, "<project_license>([^<]+)</project_license>"),
              std::vector<std::string>{"GPL-3.0-or-later"});
    // The first part runs greedily to the last slash, so only the file name of each image address
    // is captured, in document order.
    EXPECT_EQ(Captures(metainfo, "<image[^>]*>[^<]*/([^/<]+)</image>"),
              (std::vector<std::string>{"main-window.png", "zoomed.png"}));
    EXPECT_EQ(Captures(metainfo, "<url type=\"homepage\">([^<]+)</url>"),
              std::vector<std::string>{QUORVAN_PRODUCT_PAGE_URL});
}

TEST_F(DesktopInstall, DesktopTakesZrfFilesForRecordings) {
    // A desktop that reads only the installed tree: the recorder's own names, upper or lower
    // case, are recordings; a name that merely contains the extension is not.
    setenv("XDG_DATA_DIRS", Installed("share").c_str(), 1);
    // Points at a folder the install does not create, so MIME packages in the user's own data
    // folder cannot affect the answer. Both variables must be set before the database first loads
    // its data.
    setenv("XDG_DATA_HOME", Installed("no-home").c_str(), 1);
    struct Case {
        const char* name;
        bool recording;
    };
    const Case cases[] = {
        {"20100315-142501.ZRF", true}, {"clip.zrf", true}, {"Clip.Zrf", true},
        {"clip.zrf.part", false},      {"zrf", false},
    };
    const QMimeDatabase database;
    for (const Case& c : cases) {
        // Matching by extension looks at the name alone, so none of these files has to exist.
        const QMimeType type =
            database.mimeTypeForFile(QString::fromUtf8(c.name), QMimeDatabase::MatchExtension);
        EXPECT_EQ(type.name() == QString::fromStdString(kRecordingType), c.recording)
            << c.name << " is " << type.name().toStdString();
    }
    const QMimeType recording = database.mimeTypeForName(QString::fromStdString(kRecordingType));
    // Checked first because an unknown name gives an invalid type, whose comment would say nothing
    // about the package.
    ASSERT_TRUE(recording.isValid());
    EXPECT_EQ(recording.comment().toStdString(), "DVR recording");
}

}  // namespace
}  // namespace quorvan
