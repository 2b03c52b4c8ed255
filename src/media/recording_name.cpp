// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/recording_name.h"

#include <sys/stat.h>

namespace quorvan {

// Builds a recording's path in layers, name, then path, then folder creation, with the caller
// supplying the time throughout.
std::string LocalRecordingName(std::time_t now) {
    struct tm local {};
    // This preset stays as the name when localtime_r cannot convert the time.
    char name[32] = "00000000-000000";
    if (localtime_r(&now, &local)) std::strftime(name, sizeof name, "%Y%m%d-%H%M%S", &local);
    return std::string(name) + ".ZRF";
}

std::string LocalRecordingPath(const std::string& folder, std::time_t now) {
    const std::string name = LocalRecordingName(now);
    if (folder.size() < 2) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string PrepareLocalRecording(const std::string& folder, std::time_t now) {
    // The result is ignored because mkdir also fails when the folder already exists.
    if (folder.size() >= 2) ::mkdir(folder.c_str(), 0777);
    return LocalRecordingPath(folder, now);
}

}  // namespace quorvan
