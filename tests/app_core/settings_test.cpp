// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/sim_process.h"
#include "support/temp_folder.h"

namespace quorvan {
namespace {

using fixtures::ReadText;
using fixtures::TempFolder;
using fixtures::WriteFileText;

// Sets HOME for the test's life, so that the folder defaults are known.
class SettingsTest : public ::testing::Test {
  protected:
    // Whether HOME was set is kept apart from its value, because an unset HOME and an empty one
    // must be put back differently. The value is copied before setenv, which may invalidate the
    // pointer that getenv returned.
    void SetUp() override {
        const char* home = std::getenv("HOME");
        m_hadHome = home != nullptr;
        if (home) m_savedHome = home;
        ::setenv("HOME", "/home/tester", 1);
    }
    // Puts the environment back for the tests that run later in the same process.
    void TearDown() override {
        if (m_hadHome)
            ::setenv("HOME", m_savedHome.c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    // Goes through a real file at m_path and replaces what an earlier call wrote there, so a later
    // save in the same test merges into this text.
    Settings LoadText(const std::string& text) {
        WriteFileText(m_path, text);
        return LoadSettingsFile(m_path);
    }

    // Must stay above m_path, whose initialiser uses it: members are initialised in the order of
    // their declaration.
    TempFolder m_folder;
    std::string m_path = m_folder / "quorvan-viewer.INI";

  private:
    bool m_hadHome = false;
    std::string m_savedHome;
};

// Every value away from its default, so that a key mixed up with another shows.
Settings Changed() {
    Settings s;
    s.localRecordingPath = "/data/records";
    s.capturePath = "/data/snapshots";
    s.alwaysOnTop = 1;
    s.showTime = 0;
    s.repeat = 1;
    s.timeFormat = "%d.%m.%Y %H:%M";
    // Numbers here must lie within the ranges that loading enforces, or the round trip would bring
    // back a clamped value.
    s.volume = 40000;
    s.mute = 1;
    s.ipAddress = "10.1.2.3";
    s.port = 9000;
    s.dynamicIp = 1;
    s.useDDraw = 0;
    s.autoReconnection = 0;
    // A whole number of seconds, since the file holds no fractions: 15000 is written as 15 and
    // read back as 15000.
    s.timeoutMs = 15000;
    s.ddnsIp = "10.9.9.9";
    s.ddnsPort = 1900;
    s.dvrName = "DVR042";
    s.mouseMode = 2;
    s.snapshotFormat = SnapshotFormat::Png;
    s.language = UiLanguage::English;
    s.lastOpenFolder = "/data/old records";
    // Width and height are above zero; a region without either would read back as the whole
    // picture.
    s.activityRegion = {160, 48, 320, 96};
    s.activitySensitivity = 5;
    return s;
}

TEST_F(SettingsTest, WithoutAFileTheDefaultsApply) {
    const Settings s = LoadSettingsFile(m_path);
    // Equality with DefaultSettings() alone would still hold if a default were changed, so the
    // values are also spelled out below.
    EXPECT_EQ(s, DefaultSettings());
    // Built from the HOME that SetUp sets.
    EXPECT_EQ(s.localRecordingPath, "/home/tester/Capture");
    EXPECT_EQ(s.capturePath, "/home/tester/Capture");
    EXPECT_EQ(s.alwaysOnTop, 0);
    EXPECT_EQ(s.showTime, 1);
    EXPECT_EQ(s.repeat, 0);
    EXPECT_EQ(s.timeFormat, "%Y/%m/%d %H:%M:%S");
    EXPECT_EQ(s.volume, 49151);  // three quarters: a first start is heard
    EXPECT_EQ(s.mute, 0);
    EXPECT_EQ(s.ipAddress, "192.168.1.100");
    EXPECT_EQ(s.port, 8841);
    EXPECT_EQ(s.dynamicIp, 0);
    EXPECT_EQ(s.useDDraw, 1);
    EXPECT_EQ(s.autoReconnection, 1);
    EXPECT_EQ(s.timeoutMs, 7000u);
    EXPECT_EQ(s.ddnsIp, "192.168.1.100");
    EXPECT_EQ(s.ddnsPort, 1800);
    EXPECT_EQ(s.dvrName, "DVR000");
    EXPECT_EQ(s.mouseMode, 1);
    EXPECT_EQ(s.snapshotFormat, SnapshotFormat::Bmp);
    EXPECT_EQ(s.language, UiLanguage::Auto);
    EXPECT_EQ(s.lastOpenFolder, "");
    EXPECT_TRUE(s.activityRegion.Whole());
    EXPECT_EQ(s.activitySensitivity, 8);
}

TEST_F(SettingsTest, SavingWithoutAFileWritesAllKeysInOrder) {
    std::string reason;
    ASSERT_TRUE(SaveSettingsFile(LoadSettingsFile(m_path), m_path, &reason)) << reason;
    // The whole text is compared, so the key order, the spelling of the keys and the line ends are
    // all fixed here. The key names are the file format: a key spelled differently would no longer
    // find its value in files already on disk.
    EXPECT_EQ(ReadText(m_path),
              "[QuorvanProViewer]\n"
              "Capture Path=/home/tester/Capture\n"
              "Local Recording Path=/home/tester/Capture\n"
              "AlwaysOnTop=0\n"
              "Show Time=1\n"
              "Repeat=0\n"
              "Time Format=%Y/%m/%d %H:%M:%S\n"
              "Volume=49151\n"
              "Mute=0\n"
              "IP Address=192.168.1.100\n"
              "Port=8841\n"
              "DynamicIp=0\n"
              "Use DDraw=1\n"
              "Auto Reconnection=1\n"
              "Timeout=7\n"
              "Ddns Ip=192.168.1.100\n"
              "Ddns Port=1800\n"
              "DvrName=DVR000\n"
              "Enable && Hidden cusor on DVR side=1\n"
              "Snapshot Format=BMP\n"
              "Language=auto\n"
              "Last Open Folder=\n"
              "Activity Region=0,0,0,0\n"
              "Activity Sensitivity=8\n");
}

TEST_F(SettingsTest, EveryValueRoundTrips) {
    ASSERT_TRUE(SaveSettingsFile(Changed(), m_path, nullptr));
    // Because Changed() differs from the defaults in each field, a key that is not saved, or not
    // read, comes back as its default and breaks the equality.
    EXPECT_EQ(LoadSettingsFile(m_path), Changed());
}

TEST_F(SettingsTest, TheTimeoutIsSecondsInTheFileAndMillisecondsWhileRunning) {
    Settings s = LoadText("[QuorvanProViewer]\nTimeout=15\n");
    EXPECT_EQ(s.timeoutMs, 15000u);
    ASSERT_TRUE(SaveSettingsFile(s, m_path, nullptr));
    // The line breaks on both sides make this match the whole line, so "Timeout=150" would not
    // pass for 15.
    EXPECT_NE(ReadText(m_path).find("\nTimeout=15\n"), std::string::npos) << ReadText(m_path);
    // The division drops the rest: 7500 / 1000 gives 7, which loads as 7000.
    s.timeoutMs = 7500;  // whole seconds reach the file
    ASSERT_TRUE(SaveSettingsFile(s, m_path, nullptr));
    EXPECT_EQ(LoadSettingsFile(m_path).timeoutMs, 7000u);
}

TEST_F(SettingsTest, ANonNumericValueReadsAsItsLeadingDigits) {
    // Text without leading digits counts as 0 and not as the default: "loud" gives volume 0, not
    // 49151. Just an empty value falls back to the default, as Show Time does with 1.
    const Settings s = LoadText(
        "[QuorvanProViewer]\n"
        "Port=88x12\n"
        "Ddns Port=port\n"
        "Volume=loud\n"
        "Timeout=x\n"
        "Show Time=\n");
    EXPECT_EQ(s.port, 88);
    EXPECT_EQ(s.ddnsPort, 0);
    EXPECT_EQ(s.volume, 0);
    EXPECT_EQ(s.timeoutMs, 1000u);  // 0, brought up to the shortest time-out
    EXPECT_EQ(s.showTime, 1);       // an empty value is taken as missing
}

// A time-out of 0 made every connection attempt fail at once and the client reconnect for
// ever; below a second it is read as one second, and written back so.
TEST_F(SettingsTest, ATimeoutBelowOneSecondIsReadAsOneSecond) {
    // The smallest 32-bit number is among the cases because multiplying it by 1000 as an int would
    // overflow; the lower limit has to be applied to the seconds first.
    const struct {
        const char* value;
        uint32_t wantMs;
    } cases[] = {{"0", 1000}, {"-3", 1000}, {"-2147483648", 1000},
                 {"x", 1000}, {"1", 1000},  {"2", 2000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Settings s = LoadText(std::string("[QuorvanProViewer]\nTimeout=") + c.value + "\n");
        EXPECT_EQ(s.timeoutMs, c.wantMs);
        // Writes over the file just read, so the line checked next is the corrected one: "-3"
        // becomes "Timeout=1".
        SaveSettingsFile(s, m_path, nullptr);
        EXPECT_NE(ReadText(m_path).find("\nTimeout=" + std::to_string(c.wantMs / 1000) + "\n"),
                  std::string::npos);
    }
}

// Only a volume never set starts audible; a level the user chose, silence included, stays.
TEST_F(SettingsTest, OnlyAMissingVolumeStartsAtThreeQuarters) {
    // An absent key and an empty value both count as never set, while an explicit 0 is kept. The
    // Mute case shows that a section holding other keys still gets the default volume.
    const std::pair<const char*, int> cases[] = {{"", kDefaultVolume},
                                                 {"Volume=\n", kDefaultVolume},
                                                 {"Volume=0\n", 0},
                                                 {"Volume=65535\n", 65535},
                                                 {"Mute=1\n", kDefaultVolume}};
    for (const auto& [line, volume] : cases)
        EXPECT_EQ(LoadText(std::string("[QuorvanProViewer]\n") + line).volume, volume) << line;
    EXPECT_EQ(kDefaultVolume, 49151);
}

TEST_F(SettingsTest, ValuesOutOfRangeAreBroughtIntoIt) {
    const Settings s = LoadText(
        "[QuorvanProViewer]\n"
        "Volume=70000\n"
        "Enable && Hidden cusor on DVR side=7\n"
        "Timeout=99999999999\n");
    EXPECT_EQ(s.volume, kMaxVolume);
    EXPECT_EQ(s.mouseMode, kMaxMouseMode);
    // The longest time-out is the largest whole number of seconds whose milliseconds fit 32 bits:
    // 4294967295 / 1000 * 1000 is 4294967000. The value in the file does not fit 32 bits even as
    // seconds, so the reader must limit it rather than let it wrap.
    EXPECT_EQ(s.timeoutMs, UINT32_MAX / 1000 * 1000);
}

TEST_F(SettingsTest, SavingKeepsWhatElseTheFileHolds) {
    // Port stands in both sections, so a save that ignored the section would change the other
    // program's value. Window is a key the settings do not know.
    WriteFileText(m_path,
                  "[QuorvanProViewer]\n"
                  "Port=1\n"
                  "Window=kept\n"
                  "\n"
                  "[Other program]\n"
                  "Port=2\n");
    ASSERT_TRUE(SaveSettingsFile(Changed(), m_path, nullptr));
    const std::string text = ReadText(m_path);
    // Port is replaced where it stands and the unknown key stays behind it. The missing keys
    // follow in saving order, beginning with Capture Path, and Port is not written a second time.
    EXPECT_EQ(text.find("[QuorvanProViewer]\nPort=9000\nWindow=kept\nCapture Path="), 0u) << text;
    // The new keys go in before the blank line, so the gap between the sections survives.
    EXPECT_NE(text.find("\n\n[Other program]\nPort=2\n"), std::string::npos) << text;
    EXPECT_EQ(LoadSettingsFile(m_path), Changed());
}

// The 18 keys of Changed() alone, as older versions wrote them.
constexpr const char* kEighteenKeys =
    "[QuorvanProViewer]\n"
    "Capture Path=/data/snapshots\n"
    "Local Recording Path=/data/records\n"
    "AlwaysOnTop=1\n"
    "Show Time=0\n"
    "Repeat=1\n"
    "Time Format=%d.%m.%Y %H:%M\n"
    "Volume=40000\n"
    "Mute=1\n"
    "IP Address=10.1.2.3\n"
    "Port=9000\n"
    "DynamicIp=1\n"
    "Use DDraw=0\n"
    "Auto Reconnection=0\n"
    "Timeout=15\n"
    "Ddns Ip=10.9.9.9\n"
    "Ddns Port=1900\n"
    "DvrName=DVR042\n"
    "Enable && Hidden cusor on DVR side=2\n";

// A file of the 18 keys alone, as older versions wrote it, reads as it did, with the language
// following the system; unknown languages read the same way.
TEST_F(SettingsTest, TheLanguageKeyIsOptionalAndUnknownValuesReadAsAuto) {
    const std::string older = kEighteenKeys;
    // Starts from the values the 18 keys hold and resets the fields they do not cover, which must
    // load as their defaults.
    Settings expected = Changed();
    expected.language = UiLanguage::Auto;
    expected.snapshotFormat = SnapshotFormat::Bmp;
    expected.lastOpenFolder.clear();
    expected.activityRegion = {};
    expected.activitySensitivity = kDefaultActivitySensitivity;
    EXPECT_EQ(LoadText(older), expected);
    // The short codes are what counts: "Russian" is no code and reads as Auto, just like "fr" and
    // an empty value.
    const std::pair<const char*, UiLanguage> values[] = {
        {"ru", UiLanguage::Russian}, {"en", UiLanguage::English},   {"auto", UiLanguage::Auto},
        {"fr", UiLanguage::Auto},    {"Russian", UiLanguage::Auto}, {"", UiLanguage::Auto}};
    for (const auto& [value, language] : values)
        EXPECT_EQ(LoadText(older + "Language=" + value + "\n").language, language) << value;
    // Saved back, the key stays where it was; the missing snapshot format joins at the end.
    ASSERT_TRUE(SaveSettingsFile(LoadText(older + "Language=ru\n"), m_path, nullptr));
    // A save writes Snapshot Format before Language, yet here Language comes first: a key already
    // present keeps its line, and the others are added after it.
    EXPECT_EQ(ReadText(m_path), older +
                                    "Language=ru\nSnapshot Format=BMP\nLast Open Folder=\n"
                                    "Activity Region=0,0,0,0\nActivity Sensitivity=8\n");
}

// Records the keys in the order they are asked for or written.
class RecordingStore final : public ProfileStore {
  public:
    // Answering with the caller's own default makes LoadSettings return whatever defaults it
    // passes, which the test then compares with DefaultSettings(). A default passed for one key
    // that differs from the one in DefaultSettings() shows up that way.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const override {
        Note(section, key);
        return defaultValue;
    }
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const override {
        Note(section, key);
        return std::string(defaultValue);
    }
    // The value is dropped, since this store is for the order of the keys; the values are checked
    // through real files.
    void WriteString(std::string_view section, std::string_view key, std::string_view) override {
        Note(section, key);
    }
    void WriteInt(std::string_view section, std::string_view key, int) override {
        Note(section, key);
    }
    // Mutable because the getters are const and still have to record their key.
    mutable std::vector<std::string> keys;

  private:
    // Shared by reads and writes, so each access is also checked for its section. The key is
    // copied into a string, as the view need not stay valid after the call.
    void Note(std::string_view section, std::string_view key) const {
        EXPECT_EQ(section, "QuorvanProViewer");
        keys.emplace_back(key);
    }
};

TEST_F(SettingsTest, KeysAreReadAndWrittenInTheirOrders) {
    RecordingStore store;
    // An exact list follows, so a new setting has to be added to it, in its place. Loading asks
    // for Local Recording Path before Capture Path; saving has these two the other way round.
    EXPECT_EQ(LoadSettings(store), DefaultSettings());
    EXPECT_EQ(store.keys, (std::vector<std::string>{"Local Recording Path",
                                                    "Capture Path",
                                                    "AlwaysOnTop",
                                                    "Show Time",
                                                    "Repeat",
                                                    "Time Format",
                                                    "Volume",
                                                    "Mute",
                                                    "IP Address",
                                                    "Port",
                                                    "DynamicIp",
                                                    "Use DDraw",
                                                    "Auto Reconnection",
                                                    "Timeout",
                                                    "Ddns Ip",
                                                    "Ddns Port",
                                                    "DvrName",
                                                    "Enable && Hidden cusor on DVR side",
                                                    "Snapshot Format",
                                                    "Language",
                                                    "Last Open Folder",
                                                    "Activity Region",
                                                    "Activity Sensitivity"}));
    // Without this the keys of the load would stand in front of those of the save.
    store.keys.clear();
    SaveSettings(DefaultSettings(), store);
    EXPECT_EQ(store.keys, (std::vector<std::string>{"Capture Path",
                                                    "Local Recording Path",
                                                    "AlwaysOnTop",
                                                    "Show Time",
                                                    "Repeat",
                                                    "Time Format",
                                                    "Volume",
                                                    "Mute",
                                                    "IP Address",
                                                    "Port",
                                                    "DynamicIp",
                                                    "Use DDraw",
                                                    "Auto Reconnection",
                                                    "Timeout",
                                                    "Ddns Ip",
                                                    "Ddns Port",
                                                    "DvrName",
                                                    "Enable && Hidden cusor on DVR side",
                                                    "Snapshot Format",
                                                    "Language",
                                                    "Last Open Folder",
                                                    "Activity Region",
                                                    "Activity Sensitivity"}));
}

// The snapshot format: the two names, any case of PNG, and everything else as BMP.
TEST_F(SettingsTest, SnapshotFormatValuesReadAsPngOrElseBmp) {
    struct Case {
        const char* line;
        SnapshotFormat format;
    };
    // The whole value must match: "PNG2" starts with a known name and is still BMP. An empty value
    // gives BMP as well, which is also the default.
    const Case cases[] = {
        {"Snapshot Format=PNG\n", SnapshotFormat::Png},
        {"Snapshot Format=png\n", SnapshotFormat::Png},
        {"Snapshot Format=BMP\n", SnapshotFormat::Bmp},
        {"Snapshot Format=JPEG\n", SnapshotFormat::Bmp},
        {"Snapshot Format=PNG2\n", SnapshotFormat::Bmp},
        {"Snapshot Format=\n", SnapshotFormat::Bmp},
        {"Snapshot Format=1\n", SnapshotFormat::Bmp},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadText(std::string("[QuorvanProViewer]\n") + c.line).snapshotFormat, c.format)
            << c.line;
}

// A file written before the snapshot format existed: its 18 keys read as they did, the
// format is BMP, and the next save adds the key after the 18, leaving the others in place.
TEST_F(SettingsTest, AFileWithoutTheAddedKeysReadsAsBefore) {
    // A second section follows the 18 keys, so keys added at the end of the file instead of the
    // end of their own section would land under [Other].
    const std::string old = std::string(kEighteenKeys) +
                            "[Other]\n"
                            "keep=1\n";
    Settings expected = Changed();
    expected.snapshotFormat = SnapshotFormat::Bmp;
    expected.language = UiLanguage::Auto;
    expected.lastOpenFolder.clear();
    expected.activityRegion = {};
    expected.activitySensitivity = kDefaultActivitySensitivity;
    const Settings s = LoadText(old);
    EXPECT_EQ(s, expected);
    ASSERT_TRUE(SaveSettingsFile(s, m_path, nullptr));
    const std::string split = "Enable && Hidden cusor on DVR side=2\n";
    // The position just behind the last of the 18 lines, where "[Other]" begins. The expected text
    // is the old one, opened at this point to take the added keys.
    const size_t at = old.find(split) + split.size();
    EXPECT_EQ(ReadText(m_path), old.substr(0, at) +
                                    "Snapshot Format=BMP\nLanguage=auto\nLast Open Folder=\n"
                                    "Activity Region=0,0,0,0\nActivity Sensitivity=8\n" +
                                    old.substr(at));
}

// The activity search's region and sensitivity: a value that is not a rectangle reads as the
// whole picture, a sensitivity outside 1-10 as its nearest end.
TEST_F(SettingsTest, ActivityValuesOutOfShapeReadAsTheWholePictureAndInRange) {
    struct Case {
        const char* lines;
        ActivityArea region;
        int sensitivity;
    };
    // The two keys are judged separately: a bad region leaves a good sensitivity alone. Exactly
    // four numbers are needed, none negative, no blank after a comma, and a width of 0 is no
    // rectangle. A sensitivity of "x" reads as 0 and is raised to 1, while a missing one gives 8.
    const Case cases[] = {
        {"Activity Region=16,32,160,96\nActivity Sensitivity=3\n", {16, 32, 160, 96}, 3},
        {"Activity Region=0,0,640,272\nActivity Sensitivity=10\n", {0, 0, 640, 272}, 10},
        {"Activity Region=16,32,0,96\nActivity Sensitivity=0\n", {}, 1},
        {"Activity Region=16,32,160\nActivity Sensitivity=11\n", {}, 10},
        {"Activity Region=16,32,160,96,1\n", {}, 8},
        {"Activity Region=-16,32,160,96\n", {}, 8},
        {"Activity Region=a,b,c,d\nActivity Sensitivity=x\n", {}, 1},
        {"Activity Region=16, 32,160,96\n", {}, 8},
        {"Activity Region=\n", {}, 8},
    };
    for (const Case& c : cases) {
        const Settings s = LoadText(std::string("[QuorvanProViewer]\n") + c.lines);
        EXPECT_EQ(s.activityRegion, c.region) << c.lines;
        EXPECT_EQ(s.activitySensitivity, c.sensitivity) << c.lines;
    }
}

// A file that cannot be replaced costs the changes, never the old file.
TEST_F(SettingsTest, AFailedSaveLeavesTheOldFile) {
    const std::string blocked = m_folder / "blocked.INI";
    // A folder at the file's path makes the replacement fail for any user, whereas write
    // permissions would not stop a test run as root.
    ASSERT_EQ(::mkdir(blocked.c_str(), 0700), 0);
    std::string reason;
    EXPECT_FALSE(SaveSettingsFile(Changed(), blocked, &reason));
    EXPECT_FALSE(reason.empty());
    // Loading from a path that cannot be read as a file gives the defaults, as a missing file
    // does.
    EXPECT_EQ(LoadSettingsFile(blocked), DefaultSettings());
    // The folder lists just the blocked entry, so a failed save must not leave a temporary file
    // behind.
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"blocked.INI"});
}

}  // namespace
}  // namespace quorvan
