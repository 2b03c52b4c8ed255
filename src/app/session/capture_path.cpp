// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/capture_path.h"

#include <filesystem>
#include <system_error>

#include "platform/file.h"

namespace quorvan {

// Builds snapshot paths from a local time, a folder and a format, and steps past names already
// taken.
std::string SnapshotName(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "%Y%m%d-%H%M%S.bmp", &local);
    return name;
}

std::string CaptureFilePath(const std::string& folder, const std::string& name) {
    if (folder.size() < 2) return name;
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

const char* SnapshotExtension(SnapshotFormat format) {
    return format == SnapshotFormat::Png ? ".png" : ".bmp";
}

std::string FreeSnapshotPath(const std::string& folder, std::time_t now, SnapshotFormat format) {
    std::string name = SnapshotName(now);
    // SnapshotName ends in ".bmp" whatever the format, so its four characters go before the real
    // extension is added.
    name.resize(name.size() - 4);  // without ".bmp"
    const std::string first = CaptureFilePath(folder, name) + SnapshotExtension(format);
    std::string path = first;
    std::error_code error;
    // With an error code exists does not throw; a failed check returns false, which ends the loop
    // with that path.
    for (int n = 2; std::filesystem::exists(path, error); ++n) path = NumberedPath(first, n);
    return path;
}

}  // namespace quorvan
