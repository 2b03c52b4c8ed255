// SPDX-License-Identifier: GPL-3.0-or-later
#include "session_options.h"

#include "platform/notify.h"

namespace quorvan::zrf {

namespace {

// Collects the connection options shared by session commands and applies them to a CNetClient. The
// calls have an order: Parse for each argument, Check once the arguments are used up, then
// Configure before the client starts. Check settles that exactly one of the direct and relay
// routes is given, and Configure relies on that to choose between them. The two name functions
// turn states and messages into text for printing.
constexpr double kMaxSeconds = 86400;

// Splits at the last colon, so "dvr:8841" gives "dvr" and 8841, while ":8841" and a text without a
// colon are refused. The host is already written when the port turns out bad, so use the outputs
// only after a true result.
bool SplitHostPort(const std::string& text, std::string* host, int* port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    *host = text.substr(0, colon);
    return ParseInt(text.substr(colon + 1), port) && *port > 0 && *port <= 65535;
}

}  // namespace

const char* const kSessionOptionsHelp =
    "  --ip ADDR          the DVR: a dotted IPv4 address or a host name\n"
    "  --port N           the DVR's port (default 8841)\n"
    "  --relay ADDR:PORT  ask this relay server (dotted IPv4) for the DVR's address first\n"
    "  --name NAME        the DVR's name at the relay server (default DVR000)\n"
    "  --password-file F  the password is the first line of F; otherwise QUORVAN_PASSWORD,\n"
    "                     otherwise a prompt on a terminal, otherwise empty\n"
    "  --timeout SECONDS  answer timeout and silence limit (default 7)\n";

// The return value says whether the argument belongs to the session, not whether it was good. A
// bad or missing value still returns true, with *error set, so a caller must test *error before
// going on; otherwise the argument would be reported as unknown as well.
bool SessionOptions::Parse(std::string_view arg, Args& args, bool* error) {
    std::string value;
    const auto take = [&](std::string* to) {
        if (!args.TakeValue(arg, to)) *error = true;
        return true;
    };
    if (arg == "--ip") return take(&ip);
    if (arg == "--relay") return take(&relay);
    if (arg == "--name") return take(&name);
    if (arg == "--password-file") return take(&passwordFile);
    if (arg == "--port") {
        if (!args.TakeValue(arg, &value)) {
            *error = true;
        } else if (!ParseInt(value, &port) || port <= 0 || port > 65535) {
            UsageError("bad port '" + value + "' (1-65535)");
            *error = true;
        }
        return true;
    }
    if (arg == "--timeout") {
        if (!args.TakeValue(arg, &value)) {
            *error = true;
        } else if (!cli::ParseSeconds(value, kMaxSeconds, &timeout) || timeout <= 0) {
            UsageError("bad timeout '" + value + "' (seconds)");
            *error = true;
        }
        return true;
    }
    return false;
}

int SessionOptions::Check(std::string_view command) {
    const std::string c(command);
    // Equal emptiness covers both mistakes at once: neither address given, or both.
    if (ip.empty() == relay.empty()) return UsageError(c + ": give either --ip or --relay");
    std::string host;
    int relayPort = 0;
    if (!relay.empty() && !SplitHostPort(relay, &host, &relayPort))
        return UsageError(c + ": bad relay '" + relay + "' (ADDR:PORT)");
    return 0;
}

// Prints its own message on failure, so the caller only has to return a failure status. The
// password is read first, and nothing is set on the client if that fails.
bool SessionOptions::Configure(CNetClient& client) const {
    std::string password, reason;
    if (!cli::ReadPassword(passwordFile, true, &password, &reason)) {
        Fail(passwordFile, "cannot read the password file (" + reason + ")");
        return false;
    }
    // The option is in seconds and the client takes milliseconds: the default 7 becomes 7000. The
    // upper limit of 86400 gives 86400000, which still fits 32 bits.
    client.SetTimeout(uint32_t(timeout * 1000));
    if (relay.empty()) {
        client.Configure(ResolveHost(ip), port, 0, password);
    } else {
        std::string host;
        int relayPort = 0;
        // The result can be ignored because Check has already split the same text successfully.
        SplitHostPort(relay, &host, &relayPort);
        client.ConfigureRelay(host, relayPort, name, password);
    }
    // Overwrites the local string, so it must stay after both branches, which still read it.
    password.assign(password.size(), '\0');
    return true;
}

// Unlisted numbers give "unknown" rather than null, so the result can go straight to a %s.
const char* StateName(int state) {
    switch (state) {
        case 0:
            return "idle";
        case 1:
            return "connecting to the DVR";
        case 2:
            return "logging in";
        case 3:
            return "connected";
        case 4:
            return "connecting to the relay server";
        case 5:
            return "querying the relay server";
        case 6:
            return "relay answered";
        default:
            return "unknown";
    }
}

const char* MessageName(uint32_t message) {
    switch (message) {
        case WM_NET_STATUS:
            return "WM_NET_STATUS";
        case WM_NET_CLOSED:
            return "WM_NET_CLOSED";
        case WM_NET_DENIED:
            return "WM_NET_DENIED";
        case WM_NET_LOGINFAILED:
            return "WM_NET_LOGINFAILED";
        default:
            return "unknown";
    }
}

}  // namespace quorvan::zrf
