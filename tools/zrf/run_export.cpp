// SPDX-License-Identifier: GPL-3.0-or-later
// zrf export hands over to zrf-export, installed beside zrf.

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
    std::string helper(self, size_t(n));
    helper = helper.substr(0, helper.rfind('/') + 1) + "zrf-export";
    // zrf-export takes what follows "zrf export".
    std::vector<char*> args = {helper.data()};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(helper.c_str(), args.data());
    return Fail(helper, std::string("cannot run (") + std::strerror(errno) + ")");
}

}  // namespace quorvan::zrf
