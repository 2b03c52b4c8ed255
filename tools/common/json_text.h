// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JSON string literals for every JSON the tools write. Text is bytes (paths, names, messages),
// not always UTF-8: well-formed UTF-8 passes as it is; a byte that is not part of a
// well-formed UTF-8 sequence is written as \u00XX, XX its value (so a stray 0xFF reads as
// U+00FF), and the result is always valid JSON. Quotes, backslashes and control characters
// (and DEL) are escaped.

#include <string>
#include <string_view>

namespace quorvan::cli {

// The literal, quotes included.
std::string JsonString(std::string_view text);
// Appends the literal's inside (no quotes) to out.
void AppendJsonEscaped(std::string_view text, std::string* out);

}  // namespace quorvan::cli
