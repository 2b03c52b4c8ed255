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
    return ExecHelper("zrf-export", argc, argv, false);
}

int ExecHelper(const char* name, int argc, char** argv, bool withName) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return Fail(argv[1],
                    std::string("cannot find ") + name + " (" + std::strerror(errno) + ")");
    std::string folder(self, size_t(n));
    folder = folder.substr(0, folder.rfind('/') + 1);
    std::string helper = folder + QUORVAN_HELPER_DIR "/" + name;
    if (access(helper.c_str(), X_OK) != 0) helper = folder + name;
    // zrf-export takes what follows "zrf export"; other helpers the subcommand too.
    std::vector<char*> args = {helper.data()};
    for (int i = withName ? 1 : 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(helper.c_str(), args.data());
    return Fail(helper, std::string("cannot run (") + std::strerror(errno) + ")");
}

}  // namespace quorvan::zrf
