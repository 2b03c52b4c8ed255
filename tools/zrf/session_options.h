// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the headless Client-mode subcommands (probe, record) share: the options that name the
// DVR and the login, and the names of the session's states and notices.

#include <cstdint>
#include <string>
#include <string_view>

#include "cli.h"
#include "net/net_client.h"

namespace quorvan::zrf {

// The help lines of the options below.
extern const char* const kSessionOptionsHelp;

struct SessionOptions {
    std::string ip;
    int port = kDefaultDvrPort;
    std::string relay;  // ADDR:PORT of a relay server
    std::string name = "DVR000";
    std::string passwordFile;
    double timeout = 7;  // seconds

    // Consumes `arg` (and its value) when it is a session option; sets *error (printed) on
    // a bad or missing value.
    bool Parse(std::string_view arg, Args& args, bool* error);
    // After parsing: either --ip or --relay. 0, or the usage error's exit code (printed).
    int Check(std::string_view command);
    // Reads the password and configures the client for a direct or a relay session. False
    // (printed) when the password file cannot be read.
    bool Configure(CNetClient& client) const;
};

const char* StateName(int state);
const char* MessageName(uint32_t message);

}  // namespace quorvan::zrf
