// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings.h"

#include <algorithm>
#include <cctype>

namespace quorvan {

namespace {

namespace key = settings_key;
constexpr std::string_view kSection = kSettingsSection;
// The most whole seconds whose milliseconds fit in 32 bits: 4294967, which gives 4294967000 ms.
constexpr uint32_t kMaxTimeoutSeconds = UINT32_MAX / 1000;
// A time-out of 0 would end every connection attempt and silence wait at once.
constexpr int kMinTimeoutSeconds = 1;

// With a home of "/" plain joining would give "//Capture".
std::string CaptureFolder() {
    const std::string home = HomeFolder();
    return home == "/" ? "/Capture" : home + "/Capture";
}

}  // namespace

std::string_view SnapshotFormatName(SnapshotFormat format) {
    return format == SnapshotFormat::Png ? "PNG" : "BMP";
}

// The four-iterator std::equal compares lengths too, so "PN" and "PNGX" both give BMP. Only name
// is upper-cased, through unsigned char because toupper is undefined for negative values.
SnapshotFormat SnapshotFormatFromName(std::string_view name) {
    constexpr std::string_view kPng = "PNG";
    const bool png =
        std::equal(name.begin(), name.end(), kPng.begin(), kPng.end(),
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    return png ? SnapshotFormat::Png : SnapshotFormat::Bmp;
}

// The parser takes no minus sign, so an area with a negative corner is written as the whole
// picture, just like one without a size. An area of 300 by 200 at 10, 20 becomes "10,20,300,200"
// and reads back the same.
std::string ActivityAreaValue(const ActivityArea& area) {
    if (area.Whole() || area.x < 0 || area.y < 0) return "0,0,0,0";
    return std::to_string(area.x) + "," + std::to_string(area.y) + "," +
           std::to_string(area.width) + "," + std::to_string(area.height);
}

// Accepts exactly four groups of one to six digits with a single comma between them; signs, spaces
// or anything left over give the whole picture. "1,2,3" fails where the third comma is expected,
// while "10,20,0,5" parses but has no width and so also ends as the whole picture.
ActivityArea ParseActivityArea(std::string_view value) {
    int numbers[4] = {};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= value.size() || value[at] != ',') return {};
            ++at;
        }
        const size_t begin = at;
        long long n = 0;
        // Six digits at most keep n within 999999, which fits an int. A seventh digit is left
        // unread and then fails the comma test, or after the last number the test for the end of
        // the text.
        while (at < value.size() && std::isdigit(static_cast<unsigned char>(value[at])) &&
               at - begin < 6)
            n = n * 10 + (value[at++] - '0');
        if (at == begin) return {};
        numbers[i] = int(n);
    }
    if (at != value.size()) return {};
    const ActivityArea area{numbers[0], numbers[1], numbers[2], numbers[3]};
    // Areas without a size all come back as the same zero rectangle, so they compare equal in
    // Settings.
    return area.Whole() ? ActivityArea{} : area;
}

// Only the two folders are set here, since they depend on the home folder at run time; the other
// defaults are the member initialisers of Settings.
Settings DefaultSettings() {
    Settings s;
    s.localRecordingPath = CaptureFolder();
    s.capturePath = s.localRecordingPath;
    return s;
}

// Each fallback is taken from DefaultSettings, so a default is changed there or in the struct and
// not here.
Settings LoadSettings(const ProfileStore& store) {
    const Settings d = DefaultSettings();
    Settings s;
    s.localRecordingPath =
        store.GetString(kSection, key::kLocalRecordingPath, d.localRecordingPath);
    s.capturePath = store.GetString(kSection, key::kCapturePath, d.capturePath);
    s.alwaysOnTop = store.GetInt(kSection, key::kAlwaysOnTop, d.alwaysOnTop);
    s.showTime = store.GetInt(kSection, key::kShowTime, d.showTime);
    s.repeat = store.GetInt(kSection, key::kRepeat, d.repeat);
    s.timeFormat = store.GetString(kSection, key::kTimeFormat, d.timeFormat);
    s.volume = std::min(store.GetInt(kSection, key::kVolume, d.volume), kMaxVolume);
    s.mute = store.GetInt(kSection, key::kMute, d.mute);
    s.ipAddress = store.GetString(kSection, key::kIpAddress, d.ipAddress);
    s.port = store.GetInt(kSection, key::kPort, d.port);
    s.dynamicIp = store.GetInt(kSection, key::kDynamicIp, d.dynamicIp);
    s.useDDraw = store.GetInt(kSection, key::kUseDDraw, d.useDDraw);
    s.autoReconnection = store.GetInt(kSection, key::kAutoReconnection, d.autoReconnection);
    const int seconds = store.GetInt(kSection, key::kTimeout, static_cast<int>(d.timeoutMs / 1000));
    // The lower limit is applied while the value is still signed, because a negative number cast
    // first would turn into a huge one. The upper limit comes before the multiplication so that it
    // cannot wrap. So -5 gives 1 second, or 1000 ms, and 5000000 is cut to 4294967 seconds.
    s.timeoutMs =
        std::min(static_cast<uint32_t>(std::max(seconds, kMinTimeoutSeconds)), kMaxTimeoutSeconds) *
        1000;
    s.ddnsIp = store.GetString(kSection, key::kDdnsIp, d.ddnsIp);
    s.ddnsPort = store.GetInt(kSection, key::kDdnsPort, d.ddnsPort);
    s.dvrName = store.GetString(kSection, key::kDvrName, d.dvrName);
    s.mouseMode = std::min(store.GetInt(kSection, key::kMouseMode, d.mouseMode), kMaxMouseMode);
    // The keys added after the 18.
    s.snapshotFormat = SnapshotFormatFromName(store.GetString(
        kSection, key::kSnapshotFormat, std::string(SnapshotFormatName(d.snapshotFormat))));
    s.language =
        ParseUiLanguage(store.GetString(kSection, key::kLanguage, UiLanguageValue(d.language)));
    s.lastOpenFolder = store.GetString(kSection, key::kLastOpenFolder, d.lastOpenFolder);
    // The default goes through its text form, so a missing key and a stored one take the same path
    // through the parser.
    s.activityRegion = ParseActivityArea(
        store.GetString(kSection, key::kActivityRegion, ActivityAreaValue(d.activityRegion)));
    // 0 becomes 1 and 25 becomes 10.
    s.activitySensitivity =
        std::clamp(store.GetInt(kSection, key::kActivitySensitivity, d.activitySensitivity),
                   kMinActivitySensitivity, kMaxActivitySensitivity);
    return s;
}

// Numbers are written as held, without range checks; LoadSettings applies the limits when they are
// next read. This only fills the store, and SaveSettingsFile does the saving to disk.
void SaveSettings(const Settings& s, ProfileStore& store) {
    store.WriteString(kSection, key::kCapturePath, s.capturePath);
    store.WriteString(kSection, key::kLocalRecordingPath, s.localRecordingPath);
    store.WriteInt(kSection, key::kAlwaysOnTop, s.alwaysOnTop);
    store.WriteInt(kSection, key::kShowTime, s.showTime);
    store.WriteInt(kSection, key::kRepeat, s.repeat);
    store.WriteString(kSection, key::kTimeFormat, s.timeFormat);
    store.WriteInt(kSection, key::kVolume, s.volume);
    store.WriteInt(kSection, key::kMute, s.mute);
    store.WriteString(kSection, key::kIpAddress, s.ipAddress);
    store.WriteInt(kSection, key::kPort, s.port);
    store.WriteInt(kSection, key::kDynamicIp, s.dynamicIp);
    store.WriteInt(kSection, key::kUseDDraw, s.useDDraw);
    store.WriteInt(kSection, key::kAutoReconnection, s.autoReconnection);
    // The division drops part seconds: 7500 ms is stored as 7. Anything under 1000 ms is stored as
    // 0 and comes back as 1 second.
    store.WriteInt(kSection, key::kTimeout, static_cast<int>(s.timeoutMs / 1000));
    store.WriteString(kSection, key::kDdnsIp, s.ddnsIp);
    store.WriteInt(kSection, key::kDdnsPort, s.ddnsPort);
    store.WriteString(kSection, key::kDvrName, s.dvrName);
    store.WriteInt(kSection, key::kMouseMode, s.mouseMode);
    // The keys added after the 18.
    store.WriteString(kSection, key::kSnapshotFormat,
                      std::string(SnapshotFormatName(s.snapshotFormat)));
    store.WriteString(kSection, key::kLanguage, UiLanguageValue(s.language));
    store.WriteString(kSection, key::kLastOpenFolder, s.lastOpenFolder);
    store.WriteString(kSection, key::kActivityRegion, ActivityAreaValue(s.activityRegion));
    store.WriteInt(kSection, key::kActivitySensitivity, s.activitySensitivity);
}

Settings LoadSettingsFile(const std::string& path) {
    IniProfile profile;
    // The outcome of the load is not checked; keys the profile does not have fall back to their
    // defaults in LoadSettings.
    profile.Load(path);
    return LoadSettings(profile);
}

bool SaveSettingsFile(const Settings& settings, const std::string& path, std::string* reason) {
    IniProfile profile;
    // Has to come before SaveSettings, which sets its keys on top of what the file held.
    profile.Load(path);
    SaveSettings(settings, profile);
    return profile.Save(reason);
}

}  // namespace quorvan
