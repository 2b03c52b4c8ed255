// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file work of a package: whole small files written safely, the finished folder moved
// into its place in one step, and what counts as a package that -y may replace.

#include <string>
#include <string_view>

namespace quorvan {

// Through a temporary name and a rename; false with the reason.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* reason);
// Removes a folder and all it holds; links are removed, never followed.
void RemoveFolder(const std::string& path);
// A folder holding a manifest.json of this format.
bool IsEvidencePackage(const std::string& folder);
// Renames the built folder to its place: only where nothing is, or in exchange for the
// folder there (which is removed then). The parent folder is synced.
bool MoveIntoPlace(const std::string& built, const std::string& place, std::string* reason);
unsigned CurrentUmask();

}  // namespace quorvan
