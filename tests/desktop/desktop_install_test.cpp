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

const std::string kAppId = "example.quorvan.Viewer";
const std::string kRecordingType = "video/x-zrf";
const int kIconSizes[] = {16, 32, 48, 256};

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
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The value of a key of the desktop entry, or empty.
std::string DesktopKey(const std::string& entry, const std::string& key) {
    const std::vector<std::string> values = Captures(entry, "(?:^|\n)" + key + "=([^\n]*)");
    return values.empty() ? std::string() : values.front();
}

class DesktopInstall : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_prefix = new TempFolder;
        s_install = RunInstalledProgram(
            QUORVAN_CMAKE_COMMAND, {"--install", QUORVAN_BUILD_DIR, "--prefix", s_prefix->path()});
    }
    static void TearDownTestSuite() {
        delete s_prefix;
        s_prefix = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_install.exitCode, 0) << s_install.out << s_install.err; }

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

    static TempFolder* s_prefix;
    static fixtures::CommandResult s_install;
};

TempFolder* DesktopInstall::s_prefix = nullptr;
fixtures::CommandResult DesktopInstall::s_install;

TEST_F(DesktopInstall, LaysOutTheProgramsAndTheDesktopFilesAndNothingElse) {
    std::set<std::string> expected;
    for (const char* program : {"quorvan-viewer", "zrf", "zrf-export", "zrf-evidence", "dvr-sim"})
        expected.insert(std::string("bin/") + program);
    expected.insert("share/applications/" + kAppId + ".desktop");
    expected.insert("share/mime/packages/" + kAppId + ".xml");
    expected.insert("share/metainfo/" + kAppId + ".metainfo.xml");
    for (int size : kIconSizes)
        expected.insert("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                        "/apps/" + kAppId + ".png");

    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(s_prefix->path())) {
        if (entry.is_directory()) continue;
        files.insert(std::filesystem::relative(entry.path(), s_prefix->path()).string());
    }
    EXPECT_EQ(files, expected);
    for (const std::string& file : expected) {
        if (file.rfind("bin/", 0) != 0) continue;
        struct stat info {};
        ASSERT_EQ(::stat(Installed(file).c_str(), &info), 0) << file;
        EXPECT_TRUE(info.st_mode & S_IXOTH) << file << " is not executable by everyone";
    }
}

TEST_F(DesktopInstall, InstalledZrfRunsTheExportHelperBesideIt) {
    const fixtures::CommandResult help =
        RunInstalledProgram(Installed("bin/zrf"), {"export", "--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("usage: zrf export"), std::string::npos) << help.out;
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
    int ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        if (!OnPath(c.tool)) continue;
        ++ran;
        const fixtures::CommandResult result = RunInstalledProgram(c.tool, c.args);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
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
        const QImage image(QString::fromStdString(path));
        EXPECT_EQ(image.size(), QSize(size, size)) << path;
    }

    // The entry opens the type the MIME package defines, and the metainfo says so too.
    EXPECT_EQ(DesktopKey(entry, "MimeType"), kRecordingType + ";");
    EXPECT_EQ(Captures(mime, "<mime-type type=\"([^\"]+)\""),
              std::vector<std::string>{kRecordingType});
    EXPECT_EQ(Captures(metainfo, "<mediatype>([^<]+)</mediatype>"),
              std::vector<std::string>{kRecordingType});

    // The metainfo is named after its id and launches the installed entry.
    EXPECT_EQ(Captures(metainfo, "<id>([^<]+)</id>"), std::vector<std::string>{kAppId});
    const std::vector<std::string> launchables =
        Captures(metainfo, "<launchable type=\"desktop-id\">([^<]+)</launchable>");
    ASSERT_EQ(launchables.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(Installed("share/applications/" + launchables[0])))
        << launchables[0];

    // Every binary it claims is installed, and every installed program is claimed.
    std::vector<std::string> binaries = Captures(metainfo, "<binary>([^<]+)</binary>");
    std::vector<std::string> installed;
    for (const auto& file : std::filesystem::directory_iterator(Installed("bin")))
        installed.push_back(file.path().filename().string());
    std::sort(binaries.begin(), binaries.end());
    std::sort(installed.begin(), installed.end());
    EXPECT_EQ(binaries, installed);

    EXPECT_NE(metainfo.find("<release version=\"2.8.1\""), std::string::npos);
    EXPECT_EQ(Captures(metainfo, "<url type=\"homepage\">([^<]+)</url>"),
              std::vector<std::string>{QUORVAN_PRODUCT_PAGE_URL});
}

TEST_F(DesktopInstall, DesktopTakesZrfFilesForRecordings) {
    // A desktop that reads only the installed tree: the recorder's own names, upper or lower
    // case, are recordings; a name that merely contains the extension is not.
    setenv("XDG_DATA_DIRS", Installed("share").c_str(), 1);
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
        const QMimeType type =
            database.mimeTypeForFile(QString::fromUtf8(c.name), QMimeDatabase::MatchExtension);
        EXPECT_EQ(type.name() == QString::fromStdString(kRecordingType), c.recording)
            << c.name << " is " << type.name().toStdString();
    }
    const QMimeType recording = database.mimeTypeForName(QString::fromStdString(kRecordingType));
    ASSERT_TRUE(recording.isValid());
    EXPECT_EQ(recording.comment().toStdString(), "DVR recording");
}

}  // namespace
}  // namespace quorvan
