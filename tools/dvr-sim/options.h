// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command line of dvr-sim: the DVR emulator (the default) and `dvr-sim relay`.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"

namespace quorvan::dvrsim {

using cli::Fail;
using cli::kExitFailure;
using cli::kExitOk;
using cli::kExitUsage;
using cli::UsageError;
// Parsing succeeded and the program should run.
constexpr int kRun = -1;
// Bytes a --log file grows to before it moves to FILE.1.
constexpr uint64_t kDefaultLogLimit = uint64_t(64) << 20;

// An IPv4 address and port, the address in network order (address[0] is the first number).
struct Endpoint {
    uint8_t address[4] = {127, 0, 0, 1};
    uint16_t port = 0;
    std::string Dotted() const;
};
// "a.b.c.d:port" with port 0-65535.
bool ParseEndpoint(std::string_view text, Endpoint* out);

// Non-negative fractional seconds.
bool ParseSeconds(std::string_view text, double* seconds);

// A time given as S or as a range A-B; each session picks its own value in a range.
struct SecondsRange {
    double low = -1;
    double high = -1;
    bool IsSet() const { return low >= 0; }
    double Pick(std::mt19937_64& random) const;
};
bool ParseRange(std::string_view text, SecondsRange* range);

struct DvrOptions {
    Endpoint listen{{127, 0, 0, 1}, 8841};
    std::string recording;
    int videoFormat = 6;
    bool isDrive = false;
    int channel = 0;
    bool quad = false;
    int audioChannel = 0;  // -1: no sound
    int quantiser = 3;     // of the re-encoded quad pictures
    std::string passwordFile;
    int maxClients = 4;
    int refuse = -1;  // reason of a forced 0002 answer
    int deny = -1;    // reason of a forced 0004 answer
    bool pending = false;
    bool pendingForever = false;
    int statusIntervalMs = 2000;  // 0: no status messages
    std::string logPath;
    uint64_t logLimit = kDefaultLogLimit;
    bool logVideo = false;
    double closeAfter = -1;
    SecondsRange silentAfter;
    SecondsRange dropAfter;
    bool garbage = false;
    bool oversizeControl = false;
    uint64_t seed = 0;
    bool seedGiven = false;
    double exitAfter = -1;
};

struct RelayEntry {
    uint8_t name[8] = {};  // as the query carries it: cut or zero-padded to 8 bytes
    std::string text;
    Endpoint dvr;
};

struct RelayOptions {
    Endpoint listen{{127, 0, 0, 1}, 1800};
    std::vector<RelayEntry> names;
    bool badMarker = false;
    bool silent = false;
    std::string logPath;
    uint64_t logLimit = kDefaultLogLimit;
    double exitAfter = -1;
};

// Both return kRun, or the exit code when the program should stop here (help: 0, bad usage:
// 2, after printing the reason).
int ParseDvrOptions(int argc, char** argv, int first, DvrOptions* options);
int ParseRelayOptions(int argc, char** argv, int first, RelayOptions* options);

void PrintHelp();

}  // namespace quorvan::dvrsim
