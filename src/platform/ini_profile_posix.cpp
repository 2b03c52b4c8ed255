// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file on disk: reading it whole, replacing it atomically, and where it lives.

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/ini_profile.h"

namespace quorvan {

namespace {

// Moves a profile between disk and memory and works out the path it lives at. Load stores the path
// and the outcome of the read, and Save relies on both, so Load comes first: Save refuses after
// Unreadable, while Missing lets it create the file. The lines come in through SetText and go out
// through Text. ProfilePath gathers the environment, home folder and executable name for
// ProfilePathFor, which works from its arguments alone.
IniProfile::LoadResult ReadProfileText(const std::string& path, std::string* text) {
    struct stat st {};
    if (path.empty()) return IniProfile::LoadResult::Unreadable;
    // Only ENOENT counts as missing; any other failure, such as a folder that may not be searched,
    // gives Unreadable and so blocks Save.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? IniProfile::LoadResult::Missing
                               : IniProfile::LoadResult::Unreadable;
    // ReadOnlyFile refuses FIFOs and the like without blocking; drives are refused here.
    ReadOnlyFile file;
    // The opened descriptor is checked again because the path may name another file since stat.
    // The size limit comes before the resize, so it bounds the allocation.
    if (!file.Open(path, nullptr) || ::fstat(file.Descriptor(), &st) != 0 || !S_ISREG(st.st_mode) ||
        file.Size() > IniProfile::kMaxFileSize)
        return IniProfile::LoadResult::Unreadable;
    text->resize(static_cast<size_t>(file.Size()));
    if (file.ReadAt(0, text->data(), text->size()) != static_cast<int64_t>(text->size()))
        return IniProfile::LoadResult::Unreadable;
    return IniProfile::LoadResult::Read;
}

// Makes the missing folders on the way to path's own folder, private to the user.
void MakeFolders(const std::string& path) {
    // Starting at 1 skips the root slash: "/a/b/c.INI" makes "/a", then "/a/b". Results are
    // ignored since existing folders fail too.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

std::string WithoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

}  // namespace

IniProfile::LoadResult IniProfile::Load(const std::string& path) {
    m_path = path;
    std::string text;
    m_loaded = ReadProfileText(path, &text);
    // Anything but Read sets empty text, so lines from an earlier Load do not linger.
    SetText(m_loaded == LoadResult::Read ? text : std::string());
    return m_loaded;
}

bool IniProfile::Save(std::string* reason) {
    if (m_loaded == LoadResult::Unreadable) {
        if (reason) *reason = "the file could not be read, so it is not written over";
        return false;
    }
    // Through a symbolic link the file it points to is replaced, and the link stays.
    std::string target = m_path;
    struct stat st {};
    char resolved[PATH_MAX];
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
        ::realpath(target.c_str(), resolved))
        target = resolved;
    MakeFolders(target);
    AtomicFileWriter out;
    const std::string text = Text();
    // Each step runs only if the one before succeeded, so a failed write is never committed.
    return out.Create(target, reason) && out.Write(text.data(), text.size(), reason) &&
           out.Commit(reason);
}

std::string ProfilePathFor(std::string_view xdgConfigHome, std::string_view home,
                           std::string_view executableBaseName) {
    std::string folder;
    if (xdgConfigHome.starts_with('/'))
        folder = WithoutTrailingSlashes(xdgConfigHome);
    else if (home.starts_with('/'))
        folder = WithoutTrailingSlashes(home) + "/.config";
    if (folder.empty() || executableBaseName.empty()) return {};
    // The root already ends in a slash: "/" gives "/name.INI", not "//name.INI".
    if (folder != "/") folder += '/';
    return folder + std::string(executableBaseName) + ".INI";
}

std::string ProfilePath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    return ProfilePathFor(xdg ? xdg : "", HomeFolder(), ExecutableBaseName());
}

std::string ExecutableBaseName() {
    std::vector<char> path(PATH_MAX + 1);
    // readlink adds no terminating zero, so the view below takes its length from n.
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), PATH_MAX);
    if (n <= 0) return program_invocation_short_name;
    const std::string_view full(path.data(), static_cast<size_t>(n));
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    return std::string(full.substr(full.rfind('/') + 1));
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return WithoutTrailingSlashes(home);
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry gives 0 with found null, hence both tests. pw_dir points into
    // buffer, so it is copied before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return WithoutTrailingSlashes(found->pw_dir);
    return {};
}

}  // namespace quorvan
