// SPDX-License-Identifier: GPL-3.0-or-later
// dvr-sim: a DVR and relay-server emulator on the network, the peer of the viewer's Client
// mode for tests, demos and users without a DVR.

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "json_log.h"
#include "login.h"
#include "options.h"
#include "relay.h"
#include "server.h"
#include "session.h"
#include "socket_io.h"
#include "stream_source.h"

namespace {

using namespace quorvan::dvrsim;

bool OpenLog(JsonLog& log, const std::string& path, uint64_t limit) {
    if (path.empty()) return true;
    std::string reason;
    if (log.Open(path, limit, &reason)) return true;
    Fail(path, "cannot create (" + reason + ")");
    return false;
}

int RunRelay(int argc, char** argv) {
    RelayOptions options;
    const int parsed = ParseRelayOptions(argc, argv, 2, &options);
    if (parsed != kRun) return parsed;
    JsonLog log;
    if (!OpenLog(log, options.logPath, options.logLimit)) return kExitFailure;
    InstallStopHandlers();
    // A relay connection has no login: it counts as waiting until it ends.
    return Serve(options.listen, options.exitAfter, log, [&](Connection& connection) {
        ServeRelayConnection(options, log, connection.fd, connection.number);
    });
}

int RunDvr(int argc, char** argv) {
    DvrOptions options;
    const int parsed = ParseDvrOptions(argc, argv, 1, &options);
    if (parsed != kRun) return parsed;

    DvrContext context;
    context.options = &options;
    std::string reason;
    if (!LoadPasswordDigest(options.passwordFile, &context.digestHex, &reason))
        return Fail("--password-file " + options.passwordFile, reason);
    // Sessions stream the recording from its start; check once that it has something to send.
    const int channel = options.quad ? 0 : options.channel;
    if (!HasPictureOfChannel(options.recording, options.videoFormat, options.isDrive, channel,
                             &reason))
        return Fail(options.recording, reason.empty() ? "cannot open" : reason);
    JsonLog log;
    if (!OpenLog(log, options.logPath, options.logLimit)) return kExitFailure;
    context.log = &log;
    context.seed = options.seedGiven ? options.seed : std::random_device()();
    InstallStopHandlers();
    return Serve(options.listen, options.exitAfter, log,
                 [&](Connection& connection) { ServeDvrConnection(context, connection); });
}

}  // namespace

int main(int argc, char** argv) {
    quorvan::cli::SetProgramName("dvr-sim");
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--version") {
        std::printf("dvr-sim %s\n", QUORVAN_VERSION);
        return kExitOk;
    }
    if (first == "relay") return RunRelay(argc, argv);
    return RunDvr(argc, argv);
}
