// SPDX-License-Identifier: GPL-3.0-or-later
// Seeds for fuzz_answers: the DVR's login answers (pending, accepted with stream bytes
// behind, refused and denied with each reason, answers without a readable length) and the
// relay server's answer, each behind the byte that seeds the cuts.

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "net/commands.h"
#include "net/control_message.h"

namespace {

using namespace quorvan;

// Each parameter takes 4 bytes behind the header, so two of them make a buffer of
// kControlHeaderSize + 8; it is sized here because BuildControlMessage fills it in place.
std::vector<uint8_t> Message(uint16_t command, std::initializer_list<uint16_t> params) {
    std::vector<uint8_t> out(kControlHeaderSize + 4 * params.size());
    const std::vector<uint16_t> values(params);
    BuildControlMessage(command, values, out);
    return out;
}

bool WriteSeed(const std::string& path, std::vector<uint8_t> bytes) {
    // The size is taken before the insert and wraps at 256: a 10-byte answer gets 70 in front, a
    // 40-byte one 280 - 256 = 24.
    bytes.insert(bytes.begin(), uint8_t(bytes.size() * 7));
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // A file that opened is closed even after a short write, and a failing close counts too, as
    // buffered bytes may reach the disk only then.
    if (!(f && std::fclose(f) == 0 && written)) {
        std::fprintf(stderr, "seed_answers: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_answers DIR\n");
        return 2;
    }
    // The directory must exist already: fopen creates files, not folders.
    const std::string dir = argv[1] + std::string("/");
    const std::vector<uint8_t> stream = {0x00, 0x00, 0x01, 0xFC, 0x55, 0x12, 0x34};
    bool ok = WriteSeed(dir + "accepted", Joined({Message(kCmdLoginAccepted, {}), stream}));
    // &= does not short-circuit, so one failed seed still lets the rest be written and only turns
    // the exit code to 1.
    ok &= WriteSeed(dir + "pending",
                    Joined({Message(kCmdLoginPending, {}), Message(kCmdLoginPending, {}),
                            Message(kCmdLoginAccepted, {}), stream}));
    for (uint16_t reason : {0, 1, 2, 3, 9}) {
        ok &= WriteSeed(dir + "refused-" + std::to_string(reason),
                        Message(kCmdLoginRefused, {reason}));
        ok &= WriteSeed(dir + "denied-" + std::to_string(reason),
                        Message(kCmdLoginDenied, {reason, 7}));
    }
    std::vector<uint8_t> noLength = Message(kCmdLoginDenied, {2});
    // Byte 4 is the first length digit, right behind the four start bytes; WriteSeed later shifts
    // it to offset 5.
    noLength[4] = 'x';
    ok &= WriteSeed(dir + "no-length", noLength);
    ok &= WriteSeed(dir + "unknown", Joined({Message(0x0042, {1, 2}), stream}));
    ok &= WriteSeed(dir + "relay", {0x55, 0xAA, 0x55, 0xAA, 192, 168, 1, 100, 0x41, 0x22});
    return ok ? 0 : 1;
}
