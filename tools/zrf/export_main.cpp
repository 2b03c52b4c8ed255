// SPDX-License-Identifier: GPL-3.0-or-later
// zrf-export: `zrf export` in a program of its own, which zrf runs for that subcommand, so
// that FFmpeg's and QtGui's libraries load only for an export and not at every zrf start.

#include "cli.h"

int main(int argc, char** argv) {
    quorvan::cli::SetProgramName("zrf");
    quorvan::zrf::Args args(argc, argv, 1);
    return quorvan::zrf::RunExport(args);
}
