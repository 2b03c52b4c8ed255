// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "frame/frame_model.h"

namespace quorvan::dvrsim {

using cli::Args;

namespace {

// The option ranges quoted here are enforced separately in ParseDvrOptions, for example 1-14 for
// --quantiser, so a change to one needs the same change in the other.
constexpr const char* kDvrHelp =
    "usage: dvr-sim --recording FILE [--listen ADDRESS:PORT] [options]\n"
    "       dvr-sim relay --name NAME=ADDRESS:PORT [--name ...] [--listen ADDRESS:PORT]\n"
    "\n"
    "Emulates a DVR on the network: answers the viewer's login and streams the recording\n"
    "as the live stream, looping at its end, at its recorded pace, with DVR status\n"
    "messages now and then. Prints 'listening ADDRESS:PORT' once it accepts connections\n"
    "and runs until SIGINT or SIGTERM. 'dvr-sim relay --help' describes the relay server.\n"
    "\n"
    "  --listen A:P          address and port to listen on (default 127.0.0.1:8841; port 0\n"
    "                        picks a free one)\n"
    "  --recording FILE      the recording to stream (required)\n"
    "  --format N            its video format, 0-6 or a name such as ZK_ZKC (default 6)\n"
    "  --drive               the recording is a raw DVR disk or disk image (byte-swapped)\n"
    "  --channel N           stream the pictures of channel N, 0-15 (default 0)\n"
    "  --quad                stream channels 0-3 as one re-encoded picture, each a quarter\n"
    "  --quantiser N         quantiser of the re-encoded quad pictures, 1-14 (default 3)\n"
    "  --audio-channel N     send the sound of audio channel N, 0-3 (default 0)\n"
    "  --no-audio            send no sound\n"
    "  --password-file FILE  the password is the first line of FILE; without it the\n"
    "                        QUORVAN_PASSWORD environment variable, else empty\n"
    "  --max-clients N       sessions at once (default 4); more logins get 0002 reason 1.\n"
    "                        At most 64 connections wait for their login; more are closed\n"
    "                        at once, as is one whose thread cannot start\n"
    "  --refuse N            answer every login with 0002 and reason N\n"
    "  --deny N              answer every login with 0004 and reason N\n"
    "  --pending             send 0001 first and the real answer 300 ms later\n"
    "  --pending-forever     send 0001 and then nothing, keeping the connection open\n"
    "  --status-interval MS  0008 status every MS milliseconds and 0007 in between\n"
    "                        (default 2000; 0: none). 0008 carries 1, the connection\n"
    "                        number, the recording's channel mask, the pictures sent and\n"
    "                        the seconds since login; 0007 the seconds since login\n"
    "  --log FILE            one JSON line per event: login, key, mouse, disconnect,\n"
    "                        control, refused, closed (t_ms: monotonic milliseconds)\n"
    "  --log-limit BYTES     a log file that reaches BYTES (default 64 MiB) moves to\n"
    "                        FILE.1, replacing an older one, and a new FILE starts\n"
    "  --log-video           also a line per picture sent, with its sequence number and\n"
    "                        t_us, the CLOCK_MONOTONIC microseconds when its last byte was\n"
    "                        handed to send(), and t_first_us, when the send carrying its\n"
    "                        first byte began\n"
    "  --close-after S       S seconds after login send 000B (session end), keep streaming\n"
    "  --silent-after S      S seconds after login stop sending; keep reading\n"
    "  --drop-after S        S seconds after login reset the connection\n"
    "                        (both take a range A-B too, picked per session)\n"
    "  --garbage             random bytes between units, from 02-EF only: they never form\n"
    "                        00 00 01 with their neighbours, so they create no bogus unit\n"
    "  --oversize-control    once per session, soon after login, a ControlMessage with\n"
    "                        length FFFF (command 0007) and about 2000 filler bytes\n"
    "  --seed N              seed of the ranges and the garbage (default: random)\n"
    "  --exit-after S        exit (status 0) after S seconds\n"
    "  -h, --help            print this help\n"
    "  --version             print the version\n"
    "\n"
    "Times are fractional seconds. Pictures go out with network headers: quantiser and\n"
    "picture kind in byte 4, a big-endian sequence number in bytes 5-6 counting the pictures\n"
    "of the connection from 0. Status messages follow a sound unit (an empty one if need\n"
    "be), never a picture, since the viewer would keep their start code in the picture.\n"
    "The stream starts 100 ms after the login answer, which the viewer reads on its own.\n"
    "Each recorded picture, of any camera, stands for (frameSkip + 1) frame intervals as\n"
    "in the player; one camera gets its share of that (the demo: 4 cameras, 26.7 pictures\n"
    "a second in all). Sound bytes that would read as a start code have their 01 byte\n"
    "changed to 03. A password is never taken on the command line.\n";

// Printed by ParseRelayOptions alone. The 8 bytes mentioned under --name are the length copied
// into RelayEntry::name there.
constexpr const char* kRelayHelp =
    "usage: dvr-sim relay --name NAME=ADDRESS:PORT [--name ...] [--listen ADDRESS:PORT]\n"
    "\n"
    "Emulates the relay server that gives a DVR's current address for its name: answers\n"
    "each 12-byte query with the marker, the address and the port of the named DVR and\n"
    "closes; an unknown name gets an answer with a bad marker. Prints 'listening\n"
    "ADDRESS:PORT' once it accepts connections and runs until SIGINT or SIGTERM. At most\n"
    "64 connections are served at once; more are closed at once.\n"
    "\n"
    "  --listen A:P      address and port to listen on (default 127.0.0.1:1800; port 0 picks\n"
    "                    a free one)\n"
    "  --name N=A:P      DVR name (at most 8 bytes are compared) and the address to give\n"
    "  --bad-marker      answer every query with a bad marker\n"
    "  --silent          read the query and never answer, keeping the connection open\n"
    "  --log FILE        one JSON line per query, refused connection and connection end\n"
    "  --log-limit BYTES a log file that reaches BYTES (default 64 MiB) moves to FILE.1\n"
    "  --exit-after S    exit (status 0) after S seconds\n"
    "  -h, --help        print this help\n"
    "  --version         print the version\n";

// Accepts low and high themselves. On failure *value keeps what it held, so a caller can try this
// as a second reading of a text without losing its earlier result.
bool ParseInteger(std::string_view text, int low, int high, int* value) {
    int v = 0;
    if (!cli::ParseInt(text, &v) || v < low || v > high) return false;
    *value = v;
    return true;
}

// Room for a few lines at least.
bool ParseLogLimit(std::string_view text, uint64_t* limit) {
    uint64_t v = 0;
    // The lower bound also keeps 0 out, which JsonLog would take as no limit at all.
    if (!cli::ParseUint64(text, &v) || v < 4096) return false;
    *limit = v;
    return true;
}

// Hands back the result of UsageError so that a parser can report and leave in one statement. A
// refused channel reads: --channel: '16' is not a channel 0-15.
int BadValue(std::string_view option, std::string_view value, std::string_view expected) {
    return UsageError(std::string(option) + ": '" + std::string(value) + "' is not " +
                      std::string(expected));
}

}  // namespace

std::string Endpoint::Dotted() const {
    // Four numbers of up to three digits and three dots make 15 characters at most, so the text is
    // never cut.
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return text;
}

bool ParseEndpoint(std::string_view text, Endpoint* out) {
    // Splits at the last colon. An empty host is refused here, while an empty port is left to
    // ParseInteger.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    // inet_pton needs a terminated string, which a view into the argument does not promise.
    const std::string host(text.substr(0, colon));
    int port = 0;
    // Port 0 passes on purpose: for --listen it asks for any free port.
    if (!ParseInteger(text.substr(colon + 1), 0, 65535, &port)) return false;
    in_addr address{};
    // Only a numeric IPv4 address gives 1. Host names are not looked up, so "localhost:80" is
    // refused.
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    // s_addr is in network byte order, so address[0] receives the first number of the dotted form
    // whatever the machine's byte order, and Dotted can print the bytes in sequence. Nothing is
    // written to *out until both parts have parsed.
    std::memcpy(out->address, &address.s_addr, 4);
    out->port = static_cast<uint16_t>(port);
    return true;
}

bool ParseSeconds(std::string_view text, double* seconds) {
    return cli::ParseSeconds(text, 1e9, seconds);
}

double SecondsRange::Pick(std::mt19937_64& random) const {
    // A single value is returned exactly and draws nothing from the generator, so whether an
    // option was a range changes what later draws from the same generator give.
    if (high <= low) return low;
    // The distribution is half-open: a range 5-10 gives values from 5 up to, but not including,
    // 10.
    return std::uniform_real_distribution<double>(low, high)(random);
}

bool ParseRange(std::string_view text, SecondsRange* range) {
    // The search starts at the second character so that a leading minus is not taken for the
    // separator: "-5" goes to ParseSeconds whole, while "2-5" splits into 2 and 5. For an empty
    // text find gives npos as well.
    const size_t dash = text.find('-', 1);
    double low = 0, high = 0;
    if (dash == std::string_view::npos) {
        if (!ParseSeconds(text, &low)) return false;
        // Equal ends mark a fixed time, which Pick returns as it is.
        high = low;
    } else if (!ParseSeconds(text.substr(0, dash), &low) ||
               !ParseSeconds(text.substr(dash + 1), &high) || high < low) {
        // Reached when either end does not parse or when the ends are reversed, as in 10-5. Equal
        // ends such as 5-5 are accepted.
        return false;
    }
    // Both ends are stored together at the end, so a refused text leaves the caller's range
    // untouched.
    range->low = low;
    range->high = high;
    return true;
}

void PrintHelp() {
    std::fputs(kDvrHelp, stdout);
}

// Returns kRun when the program should go on; any other result is the exit status, which RunDvr
// returns at once. `first` is the index of the first option in argv. Each turn of the loop takes
// one option and, where it has one, its value; a repeated option overwrites the earlier setting.
// Rules that involve several options wait until the loop is over, so the order on the command line
// does not matter to them.
int ParseDvrOptions(int argc, char** argv, int first, DvrOptions* o) {
    Args args(argc, argv, first);
    std::string_view v;
    while (!args.Done()) {
        const std::string_view arg = args.Take();
        // Help and version leave at once, so they work without --recording, but an error in an
        // earlier argument is reported first.
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kExitOk;
        } else if (arg == "--version") {
            std::printf("dvr-sim %s\n", QUORVAN_VERSION);
            return kExitOk;
        } else if (arg == "--listen") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseEndpoint(v, &o->listen)) return BadValue(arg, v, "an IPv4 address:port");
        } else if (arg == "--recording") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // Without this test an empty path would reach the check after the loop and be reported
            // as a missing option.
            if (v.empty()) return UsageError("--recording needs a path");
            o->recording = v;
        } else if (arg == "--format") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // A name is tried first; a negative code means that none matched, and only then is the
            // text read as a number. ParseInteger stores into code only on success, so a bad text
            // cannot leave a half-set format.
            int code = VideoFormatFromName(v);
            if (code < 0 && !ParseInteger(v, 0, kVideoFormatCount - 1, &code))
                return BadValue(arg, v, "a video format (0-6 or ZK_ZK4 ... ZK_ZKC)");
            o->videoFormat = code;
        } else if (arg == "--drive") {
            o->isDrive = true;
        } else if (arg == "--channel") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseInteger(v, 0, kMaxChannels - 1, &o->channel))
                return BadValue(arg, v, "a channel 0-15");
        } else if (arg == "--quad") {
            // When this is set, RunDvr checks the recording for pictures of channel 0 and ignores
            // --channel in that check.
            o->quad = true;
        } else if (arg == "--quantiser") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseInteger(v, 1, 14, &o->quantiser)) return BadValue(arg, v, "1-14");
        } else if (arg == "--audio-channel") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseInteger(v, 0, kMaxAudioChannels - 1, &o->audioChannel))
                return BadValue(arg, v, "an audio channel 0-3");
        } else if (arg == "--no-audio") {
            // -1 lies outside the 0-3 that --audio-channel can store, so it can stand for no
            // sound. Both options write the same field, and the later one on the command line
            // wins.
            o->audioChannel = -1;
        } else if (arg == "--password-file") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // An unset path means the environment variable is used, so an empty value is refused
            // instead of silently choosing that.
            if (v.empty()) return UsageError("--password-file needs a path");
            o->passwordFile = v;
        } else if (arg == "--password") {
            // Recognised only to give a more helpful message than "unknown option". The value that
            // may follow is neither read nor printed. Command-line arguments can usually be seen
            // by other users in the process list.
            return UsageError(
                "a password is never taken on the command line; use "
                "--password-file FILE or QUORVAN_PASSWORD");
        } else if (arg == "--max-clients") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseInteger(v, 1, 1024, &o->maxClients)) return BadValue(arg, v, "1-1024");
        } else if (arg == "--refuse" || arg == "--deny") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // The two options share this branch and differ only in the field that gets the result.
            // The upper bound is what the uint16_t reason of a login answer can hold.
            int reason = 0;
            if (!ParseInteger(v, 0, 0xFFFF, &reason)) return BadValue(arg, v, "a reason 0-65535");
            (arg == "--refuse" ? o->refuse : o->deny) = reason;
        } else if (arg == "--pending") {
            o->pending = true;
        } else if (arg == "--pending-forever") {
            o->pendingForever = true;
        } else if (arg == "--status-interval") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // 0 is allowed and turns the status messages off; the upper bound is 24 hours in
            // milliseconds.
            if (!ParseInteger(v, 0, 86400000, &o->statusIntervalMs))
                return BadValue(arg, v, "milliseconds");
        } else if (arg == "--log") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // OpenLog treats an empty path as no log wanted, so accepting one here would drop the
            // log without a word.
            if (v.empty()) return UsageError("--log needs a path");
            o->logPath = v;
        } else if (arg == "--log-limit") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseLogLimit(v, &o->logLimit)) return BadValue(arg, v, "bytes, at least 4096");
        } else if (arg == "--log-video") {
            // Whether there is a log to write to is checked after the loop, since --log may come
            // later.
            o->logVideo = true;
        } else if (arg == "--close-after") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // Takes one time only, unlike --silent-after and --drop-after, which also accept a
            // range.
            if (!ParseSeconds(v, &o->closeAfter)) return BadValue(arg, v, "seconds");
        } else if (arg == "--silent-after" || arg == "--drop-after") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // The option's name picks the target; "30" gives a range with both ends at 30, "10-30"
            // one from which a time can be drawn.
            if (!ParseRange(v, arg == "--silent-after" ? &o->silentAfter : &o->dropAfter))
                return BadValue(arg, v, "seconds or a range A-B");
        } else if (arg == "--garbage") {
            o->garbage = true;
        } else if (arg == "--oversize-control") {
            o->oversizeControl = true;
        } else if (arg == "--seed") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!cli::ParseUint64(v, &o->seed)) return BadValue(arg, v, "a number");
            // Any 64-bit number, 0 included, is a valid seed, so a separate flag has to tell
            // whether one was given. Without it RunDvr takes the seed from std::random_device.
            o->seedGiven = true;
        } else if (arg == "--exit-after") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseSeconds(v, &o->exitAfter)) return BadValue(arg, v, "seconds");
        } else {
            // Stray words end here too, as no branch takes a positional argument. That includes
            // "relay" after another option, because main looks for it only as the first argument.
            return UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (o->recording.empty()) return UsageError("--recording FILE is required");
    // Reason 0 can be given, so a field counts as set from 0 up and its unset value has to be
    // negative.
    if (o->refuse >= 0 && o->deny >= 0) return UsageError("--refuse and --deny exclude each other");
    // Each asks for a different course after the 0001 answer: the real answer later, or none.
    if (o->pending && o->pendingForever)
        return UsageError("--pending and --pending-forever exclude each other");
    // The picture lines go into the event log, so the flag alone would have no effect.
    if (o->logVideo && o->logPath.empty()) return UsageError("--log-video needs --log FILE");
    return kRun;
}

// Follows the same contract as ParseDvrOptions: kRun to go on, otherwise the exit status. RunRelay
// passes 2 as `first` to step over the word "relay".
int ParseRelayOptions(int argc, char** argv, int first, RelayOptions* o) {
    Args args(argc, argv, first);
    std::string_view v;
    while (!args.Done()) {
        const std::string_view arg = args.Take();
        if (arg == "--help" || arg == "-h") {
            std::fputs(kRelayHelp, stdout);
            return kExitOk;
        } else if (arg == "--version") {
            std::printf("dvr-sim %s\n", QUORVAN_VERSION);
            return kExitOk;
        } else if (arg == "--listen") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseEndpoint(v, &o->listen)) return BadValue(arg, v, "an IPv4 address:port");
        } else if (arg == "--name") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            // Splits at the first '=', so a DVR name cannot contain one; a second '=' falls into
            // the address part and makes ParseEndpoint fail.
            const size_t equals = v.find('=');
            RelayEntry entry;
            // The order of the tests matters: the text after '=' is parsed only once an '=' with a
            // name before it is known to exist.
            if (equals == std::string_view::npos || equals == 0 ||
                !ParseEndpoint(v.substr(equals + 1), &entry.dvr))
                return BadValue(arg, v, "NAME=ADDRESS:PORT");
            // The full name is kept beside the 8-byte form. A name of ten bytes stays whole in
            // text, while only its first eight go into name, so two names that differ from the
            // ninth byte on have the same short form.
            entry.text = v.substr(0, equals);
            // The viewer cuts longer names to 8 bytes and pads shorter ones with zeros.
            std::memcpy(entry.name, entry.text.data(), std::min<size_t>(entry.text.size(), 8));
            // Unlike the other options, --name adds up: entries stay in command-line order, and a
            // repeated name is not refused.
            o->names.push_back(entry);
        } else if (arg == "--bad-marker") {
            o->badMarker = true;
        } else if (arg == "--silent") {
            o->silent = true;
        } else if (arg == "--log") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (v.empty()) return UsageError("--log needs a path");
            o->logPath = v;
        } else if (arg == "--log-limit") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseLogLimit(v, &o->logLimit)) return BadValue(arg, v, "bytes, at least 4096");
        } else if (arg == "--exit-after") {
            if (!args.TakeValue(arg, &v)) return kExitUsage;
            if (!ParseSeconds(v, &o->exitAfter)) return BadValue(arg, v, "seconds");
        } else {
            // The prefix tells the user which mode rejected the option, since many DVR options are
            // unknown here.
            return UsageError("relay: unknown option '" + std::string(arg) + "'");
        }
    }
    return kRun;
}

}  // namespace quorvan::dvrsim
