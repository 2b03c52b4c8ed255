// SPDX-License-Identifier: GPL-3.0-or-later
#include "relay.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "net/commands.h"
#include "socket_io.h"

namespace quorvan::dvrsim {

namespace {

constexpr int64_t kQueryTimeoutMs = 30000;
constexpr size_t kAnswerSize = 10;

// A name that fills all eight bytes has no terminating zero, so the scan is bounded by the field
// size.
std::string NameText(const uint8_t name[kRelayNameSize]) {
    size_t n = 0;
    while (n < kRelayNameSize && name[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(name), n);
}

}  // namespace

void ServeRelayConnection(const RelayOptions& options, JsonLog& log, int fd, int number) {
    uint8_t query[kRelayQuerySize];
    const IoResult r = ReadExactly(fd, query, sizeof query, MonotonicMs() + kQueryTimeoutMs);
    if (r != IoResult::Ok) {
        if (r == IoResult::Closed) {
            close(fd);
        } else {
            CloseGracefully(fd);
        }
        log.Write(number, JsonFields().Str("type", "closed"));
        return;
    }

    const uint8_t* name = query + 4;
    JsonFields f;
    f.Str("type", "relay").Str("name", NameText(name));
    if (std::memcmp(query, kRelayMarker, 4) != 0) {
        f.Str("result", "malformed");
        log.Write(number, f);
        CloseGracefully(fd);
        log.Write(number, JsonFields().Str("type", "closed"));
        return;
    }
    if (options.silent) {
        f.Str("result", "silent");
        log.Write(number, f);
        uint8_t sink[256];
        size_t got = 0;
        IoResult w;
        // A timeout only means another 50 ms without data, so the loop goes on until the read
        // reports something else; what arrives is discarded.
        while ((w = ReadSome(fd, sink, sizeof sink, 50, &got)) == IoResult::Ok ||
               w == IoResult::Timeout) {
        }
        close(fd);
        log.Write(number, JsonFields().Str("type", "closed"));
        return;
    }

    const RelayEntry* entry = nullptr;
    // Both sides are zero-padded, so comparing all eight bytes is an exact match; the first of
    // duplicate names wins.
    for (const RelayEntry& e : options.names)
        if (std::memcmp(e.name, name, kRelayNameSize) == 0) {
            entry = &e;
            break;
        }
    uint8_t answer[kAnswerSize] = {};  // an unknown name: all zeros, a bad marker
    if (entry) {
        if (!options.badMarker) std::memcpy(answer, kRelayMarker, 4);
        std::memcpy(answer + 4, entry->dvr.address, 4);
        // The port goes low byte first, unlike the address: 8841 (0x2289) is sent as 89 22.
        answer[8] = uint8_t(entry->dvr.port & 0xFF);
        answer[9] = uint8_t(entry->dvr.port >> 8);
        f.Str("result", options.badMarker ? "bad-marker" : "answered")
            .Str("address", entry->dvr.Dotted())
            .Int("port", entry->dvr.port);
    } else {
        f.Str("result", "unknown");
    }
    log.Write(number, f);
    SendAll(fd, answer, sizeof answer, MonotonicMs() + 5000);
    CloseGracefully(fd);
    log.Write(number, JsonFields().Str("type", "closed"));
}

}  // namespace quorvan::dvrsim
