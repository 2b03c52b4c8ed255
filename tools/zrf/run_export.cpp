// SPDX-License-Identifier: GPL-3.0-or-later
// zrf export hands over to zrf-export, installed in the program folder of the package
// (QUORVAN_HELPER_DIR, relative to zrf's own folder) or, in the build tree, beside zrf.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"

namespace quorvan::zrf {

int ExecExport(int argc, char** argv) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return Fail("export", std::string("cannot find zrf-export (") + std::strerror(errno) + ")");
    std::string folder(self, size_t(n));
    folder = folder.substr(0, folder.rfind('/') + 1);
    std::string helper = folder + QUORVAN_HELPER_DIR "/zrf-export";
    if (access(helper.c_str(), X_OK) != 0) helper = folder + "zrf-export";
    // zrf-export takes what follows "zrf export".
    std::vector<char*> args = {helper.data()};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(helper.c_str(), args.data());
    return Fail(helper, std::string("cannot run (") + std::strerror(errno) + ")");
}

}  // namespace quorvan::zrf
