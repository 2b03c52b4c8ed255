// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DVRs read names and passwords as Windows-1251 (Cyrillic) bytes; the viewer's texts are
// UTF-8. Characters that Windows-1251 lacks, and malformed UTF-8, become '?'.

#include <string>
#include <string_view>

namespace quorvan {

// Replaces out with the Windows-1251 form of utf8. The result is never longer than the
// input and out is sized for it before the first byte is written, so a secret passing
// through leaves no copy in a discarded buffer; wiping out afterwards is the caller's part.
void Utf8ToWindows1251(std::string_view utf8, std::string& out);
std::string Utf8ToWindows1251(std::string_view utf8);

}  // namespace quorvan
