// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a local recording goes: a name from the local date and time, "%Y%m%d-%H%M%S.ZRF",
// in the "Local Recording Path" folder. Shared by the main window and zrf record.

#include <ctime>
#include <string>

namespace quorvan {

// "20100315-142501.ZRF" for that local time.
std::string LocalRecordingName(std::time_t now);
// The folder, a '/' unless it ends with one, and the name; the name alone for a folder
// shorter than 2 characters (relative to the working directory).
std::string LocalRecordingPath(const std::string& folder, std::time_t now);
// Creates the folder (one level; a failure shows later, when the file cannot be made) and
// returns LocalRecordingPath.
std::string PrepareLocalRecording(const std::string& folder, std::time_t now);

}  // namespace quorvan
