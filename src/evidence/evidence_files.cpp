// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/evidence_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file.h"

namespace quorvan {

namespace fs = std::filesystem;

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* reason) {
    AtomicFileWriter out;
    return out.Create(path, reason) && out.Write(bytes.data(), bytes.size(), reason) &&
           out.Commit(reason);
}

void RemoveFolder(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
}

bool IsEvidencePackage(const std::string& folder) {
    struct stat info {};
    const std::string manifest = folder + "/manifest.json";
    if (lstat(manifest.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    std::ifstream in(manifest);
    std::string head(4096, '\0');
    in.read(head.data(), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    return head.find("\"format\": \"quorvan-evidence\"") != std::string::npos;
}

bool MoveIntoPlace(const std::string& built, const std::string& place, std::string* reason) {
    struct stat info {};
    if (lstat(place.c_str(), &info) != 0) {
        // Nothing there: take the place only if it is still free. A file system without
        // RENAME_NOREPLACE gets the plain rename, which replaces at most an empty folder.
        int rc = renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, place.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) rc = rename(built.c_str(), place.c_str());
        if (rc != 0) {
            *reason =
                std::string("cannot rename the package into place (") + std::strerror(errno) + ")";
            return false;
        }
    } else if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, place.c_str(), RENAME_EXCHANGE) == 0) {
        RemoveFolder(built);  // now the folder that was there
    } else {
        // Without an exchange: the old folder aside under the built one's name, the new one in
        // its place, and the old one back should that fail.
        const std::string aside = built + ".old";
        if (rename(place.c_str(), aside.c_str()) != 0) {
            *reason = std::string("cannot replace the folder (") + std::strerror(errno) + ")";
            return false;
        }
        if (rename(built.c_str(), place.c_str()) != 0) {
            const int error = errno;
            rename(aside.c_str(), place.c_str());
            *reason = std::string("cannot replace the folder (") + std::strerror(error) + ")";
            return false;
        }
        RemoveFolder(aside);
    }
    const std::string parent = fs::path(place).parent_path().string();
    const int fd = open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

unsigned CurrentUmask() {
    // Read, not set and restored: other threads may be creating files meanwhile.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Umask:", 0) == 0) return unsigned(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

}  // namespace quorvan
