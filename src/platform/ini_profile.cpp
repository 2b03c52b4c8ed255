// SPDX-License-Identifier: GPL-3.0-or-later
// The profile's lines: finding sections and keys, reading values, changing lines in place.

#include "platform/ini_profile.h"

#include <algorithm>
#include <climits>
#include <string>

namespace quorvan {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// Section and key names compare without regard to ASCII case, as the profile functions do.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The name of a "[section]" line, false for any other line.
bool SectionName(std::string_view line, std::string_view* name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return false;
    line.remove_prefix(1);
    const size_t close = line.find(']');
    *name = Trim(line.substr(0, close));
    return true;
}

// The key and value of a "key=value" line; comments and lines without '=' are no keys.
bool KeyLine(std::string_view line, std::string_view* key, std::string_view* value) {
    line = Trim(line);
    const size_t equals = line.find('=');
    if (line.empty() || line.front() == ';' || equals == std::string_view::npos) return false;
    *key = Trim(line.substr(0, equals));
    *value = Trim(line.substr(equals + 1));
    return true;
}

// A value is one line; a lone CR is part of it, as reading takes it.
std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find('\n'));
}

// Whether reading the line "key=value" would give value back: not with blanks at either
// end, which reading trims, nor with a pair of quotes around it, which reading drops.
bool ReadsBackPlain(std::string_view value) {
    if (value.empty()) return true;
    if (kBlanks.find(value.front()) != std::string_view::npos ||
        kBlanks.find(value.back()) != std::string_view::npos)
        return false;
    return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
             value.back() == value.front());
}

}  // namespace

int LeadingDecimal(std::string_view text) {
    text = text.substr(std::min(text.size(), text.find_first_not_of(kBlanks)));
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return INT_MAX;
    }
    return static_cast<int>(value);
}

size_t IniProfile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string_view line = m_lines[i];
        if (i == 0 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
        std::string_view name;
        if (SectionName(line, &name) && SameName(name, section)) return i;
    }
    return std::string::npos;
}

size_t IniProfile::FindKey(size_t sectionLine, std::string_view key,
                           std::string_view* value) const {
    for (size_t i = sectionLine + 1; i < m_lines.size(); ++i) {
        std::string_view name, text;
        if (SectionName(m_lines[i], &name)) break;
        if (KeyLine(m_lines[i], &name, &text) && SameName(name, key)) {
            if (value) *value = text;
            return i;
        }
    }
    return std::string::npos;
}

std::string IniProfile::GetString(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const {
    const size_t sectionLine = FindSection(section);
    std::string_view value;
    if (sectionLine == std::string::npos || FindKey(sectionLine, key, &value) == std::string::npos)
        return std::string(defaultValue);
    // One pair of matching quotes around a value is not part of it.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

int IniProfile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const std::string value = GetString(section, key, {});
    return value.empty() ? defaultValue : LeadingDecimal(value);
}

void IniProfile::WriteString(std::string_view section, std::string_view key,
                             std::string_view value) {
    // A line break would end the value early and start a line of its own in the file.
    value = FirstLine(value);
    // Quoted where reading would change it, as reading takes one pair of quotes off.
    const std::string text =
        ReadsBackPlain(value) ? std::string(value) : "\"" + std::string(value) + "\"";
    std::string line = std::string(key) + "=" + text;
    size_t sectionLine = FindSection(section);
    if (sectionLine == std::string::npos) {
        if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.emplace_back();
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(std::move(line));
        return;
    }
    const size_t keyLine = FindKey(sectionLine, key, nullptr);
    if (keyLine != std::string::npos) {
        m_lines[keyLine] = std::move(line);
        return;
    }
    // A new key goes after the section's last line that is not blank, so that the blank
    // line before the next section stays where it is.
    size_t last = sectionLine;
    std::string_view name;
    for (size_t i = sectionLine + 1; i < m_lines.size() && !SectionName(m_lines[i], &name); ++i)
        if (!Trim(m_lines[i]).empty()) last = i;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(last + 1), std::move(line));
}

void IniProfile::WriteInt(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void IniProfile::SetText(std::string_view text) {
    m_lines.clear();
    m_lineBreak = "\n";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        size_t cut = end;
        if (cut > start && text[cut - 1] == '\r') --cut;
        if (m_lines.empty() && end < text.size()) m_lineBreak = cut < end ? "\r\n" : "\n";
        m_lines.emplace_back(text.substr(start, cut - start));
        start = end + 1;
    }
}

std::string IniProfile::Text() const {
    std::string text;
    for (const std::string& line : m_lines) {
        // Reading takes one CR off before a line's LF: a line that ends in one of its own
        // keeps it only behind a CR LF.
        text += line;
        text += line.ends_with('\r') ? "\r\n" : m_lineBreak;
    }
    return text;
}

}  // namespace quorvan
