// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a snapshot goes: "%Y%m%d-%H%M%S.bmp" (or ".png", by the "Snapshot Format" setting)
// of the local time in the "Capture Path" folder. A snapshot is evidence, so a second one
// within the same second never replaces the first: it gets "-2" (then "-3", ...) before the
// extension.

#include <ctime>
#include <string>

#include "app/settings.h"

namespace quorvan {

// "20100517-093005.bmp" for that local time.
std::string SnapshotName(std::time_t now);
// A file of the capture folder: the folder, a '/' unless it ends with one, and the name; the
// name alone for a folder shorter than 2 characters (relative to the working directory).
std::string CaptureFilePath(const std::string& folder, const std::string& name);
// ".bmp" or ".png".
const char* SnapshotExtension(SnapshotFormat format);
// The snapshot's CaptureFilePath, with the format's extension: the first of name, name-2,
// name-3, ... that is not there yet.
std::string FreeSnapshotPath(const std::string& folder, std::time_t now,
                             SnapshotFormat format = SnapshotFormat::Bmp);

}  // namespace quorvan
