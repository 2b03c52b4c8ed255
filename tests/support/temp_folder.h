// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder in the test temp folder, removed with all it holds on destruction.

#include <string>
#include <vector>

namespace quorvan::fixtures {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    std::vector<std::string> Names() const;  // what it holds, sorted

  private:
    std::string m_path;
};

// Writes text as the whole file (ReadText in sim_process.h reads it back).
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace quorvan::fixtures
