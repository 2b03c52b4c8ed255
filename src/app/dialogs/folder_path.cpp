// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/dialogs/folder_path.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>

namespace quorvan {
namespace {

// Checks an absolute folder path component by component and can create it level by level.
// ValidateFolder drives the order: the spelling is checked without touching the disk, then the
// folder is looked for, then the user is asked, and only after a yes is anything made. What the
// user has to hear goes through the FolderQuestions object, so the rules need no widgets.
bool IsEdgeCharacter(QChar c) {
    return c == u'\t' || c == u' ' || c == u'.';
}

bool IsDirectory(const QString& path) {
    // stat follows symbolic links, so a link to a folder counts as one. A failed call, as for a
    // missing path, counts as no directory.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString WithPath(const char* text, const QString& path) {
    // One pass over the translated text, so a '%' in the path stays as typed.
    return QCoreApplication::translate("CFolderBrowser", text).replace(QStringLiteral("%s"), path);
}

}  // namespace

bool IsValidPathComponent(const QString& name) {
    // The empty test comes first because front() and back() need a character. The period rule
    // refuses "." and "..", and hidden names such as ".cache" too.
    if (name.isEmpty() || IsEdgeCharacter(name.front()) || IsEdgeCharacter(name.back()))
        return false;
    for (QChar c : name)
        if (QStringView(u"\"*/:<>?\\|").contains(c)) return false;
    return true;
}

PathCheck CheckOrCreatePath(const QString& path, PathMode mode) {
    if (path.isEmpty() || path.front() != u'/') return PathCheck::kInvalid;
    // "/" has no components; the loop would find an empty one after the slash and call it invalid.
    if (path.size() == 1)
        return mode == PathMode::kCreate && !IsDirectory(path) ? PathCheck::kCannotCreate
                                                               : PathCheck::kValid;
    // A trailing '/' or a doubled one leaves an empty component, which is invalid.
    qsizetype start = 1;
    while (true) {
        // For "/a/b" the first round finds the slash at 2, checks "a" and makes "/a"; the second
        // starts at 3, finds none, checks "b" and makes "/a/b".
        const qsizetype slash = path.indexOf(u'/', start);
        const qsizetype end = slash < 0 ? path.size() : slash;
        if (!IsValidPathComponent(path.mid(start, end - start))) return PathCheck::kInvalid;
        if (mode == PathMode::kCreate) {
            const QByteArray prefix = QFile::encodeName(path.left(end));
            if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
                return PathCheck::kCannotCreate;
            // EEXIST is also what a plain file of that name gives, hence the second look. Levels
            // made before a failure remain.
            if (!IsDirectory(path.left(end))) return PathCheck::kCannotCreate;
        }
        if (slash < 0) return PathCheck::kValid;
        start = slash + 1;
    }
}

QString InvalidFolderText(const QString& path) {
    return WithPath(
        QT_TRANSLATE_NOOP("CFolderBrowser", "The folder:\n\n%s\n\nis invalid. Please reenter."),
        path);
}

QString CannotCreateFolderText(const QString& path) {
    return WithPath(QT_TRANSLATE_NOOP("CFolderBrowser",
                                      "The folder:\n\n%s\n\ncan not be created. Please double "
                                      "check."),
                    path);
}

QString MissingFolderText(const QString& path) {
    return WithPath(QT_TRANSLATE_NOOP("CFolderBrowser",
                                      "The folder:\n\n%s\n\ndoes not exist. Do you want the "
                                      "folder to be created?"),
                    path);
}

int ValidateFolder(const QString& path, FolderQuestions& questions) {
    const auto tell = [&](PathCheck result) {
        if (result == PathCheck::kInvalid) questions.Warn(InvalidFolderText(path));
        if (result == PathCheck::kCannotCreate) questions.Warn(CannotCreateFolderText(path));
        return static_cast<int>(result);
    };
    const PathCheck checked = CheckOrCreatePath(path, PathMode::kCheck);
    if (checked != PathCheck::kValid) return tell(checked);
    if (IsDirectory(path)) return 0;
    // Declining brings no warning; its code 3 lies outside the PathCheck values 0 to 2.
    if (!questions.AskYesNo(MissingFolderText(path))) return kFolderDeclined;
    return tell(CheckOrCreatePath(path, PathMode::kCreate));
}

}  // namespace quorvan
