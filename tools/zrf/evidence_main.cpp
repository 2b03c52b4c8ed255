// SPDX-License-Identifier: GPL-3.0-or-later
// zrf-evidence: `zrf evidence` and `zrf verify` in a program of their own, which zrf runs for
// them, so that FFmpeg's, QtGui's and libcrypto's libraries load only for a package.

#include <string_view>

#include "cli.h"

int main(int argc, char** argv) {
    quorvan::cli::SetProgramName("zrf");
    quorvan::RemoveTemporaryFilesOnSignals();
    if (argc < 2) return quorvan::zrf::UsageError("evidence or verify?");
    const std::string_view sub = argv[1];
    quorvan::zrf::Args args(argc, argv, 2);
    if (sub == "evidence") return quorvan::zrf::RunEvidence(args);
    if (sub == "verify") return quorvan::zrf::RunVerify(args);
    return quorvan::zrf::UsageError("evidence or verify?");
}
