// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The viewer's settings: the 18 keys of the profile file with their defaults, and the keys
// added after them, read at start and written on every way out. A file from before a key
// was added reads that key's default. Values are held in their running form; the file
// keeps the time-out in seconds, the running value is in milliseconds.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/ui_language.h"
#include "platform/ini_profile.h"

namespace quorvan {

constexpr std::string_view kSettingsSection = "QuorvanProViewer";

// The default DVR and relay address until the user enters one.
constexpr std::string_view kDefaultPrivateAddress = "192.168.1.100";

// The key names exactly as they stand in the file (the misspelt one included).
namespace settings_key {
constexpr std::string_view kLocalRecordingPath = "Local Recording Path";
constexpr std::string_view kCapturePath = "Capture Path";
constexpr std::string_view kAlwaysOnTop = "AlwaysOnTop";
constexpr std::string_view kShowTime = "Show Time";
constexpr std::string_view kRepeat = "Repeat";
constexpr std::string_view kTimeFormat = "Time Format";
constexpr std::string_view kVolume = "Volume";
constexpr std::string_view kMute = "Mute";
constexpr std::string_view kIpAddress = "IP Address";
constexpr std::string_view kPort = "Port";
constexpr std::string_view kDynamicIp = "DynamicIp";
constexpr std::string_view kUseDDraw = "Use DDraw";
constexpr std::string_view kAutoReconnection = "Auto Reconnection";
constexpr std::string_view kTimeout = "Timeout";
constexpr std::string_view kDdnsIp = "Ddns Ip";
constexpr std::string_view kDdnsPort = "Ddns Port";
constexpr std::string_view kDvrName = "DvrName";
constexpr std::string_view kMouseMode = "Enable && Hidden cusor on DVR side";
// Ours, after the 18, in this order; a file without them reads as before.
constexpr std::string_view kSnapshotFormat = "Snapshot Format";  // "BMP" or "PNG"
constexpr std::string_view kLanguage = "Language";               // "auto", "ru" or "en"
// The folder the Open dialogs start in.
constexpr std::string_view kLastOpenFolder = "Last Open Folder";
// The last activity search's region ("X,Y,W,H" in the picture's pixels; "0,0,0,0" the whole
// picture) and sensitivity.
constexpr std::string_view kActivityRegion = "Activity Region";
constexpr std::string_view kActivitySensitivity = "Activity Sensitivity";
}  // namespace settings_key

// The file a snapshot is saved as.
enum class SnapshotFormat { Bmp, Png };
// "BMP" and "PNG"; a value read back gives PNG for "PNG" in any case and BMP for anything
// else, a missing or unknown value included.
std::string_view SnapshotFormatName(SnapshotFormat format);
SnapshotFormat SnapshotFormatFromName(std::string_view name);

constexpr int kMaxVolume = 65535;
// A first start is heard: three quarters of the full level until the user sets one.
constexpr int kDefaultVolume = kMaxVolume * 3 / 4;  // 49151
constexpr int kMaxMouseMode = 2;
// The activity search's sensitivity, 1 (only large movement) to 10 (the smallest).
constexpr int kMinActivitySensitivity = 1;
constexpr int kMaxActivitySensitivity = 10;
constexpr int kDefaultActivitySensitivity = 8;

// A rectangle of the activity search, in the picture's own pixels; width 0: the whole
// picture.
struct ActivityArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool Whole() const { return width <= 0 || height <= 0; }
    bool operator==(const ActivityArea&) const = default;
};
// "X,Y,W,H"; a value that is not four numbers, or a rectangle that is empty or negative,
// reads as the whole picture.
std::string ActivityAreaValue(const ActivityArea& area);
ActivityArea ParseActivityArea(std::string_view value);

// No password among them: it is asked for at each connection and never stored.
struct Settings {
    std::string localRecordingPath;  // DefaultSettings gives $HOME/Capture
    std::string capturePath;         // the same
    int alwaysOnTop = 0;
    int showTime = 1;
    int repeat = 0;
    std::string timeFormat = "%Y/%m/%d %H:%M:%S";
    int volume = kDefaultVolume;  // 0-65535, both channels
    int mute = 0;
    std::string ipAddress{kDefaultPrivateAddress};
    int port = 8841;
    int dynamicIp = 0;
    int useDDraw = 1;
    int autoReconnection = 1;
    uint32_t timeoutMs = 7000;  // "Timeout" 7 seconds
    std::string ddnsIp{kDefaultPrivateAddress};
    int ddnsPort = 1800;
    std::string dvrName = "DVR000";
    int mouseMode = 1;  // 0 off, 1 on with the DVR's cursor hidden, 2 on with it shown
    SnapshotFormat snapshotFormat = SnapshotFormat::Bmp;
    UiLanguage language = UiLanguage::Auto;  // applied at the next start
    std::string lastOpenFolder;              // the folder of the last recording opened; empty: none
    ActivityArea activityRegion;
    int activitySensitivity = kDefaultActivitySensitivity;

    bool operator==(const Settings&) const = default;
};

// The defaults, with both folders at $HOME/Capture.
Settings DefaultSettings();

// Reads the 18 keys and then ours in their reading order, each with its default when missing.
// Values outside their range are brought into it (volume 0-65535, mouse mode 0-2, a time-out that
// fits in milliseconds, an unknown snapshot format as BMP, an unknown language as auto, the
// activity sensitivity 1-10).
Settings LoadSettings(const ProfileStore& store);
// Writes the 18 keys and then ours in their writing order, the time-out in whole seconds.
void SaveSettings(const Settings& settings, ProfileStore& store);

// The settings file of this program (see ProfilePath); defaults when missing or unreadable.
Settings LoadSettingsFile(const std::string& path);
// Reads the file as it is now, so that keys and sections of others survive, sets the
// keys and replaces it atomically. False with the reason when it was not written; the
// caller may ignore it, the old file is then unchanged.
bool SaveSettingsFile(const Settings& settings, const std::string& path, std::string* reason);

}  // namespace quorvan
