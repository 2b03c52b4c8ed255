// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings files in the profile form: "[section]" lines, then "key=value" lines. Reads follow
// the rules of the Windows profile functions, so a file written there reads the same here.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan {

// The value of the decimal digits at the start of text (after blanks), 0 when there are none:
// "12ab" gives 12, "ab" gives 0. Saturates at INT_MAX instead of overflowing.
int LeadingDecimal(std::string_view text);

// What the settings need of a store: reads with defaults and writes by section and key.
class ProfileStore {
  public:
    virtual ~ProfileStore() = default;
    // The leading decimal digits of the value; the default when the key is missing or empty.
    virtual int GetInt(std::string_view section, std::string_view key, int defaultValue) const = 0;
    // The value; the default when the key is missing.
    virtual std::string GetString(std::string_view section, std::string_view key,
                                  std::string_view defaultValue) const = 0;
    virtual void WriteString(std::string_view section, std::string_view key,
                             std::string_view value) = 0;
    virtual void WriteInt(std::string_view section, std::string_view key, int value) = 0;
};

// One profile file held in memory. Writes change the lines in place (other sections, keys,
// comments and the order stay as they were) and reach the disk only through Save, which
// replaces the whole file at once.
class IniProfile final : public ProfileStore {
  public:
    enum class LoadResult { Read, Missing, Unreadable };

    // Larger files are not settings; they are left alone.
    static constexpr size_t kMaxFileSize = size_t{1} << 20;

    // Reads the file. A missing or unreadable file leaves the profile empty; an unreadable one
    // (not a regular file, too large, a read error) is never written over by Save.
    LoadResult Load(const std::string& path);

    int GetInt(std::string_view section, std::string_view key, int defaultValue) const override;
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue) const override;
    // A value is one line: it ends at its first LF. One that reading would change (blanks
    // at either end, a pair of quotes around it) is written in quotes, so that every value
    // reads back as written.
    void WriteString(std::string_view section, std::string_view key,
                     std::string_view value) override;
    void WriteInt(std::string_view section, std::string_view key, int value) override;

    // Writes the file through a temporary file in the same folder and a rename, keeping the
    // mode of the file it replaces; the folder is made when missing. False, with the reason,
    // when nothing was written.
    bool Save(std::string* reason);

    // The file's text as Save writes it; reading it gives the same lines.
    std::string Text() const;
    // Takes the lines of text as Load takes those of a file.
    void SetText(std::string_view text);

  private:
    // The first line of the section, npos when there is none.
    size_t FindSection(std::string_view section) const;
    // The key's line in the section starting after line `sectionLine`, npos when missing.
    size_t FindKey(size_t sectionLine, std::string_view key, std::string_view* value) const;

    std::string m_path;
    LoadResult m_loaded = LoadResult::Missing;
    std::vector<std::string> m_lines;  // without their line breaks
    std::string m_lineBreak = "\n";    // a file that came with "\r\n" keeps it
};

// Where the profile of a program lives: ${XDG_CONFIG_HOME:-$HOME/.config}/<base name>.INI.
// A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say. Empty when there is
// neither.
std::string ProfilePathFor(std::string_view xdgConfigHome, std::string_view home,
                           std::string_view executableBaseName);
// The same from this process's environment and executable.
std::string ProfilePath();
// The running executable's file name without its folder ("quorvan-viewer").
std::string ExecutableBaseName();
// $HOME, or the user's home folder from the password database; no trailing '/'. Empty when
// neither gives an absolute path.
std::string HomeFolder();

}  // namespace quorvan
