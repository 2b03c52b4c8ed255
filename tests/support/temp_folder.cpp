// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace quorvan::fixtures {

// Makes a uniquely named directory under the system temp path and ties its life to the object. A
// failed mkdtemp leaves the path empty, which the destructor checks before deleting.
TempFolder::TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/quorvan-XXXXXX";
    if (::mkdtemp(pattern.data())) m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
}

std::vector<std::string> TempFolder::Names() const {
    std::vector<std::string> names;
    std::error_code error;
    // The overload with an error code yields an end iterator when the folder cannot be opened, so
    // the list comes back empty.
    for (const auto& entry : std::filesystem::directory_iterator(m_path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace quorvan::fixtures
