// SPDX-License-Identifier: GPL-3.0-or-later
#include "media/drive_list.h"

#include <cstdio>
#include <utility>

namespace quorvan {

// Turns a drive survey into two parallel lists, one of entries and one of display lines, with the
// selection as an index into both. Loading from roots runs the survey and passes through the
// survey overload to the vector one, which rebuilds the lists and resets the selection. The path
// lookup relies on the selection staying in range.
const char* MediaTypeName(uint32_t mediaType) {
    switch (mediaType) {
        case static_cast<uint32_t>(DriveMediaType::Unknown):
            return "Unknown";
        case static_cast<uint32_t>(DriveMediaType::Removable):
            return "Removable";
        case static_cast<uint32_t>(DriveMediaType::Fixed):
            return "Fixed";
        default:
            return "Floppy";
    }
}

std::string DriveLine(int number, uint32_t mediaType, uint64_t capacity) {
    char line[64];
    // The division drops the remainder: 3145727 bytes show as 2 MB.
    std::snprintf(line, sizeof line, "DISK%d  %-10s %10lld MB", number, MediaTypeName(mediaType),
                  static_cast<long long>(capacity / 1048576));
    return line;
}

void DriveListModel::Load(const DriveRoots& roots) {
    Load(SurveyDrives(roots));
}

void DriveListModel::Load(DriveSurvey survey) {
    Load(std::move(survey.drives));
    // Must follow the vector overload, which clears the unlisted drives.
    m_unlisted = std::move(survey.unlisted);
}

void DriveListModel::Load(std::vector<DriveEntry> drives) {
    if (drives.size() > kMaxListedDrives) drives.resize(kMaxListedDrives);
    m_unlisted.clear();
    m_drives.clear();
    m_lines.clear();
    for (const DriveEntry& d : drives) {
        // Skipping here keeps entry and line indexes equal.
        if (d.number < 0 || d.number >= kMaxListedDrives) continue;
        m_drives.push_back(d);
        m_lines.push_back(DriveLine(d.number, d.mediaType, d.capacity));
    }
    m_selected = 0;
}

void DriveListModel::Choose(int index) {
    if (index >= 0 && index < Count()) m_selected = index;
}

std::string DriveListModel::ChosenPath() const {
    if (m_drives.empty()) return {};
    return m_drives[static_cast<size_t>(m_selected)].path;
}

}  // namespace quorvan
