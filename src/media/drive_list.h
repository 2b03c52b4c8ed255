// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model behind the DVR-disk dialog: one line per listed drive, the selection, and the
// path the reader opens. The dialog itself only shows the lines and reports the choice.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drive_list.h"

namespace quorvan {

// "Unknown", "Removable", "Fixed", or "Floppy" for any other value.
const char* MediaTypeName(uint32_t mediaType);
// "DISK%d  %-10s %10lld MB" of the drive number, media type name and whole megabytes.
std::string DriveLine(int number, uint32_t mediaType, uint64_t capacity);

class DriveListModel {
  public:
    // The dialog's start: lists drives 0-9 (at most 10 entries); the selection is entry 0.
    void Load(const DriveRoots& roots = {});
    void Load(std::vector<DriveEntry> drives);
    void Load(DriveSurvey survey);

    int Count() const { return static_cast<int>(m_drives.size()); }
    // Whole-disk devices of drives 0-9 that could not be listed, and why.
    const std::vector<UnlistedDrive>& Unlisted() const { return m_unlisted; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    // OK with the list box's current line: a valid index becomes the selection, any other
    // (no line chosen) keeps it.
    void Choose(int index);
    int Selected() const { return m_selected; }
    // The selected drive's device path; empty when no drive is listed.
    std::string ChosenPath() const;

  private:
    std::vector<DriveEntry> m_drives;
    std::vector<UnlistedDrive> m_unlisted;
    std::vector<std::string> m_lines;
    int m_selected = 0;
};

}  // namespace quorvan
