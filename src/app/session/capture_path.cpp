// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/session/capture_path.h"

#include <filesystem>
#include <system_error>

namespace quorvan {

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
    name.resize(name.size() - 4);  // without ".bmp"
    const std::string base = CaptureFilePath(folder, name);
    const std::string extension = SnapshotExtension(format);
    std::string path = base + extension;
    std::error_code error;
    for (int n = 2; std::filesystem::exists(path, error); ++n)
        path = base + "-" + std::to_string(n) + extension;
    return path;
}

}  // namespace quorvan
