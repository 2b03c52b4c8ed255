// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for fuzz_command_reader: the viewer's requests as it builds them (keys, mouse
// commands, the disconnect notice), run together, with bytes between them and a length
// field out of range, each behind the byte that seeds the cuts.

#include <cstdio>
#include <string>
#include <vector>

#include "net/commands.h"

namespace {

using namespace quorvan;

bool WriteSeed(const std::string& path, std::vector<uint8_t> bytes) {
    bytes.insert(bytes.begin(), uint8_t(bytes.size() * 13));
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!(f && std::fclose(f) == 0 && written)) {
        std::fprintf(stderr, "seed_command_reader: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void Add(std::vector<uint8_t>& out, const uint8_t* bytes, size_t n) {
    out.insert(out.end(), bytes, bytes + n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_command_reader DIR\n");
        return 2;
    }
    const std::string dir = argv[1] + std::string("/");
    uint8_t key[kKeyCommandSize], mouse[kMouseCommandSize], notice[kDisconnectNoticeSize];
    BuildKeyCommand(15, key);
    BuildMouseCommand(1, 2, 640, 448, 320, 200, mouse);
    BuildDisconnectNotice(notice);
    std::vector<uint8_t> session;
    Add(session, key, sizeof key);
    Add(session, mouse, sizeof mouse);
    const uint8_t garbage[] = {0x00, 0x00, 0x01, 0xFE, 'F', 'F', 'F', 'F', 0x42, 0x00, 0x00};
    Add(session, garbage, sizeof garbage);
    Add(session, key, sizeof key);
    Add(session, notice, sizeof notice);
    bool ok = WriteSeed(dir + "session", session);
    ok &= WriteSeed(dir + "key", std::vector<uint8_t>(key, key + sizeof key));
    ok &= WriteSeed(dir + "mouse", std::vector<uint8_t>(mouse, mouse + sizeof mouse));
    // A message ending in 00 00 01 with FE behind it: no start code (a finding once).
    ok &= WriteSeed(dir + "message-tail",
                    {0x00, 0x00, 0x01, 0xFE, '0', '0', '1', '0', '0', '0', '8', '5', 'k',
                     0x00, 0x00, 0x01, 0xFE, '0', '0', '0', 'C', '0', '0', '8', '6'});
    return ok ? 0 : 1;
}
