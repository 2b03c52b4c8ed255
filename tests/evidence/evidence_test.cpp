// SPDX-License-Identifier: GPL-3.0-or-later
// Evidence packages as a user makes and checks them: zrf evidence and zrf verify run as
// programs on the demo recording between two times and on a drive image of it, checked with
// sha256sum, ffprobe and openssl; the library's cancel and a full disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QGuiApplication>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "evidence/evidence_crypto.h"
#include "evidence/evidence_package.h"
#include "evidence/evidence_report.h"
#include "export/avi_test_support.h"
#include "media/block_format.h"
#include "media/record_reader.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

namespace fs = std::filesystem;
using fixtures::RunInstalledProgram;
using fixtures::RunProgram;
using fixtures::TempFolder;

const std::string kDemo = std::string(QUORVAN_SAMPLES_DIR) + "/demo.zrf";
constexpr const char* kFrom = "2026-01-15 10:00:10";
constexpr const char* kTo = "2026-01-15 10:00:14";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A number or a string the manifest gives for a key (the first one met).
std::string ManifestValue(const std::string& manifest, const std::string& key) {
    std::smatch m;
    const std::regex number("\"" + key + "\": (\"([^\"]*)\"|[0-9]+|true|false)");
    if (!std::regex_search(manifest, m, number)) return "(none)";
    return m[2].matched ? m[2].str() : m[1].str();
}

std::map<std::string, std::string> FormatTags(const std::string& path) {
    auto probe = RunInstalledProgram(
        "ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path});
    std::map<std::string, std::string> tags;
    for (const std::string& line : fixtures::Lines(probe.out)) {
        const size_t eq = line.find('=');
        if (line.rfind("TAG:", 0) == 0 && eq != std::string::npos)
            tags[line.substr(4, eq - 4)] = line.substr(eq + 1);
    }
    return tags;
}

// Lines of zrf verify by file: status.
std::map<std::string, std::string> VerifyLines(const std::string& out) {
    std::map<std::string, std::string> lines;
    for (const std::string& line : fixtures::Lines(out)) {
        std::istringstream words(line);
        std::string status, what;
        words >> status >> what;
        if (!what.empty() && what.back() == ':') what.pop_back();
        lines[what] = status;
    }
    return lines;
}

void CopyFolder(const std::string& from, const std::string& to) {
    fs::copy(from, to, fs::copy_options::recursive);
}

// One package of the demo between two times, made once for the cases that read it.
class EvidencePackageTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_folder = std::make_unique<TempFolder>();
        s_package = *s_folder / "case 17";
        s_run = RunProgram("zrf", {"evidence", kDemo, "-o", s_package, "--from", kFrom, "--to", kTo,
                                   "--note", "Gate <script>alert(1)</script> & \"co\"", "--quiet"});
        s_manifest = ReadBytes(s_package + "/manifest.json");
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    void SetUp() override {
        ASSERT_EQ(s_run.exitCode, 0) << s_run.err;
        ASSERT_FALSE(s_manifest.empty());
    }

    static std::unique_ptr<TempFolder> s_folder;
    static std::string s_package, s_manifest;
    static fixtures::CommandResult s_run;
};
std::unique_ptr<TempFolder> EvidencePackageTest::s_folder;
std::string EvidencePackageTest::s_package, EvidencePackageTest::s_manifest;
fixtures::CommandResult EvidencePackageTest::s_run;

TEST_F(EvidencePackageTest, ChecksOutWithSha256sumAndZrfVerify) {
    auto sums =
        RunInstalledProgram("sh", {"-c", "cd \"$1\" && sha256sum -c SHA256SUMS", "sh", s_package});
    EXPECT_EQ(sums.exitCode, 0) << sums.out << sums.err;
    // Every file but the list itself is in it.
    std::vector<std::string> listed;
    for (const std::string& line : fixtures::Lines(ReadBytes(s_package + "/SHA256SUMS")))
        listed.push_back(line.substr(66));
    std::vector<std::string> present;
    for (const auto& entry : fs::recursive_directory_iterator(s_package))
        if (entry.is_regular_file())
            present.push_back(fs::relative(entry.path(), s_package).string());
    std::sort(present.begin(), present.end());
    present.erase(std::find(present.begin(), present.end(), "SHA256SUMS"));
    EXPECT_EQ(listed, present);
    for (const char* file : {"original/recording.zrf", "video/channel-01.mp4", "report.html",
                             "snapshots/channel-01-first.png", "snapshots/channel-01-middle.png",
                             "snapshots/channel-01-last.png", "manifest.json"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), file), listed.end()) << file;

    auto verify = RunProgram("zrf", {"verify", s_package, "--source", kDemo});
    EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
    const auto lines = VerifyLines(verify.out);
    EXPECT_EQ(lines.at("source"), "ok");
    for (const auto& [what, status] : lines) EXPECT_EQ(status, "ok") << what;
}

// original/ is the source's blocks from the channels' full pictures before the start to the
// span's end, byte for byte, and source.sha256 is their hash.
TEST_F(EvidencePackageTest, OriginalIsTheSourceBytesOfTheSpan) {
    const uint64_t first = std::stoull(ManifestValue(s_manifest, "first_byte"));
    const uint64_t end = std::stoull(ManifestValue(s_manifest, "end_byte"));
    const uint64_t start = std::stoull(ManifestValue(s_manifest, "start_byte"));
    auto seekFrom = RunProgram("zrf", {"seek", kDemo, kFrom});
    auto seekTo = RunProgram("zrf", {"seek", kDemo, kTo});
    ASSERT_EQ(seekFrom.exitCode, 0);
    // zrf seek prints "block N" first.
    EXPECT_EQ(start / kBlockSize, std::stoull(seekFrom.out.substr(5))) << seekFrom.out;
    EXPECT_EQ(end / kBlockSize, std::stoull(seekTo.out.substr(5))) << seekTo.out;
    CRecordReader reader;
    reader.SetFormat(ZK_ZKC);
    ASSERT_TRUE(reader.Open(kDemo, false));
    EXPECT_EQ(first, reader.CleanClipStart(start, end));
    EXPECT_LT(first, start);  // the span does not start on every channel's full picture

    const std::string source = ReadBytes(kDemo).substr(first, end - first);
    EXPECT_TRUE(ReadBytes(s_package + "/original/recording.zrf") == source);
    Sha256 hash;
    hash.Update(source.data(), source.size());
    EXPECT_EQ(ManifestValue(s_manifest, "sha256"), hash.Hex());
    EXPECT_EQ(ManifestValue(s_manifest, "kind"), "file");
    EXPECT_EQ(ManifestValue(s_manifest, "first_time"), "2026-01-15 10:00:08");
    EXPECT_EQ(ManifestValue(s_manifest, "last_time"), "2026-01-15 10:00:13");
    EXPECT_NE(s_manifest.find("\"channels\": [0, 1, 2, 3]"), std::string::npos);
}

TEST_F(EvidencePackageTest, VideoCarriesTheSpanInItsMetadata) {
    const std::string video = s_package + "/video/channel-01.mp4";
    const auto streams = test::ProbeStreams(video);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    const auto tags = FormatTags(video);
    EXPECT_EQ(tags.at("recording_start"), "2026-01-15 10:00:08");
    EXPECT_EQ(tags.at("recording_end"), "2026-01-15 10:00:13");
    EXPECT_NE(tags.at("comment").find(fs::canonical(kDemo).string()), std::string::npos);
    EXPECT_NE(tags.at("comment").find("channel 1"), std::string::npos);
    EXPECT_NE(tags.at("title").find("2026-01-15 10:00:08"), std::string::npos);
    EXPECT_EQ(tags.at("creation_time").substr(0, 4), ManifestValue(s_manifest, "utc").substr(0, 4));
    // Four seconds of the demo's 10 pictures a second, give or take the ends.
    const double seconds = test::PlayedSeconds(video);
    EXPECT_EQ(test::DecodeErrors(video), "");
    EXPECT_GT(seconds, 3.0);
    EXPECT_LT(seconds, 5.0);
}

// The note and the source path reach the page as text, never as markup.
TEST_F(EvidencePackageTest, ReportEscapesWhatCameFromOutside) {
    const std::string html = ReadBytes(s_package + "/report.html");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("Gate &lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;co&quot;"),
              std::string::npos);
    EXPECT_NE(html.find("data:image/png;base64,"), std::string::npos);
    EXPECT_EQ(html.find("src=\"snapshots/"), std::string::npos);  // nothing from beside it
    EXPECT_NE(html.find(ManifestValue(s_manifest, "sha256")), std::string::npos);
}

TEST(EvidenceReport, HtmlEscapeLeavesNoMarkup) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"},
        {"a & 'b' \"c\"", "a &amp; &#39;b&#39; &quot;c&quot;"},
        {"Ворота\n2", "Ворота\n2"},
        {std::string("bad \xff\xc3( end"), "bad \xEF\xBF\xBD\xEF\xBF\xBD( end"},
        {std::string("nul\0bell\a esc\x1b[0m", 17), "nulbell esc[0m"},
    };
    for (const auto& c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

// One changed byte, a file removed or a file added: zrf verify fails and names the file.
TEST_F(EvidencePackageTest, TamperingIsFoundAndNamed) {
    struct Case {
        const char* name;
        const char* file;
        const char* status;
        void (*change)(const std::string& path);
    };
    const Case cases[] = {
        {"a byte of the original", "original/recording.zrf", "changed",
         [](const std::string& p) {
             std::string b = ReadBytes(p);
             b[b.size() / 2] ^= 1;
             WriteBytes(p, b);
         }},
        {"a byte of the video", "video/channel-01.mp4", "changed",
         [](const std::string& p) {
             std::string b = ReadBytes(p);
             b[b.size() - 10] ^= 0x40;
             WriteBytes(p, b);
         }},
        {"a byte of the manifest", "manifest.json", "changed",
         [](const std::string& p) {
             std::string b = ReadBytes(p);
             b[b.find("Gate")] = 'H';
             WriteBytes(p, b);
         }},
        {"a byte of the report", "report.html", "changed",
         [](const std::string& p) { WriteBytes(p, ReadBytes(p) + " "); }},
        {"a byte of a snapshot", "snapshots/channel-01-first.png", "changed",
         [](const std::string& p) {
             std::string b = ReadBytes(p);
             b[b.size() / 3] ^= 0x02;
             WriteBytes(p, b);
         }},
        {"a hash in SHA256SUMS", "SHA256SUMS", "changed",
         [](const std::string& p) {
             // The line of a file the manifest lists too (its own hash is only here).
             std::string b = ReadBytes(p);
             const size_t line = b.rfind('\n', b.find("  original/recording.zrf")) + 1;
             b[line] = b[line] == 'a' ? 'b' : 'a';
             WriteBytes(p, b);
         }},
        {"a snapshot removed", "snapshots/channel-01-middle.png", "missing",
         [](const std::string& p) { fs::remove(p); }},
        {"a file added", "video/channel-02.mp4", "extra",
         [](const std::string& p) { WriteBytes(p, "not evidence"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string copy = folder / "copy";
        CopyFolder(s_package, copy);
        ASSERT_EQ(RunProgram("zrf", {"verify", copy}).exitCode, 0);
        c.change(copy + "/" + c.file);
        auto verify = RunProgram("zrf", {"verify", copy});
        EXPECT_EQ(verify.exitCode, 1) << verify.out;
        const auto lines = VerifyLines(verify.out);
        ASSERT_TRUE(lines.count(c.file)) << verify.out;
        EXPECT_EQ(lines.at(c.file), c.status) << verify.out;
        int bad = 0;
        for (const auto& [what, status] : lines) bad += status != "ok";
        EXPECT_EQ(bad, 1) << verify.out;
    }
}

// A file whose name holds a line end and a fake "ok" line shows as one escaped line.
TEST_F(EvidencePackageTest, HostileNamesCannotFakeALine) {
    TempFolder folder;
    const std::string copy = folder / "copy";
    CopyFolder(s_package, copy);
    WriteBytes(copy + "/video/x\nok      report.html\x1b[2K", "");
    auto verify = RunProgram("zrf", {"verify", copy});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.out.find("extra   video/x\\x0aok      report.html\\x1b[2K\n"),
              std::string::npos)
        << verify.out;
    EXPECT_EQ(verify.out.find('\x1b'), std::string::npos);
}

// A source changed inside the span fails --source; one changed outside it does not.
TEST_F(EvidencePackageTest, ChangedSourceFailsTheSourceCheck) {
    const uint64_t first = std::stoull(ManifestValue(s_manifest, "first_byte"));
    const uint64_t end = std::stoull(ManifestValue(s_manifest, "end_byte"));
    TempFolder folder;
    const std::string source = ReadBytes(kDemo);
    for (uint64_t at : {first + 5000, end - 1, end + 100, first - 1}) {
        SCOPED_TRACE(at);
        std::string changed = source;
        changed[at] ^= 0x10;
        WriteBytes(folder / "source.zrf", changed);
        auto verify = RunProgram("zrf", {"verify", s_package, "--source", folder / "source.zrf"});
        const bool inside = at >= first && at < end;
        EXPECT_EQ(verify.exitCode, inside ? 1 : 0) << verify.out;
        EXPECT_EQ(VerifyLines(verify.out).at("source"), inside ? "changed" : "ok");
    }
}

// Bad usage exits 2 and makes nothing.
TEST(EvidenceOutput, BadUsageMakesNothing) {
    TempFolder folder;
    const std::string out = folder / "p";
    const std::vector<std::vector<std::string>> cases = {
        {"evidence", kDemo},
        {"evidence", "-o", out},
        {"evidence", kDemo, "-o", out, "--all", "--grid", "4"},
        {"evidence", kDemo, "-o", out, "--channel", "16"},
        {"evidence", kDemo, "-o", out, "--from", kTo, "--to", kFrom},
        {"evidence", kDemo, "-o", out, "-y", "-n"},
        {"verify"},
        {"verify", out, "--bogus"},
    };
    for (const auto& args : cases) {
        auto run = RunProgram("zrf", args);
        EXPECT_EQ(run.exitCode, 2) << args.back() << ": " << run.err;
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
    // Nothing of the span is recorded: a failure, and no folder either.
    auto empty = RunProgram(
        "zrf", {"evidence", kDemo, "-o", out, "--from", "2027-01-01 00:00:00", "--quiet"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("nothing recorded in the span"), std::string::npos) << empty.err;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

// An existing folder is refused without -y, and with -y unless it is a package (or empty);
// either way it stays as it was.
TEST(EvidenceOutput, ExistingFoldersAreKept) {
    TempFolder folder;
    const std::string other = folder / "holiday";
    fs::create_directory(other);
    WriteBytes(other + "/photo.jpg", "mine");
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"-y"}}) {
        std::vector<std::string> args = {"evidence", kDemo, "-o", other, "--to", kFrom, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        auto run = RunProgram("zrf", args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(ReadBytes(other + "/photo.jpg"), "mine");
    }
    // A package is replaced with -y, whole.
    const std::string package = folder / "package";
    ASSERT_EQ(
        RunProgram("zrf", {"evidence", kDemo, "-o", package, "--to", kFrom, "--quiet"}).exitCode,
        0);
    auto again = RunProgram("zrf", {"evidence", kDemo, "-o", package, "--to", kFrom, "--quiet"});
    EXPECT_EQ(again.exitCode, 1);
    auto replaced = RunProgram("zrf", {"evidence", kDemo, "-o", package, "--to", kFrom, "--note",
                                       "second", "-y", "--quiet"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_NE(ReadBytes(package + "/manifest.json").find("\"note\": \"second\""),
              std::string::npos);
    EXPECT_EQ(RunProgram("zrf", {"verify", package}).exitCode, 0);
    // Nor is a package replaced by one of a recording inside it, which would go with it.
    const std::string inside = package + "/original/recording.zrf";
    const std::string kept = ReadBytes(inside);
    auto self = RunProgram("zrf", {"evidence", inside, "-o", package, "-y", "--quiet"});
    EXPECT_EQ(self.exitCode, 1);
    EXPECT_NE(self.err.find("holds the source"), std::string::npos) << self.err;
    EXPECT_TRUE(ReadBytes(inside) == kept);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"holiday", "package"}));
}

// A drive image, written from its start or full and wrapped round inside the span:
// source.bin is the raw (word-swapped) bytes in recorded order, recording.zrf the same in
// plain byte order, which plays as a file.
TEST(EvidenceDrive, RawBytesAndAPlainCopyThatPlays) {
    const std::string demo = ReadBytes(kDemo);
    const size_t blocks = demo.size() / kBlockSize;
    // The recorder's write point: the newest seconds from the disk's start on, and the
    // oldest after it (demo block 1600 is 10:00:52, inside the span).
    for (size_t writeAt : {size_t{0}, size_t{1600}}) {
        SCOPED_TRACE(writeAt);
        TempFolder folder;
        const std::string plain =
            demo.substr(writeAt * kBlockSize, (blocks - writeAt) * kBlockSize) +
            demo.substr(0, writeAt * kBlockSize);
        std::string image = plain;
        SwapWordBytes(reinterpret_cast<uint8_t*>(image.data()), image.size());
        WriteBytes(folder / "disk.img", image);
        const std::string package = folder / "disk evidence";
        auto run =
            RunProgram("zrf", {"evidence", folder / "disk.img", "--drive", "-o", package, "--from",
                               "2026-01-15 10:00:50", "--to", "2026-01-15 10:00:58", "--quiet"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string manifest = ReadBytes(package + "/manifest.json");
        EXPECT_EQ(ManifestValue(manifest, "kind"), "drive");
        const uint64_t first = std::stoull(ManifestValue(manifest, "first_byte"));
        const uint64_t end = std::stoull(ManifestValue(manifest, "end_byte"));
        EXPECT_EQ(ManifestValue(manifest, "wraps"), writeAt ? "true" : "false");
        const std::string raw = first < end ? image.substr(first, end - first)
                                            : image.substr(first) + image.substr(0, end);
        EXPECT_TRUE(ReadBytes(package + "/original/source.bin") == raw);
        // In the demo's own order: the span's bytes in one piece.
        const uint64_t demoFirst = (first / kBlockSize + writeAt) % blocks * kBlockSize;
        EXPECT_TRUE(ReadBytes(package + "/original/recording.zrf") ==
                    demo.substr(demoFirst, raw.size()));
        auto decode = RunProgram(
            "zrf", {"decode", package + "/original/recording.zrf", "--channel", "0", "--framecrc"});
        EXPECT_EQ(decode.exitCode, 0) << decode.err;
        EXPECT_GT(fixtures::Lines(decode.out).size(), 60u);
        EXPECT_EQ(test::ProbeStreams(package + "/video/channel-01.mp4").size(), 2u);
        EXPECT_EQ(FormatTags(package + "/video/channel-01.mp4").at("recording_end"),
                  "2026-01-15 10:00:57");
        auto verify = RunProgram("zrf", {"verify", package, "--source", folder / "disk.img"});
        EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
        EXPECT_EQ(VerifyLines(verify.out).at("source"), "ok");
    }
}

// Signed with one key: that key's public half verifies it (as openssl does), another fails.
TEST(EvidenceSignature, RightKeyHoldsOtherKeyFails) {
    TempFolder folder;
    for (const char* key : {"signer.pem", "other.pem"})
        ASSERT_EQ(RunInstalledProgram("openssl",
                                      {"genpkey", "-algorithm", "ed25519", "-out", folder / key})
                      .exitCode,
                  0);
    chmod((folder / "signer.pem").c_str(), 0600);
    ASSERT_EQ(RunInstalledProgram("openssl", {"pkey", "-in", folder / "signer.pem", "-pubout",
                                              "-out", folder / "signer.pub"})
                  .exitCode,
              0);
    const std::string package = folder / "signed";
    auto run = RunProgram("zrf", {"evidence", kDemo, "-o", package, "--to", kFrom, "--sign",
                                  folder / "signer.pem", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string manifest = ReadBytes(package + "/manifest.json");
    EXPECT_NE(manifest.find("BEGIN PUBLIC KEY"), std::string::npos);
    EXPECT_EQ(manifest.find("PRIVATE"), std::string::npos);

    auto good = RunProgram("zrf", {"verify", package, "--pubkey", folder / "signer.pub"});
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_EQ(VerifyLines(good.out).at("signature"), "ok");
    auto other = RunProgram("zrf", {"verify", package, "--pubkey", folder / "other.pem"});
    EXPECT_EQ(other.exitCode, 1) << other.out;
    EXPECT_EQ(VerifyLines(other.out).at("signature"), "changed");
    auto openssl = RunInstalledProgram(
        "openssl", {"pkeyutl", "-verify", "-pubin", "-inkey", folder / "signer.pub", "-rawin",
                    "-in", package + "/manifest.json", "-sigfile", package + "/manifest.json.sig"});
    EXPECT_EQ(openssl.exitCode, 0) << openssl.out << openssl.err;
    // The signature removed: the package no longer holds.
    fs::remove(package + "/manifest.json.sig");
    auto unsigned_ = RunProgram("zrf", {"verify", package});
    EXPECT_EQ(unsigned_.exitCode, 1);
    EXPECT_EQ(VerifyLines(unsigned_.out).at("manifest.json.sig"), "missing");

    // A key others may read is refused, and nothing is made.
    chmod((folder / "signer.pem").c_str(), 0644);
    auto loose = RunProgram("zrf", {"evidence", kDemo, "-o", folder / "loose", "--to", kFrom,
                                    "--sign", folder / "signer.pem", "--quiet"});
    EXPECT_EQ(loose.exitCode, 1);
    EXPECT_NE(loose.err.find("chmod 600"), std::string::npos) << loose.err;
    EXPECT_FALSE(fs::exists(folder / "loose"));
}

// A full disk (a file size limit) part way: no folder, and no temporary one.
TEST(EvidenceFailure, FullDiskLeavesNoFolder) {
    TempFolder folder;
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // inherited: a refused write, not a kill
    rlimit limit = saved;
    limit.rlim_cur = 300 * 1024;  // half way through the copy of the span
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    auto run = RunProgram(
        "zrf", {"evidence", kDemo, "-o", folder / "full", "--from", kFrom, "--to", kTo, "--quiet"});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

class StopAt final : public EvidenceObserver {
  public:
    explicit StopAt(double fraction) : m_fraction(fraction) {}
    void Progress(uint64_t done, uint64_t total) override {
        m_reached = std::max(m_reached, double(done) / double(total));
    }
    bool Stop() override { return m_reached >= m_fraction; }
    double m_fraction, m_reached = 0;
};

// Cancelled in the copy, the video or the snapshots: no folder is left, and an earlier
// package that was to be replaced stays as it was.
TEST(EvidenceFailure, CancelLeavesNoFolderAndKeepsTheOldOne) {
    int argc = 1;
    char name[] = "evidence_test";
    char* argv[] = {name, nullptr};
    QGuiApplication gui(argc, argv);  // the labels' fonts
    TempFolder folder;
    EvidenceRequest request;
    request.input = kDemo;
    request.videoFormat = ZK_ZKC;
    request.toSeconds = 1768471212;  // 2026-01-15 10:00:12
    request.output = folder / "package";
    std::string reason;
    ASSERT_TRUE(MakeEvidencePackage(request, nullptr, nullptr, &reason)) << reason;
    const std::string before = ReadBytes(request.output + "/manifest.json");
    request.replace = true;
    request.note = "replacement";
    for (double fraction : {0.0, 0.2, 0.6, 0.9}) {
        SCOPED_TRACE(fraction);
        StopAt stop(fraction);
        EXPECT_FALSE(MakeEvidencePackage(request, &stop, nullptr, &reason));
        EXPECT_EQ(reason, "interrupted");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"package"});
        EXPECT_EQ(ReadBytes(request.output + "/manifest.json"), before);
    }
    request.output = folder / "new";
    StopAt stop(0.5);
    EXPECT_FALSE(MakeEvidencePackage(request, &stop, nullptr, &reason));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"package"});
}

}  // namespace
}  // namespace quorvan
