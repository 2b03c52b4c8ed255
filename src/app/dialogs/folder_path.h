// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules for a folder the user types or picks: what a valid folder path is, creating it
// level by level, and the questions asked before that. No widgets here; the folder chooser
// answers the questions with message boxes, tests with recorded answers.

#include <QString>

namespace quorvan {

enum class PathCheck : int { kValid = 0, kInvalid = 1, kCannotCreate = 2 };
enum class PathMode { kCheck, kCreate };

// True when the name is not empty, does not begin or end with a tab, a space or a period,
// and holds none of " * / : < > ? \ |.
bool IsValidPathComponent(const QString& name);

// An absolute path of valid components, without a trailing '/' ("/" itself is valid). In
// create mode every level is made as a directory (an existing one is fine) and must be a
// directory afterwards, else kCannotCreate. Check mode touches nothing.
PathCheck CheckOrCreatePath(const QString& path, PathMode mode);

// What ValidateFolder asks and tells the user.
class FolderQuestions {
  public:
    virtual ~FolderQuestions() = default;
    virtual void Warn(const QString& text) = 0;      // warning icon, OK
    virtual bool AskYesNo(const QString& text) = 0;  // question icon, Yes / No; true on Yes
};

// The folder's texts with the path in place of %s.
QString InvalidFolderText(const QString& path);
QString CannotCreateFolderText(const QString& path);
QString MissingFolderText(const QString& path);

// 0 when the folder exists or has just been created (after asking); nonzero otherwise,
// having told the user why. Declining the creation gives kFolderDeclined.
constexpr int kFolderDeclined = 3;
int ValidateFolder(const QString& path, FolderQuestions& questions);

}  // namespace quorvan
