// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of fuzz_demux into argv[1]: streams of pictures (one longer than
// the video buffer), audio units and ControlMessages, login answers and relay answers. The first
// byte of each demultiplexer seed picks how many block-size bytes follow it.

#include <cstdio>
#include <string>
#include <vector>

#include "net/commands.h"
#include "net/control_message.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Add(Bytes& b, std::initializer_list<unsigned char> v) {
    b.insert(b.end(), v);
}
void AddText(Bytes& b, const char* s) {
    b.insert(b.end(), s, s + std::char_traits<char>::length(s));
}
void AddControl(Bytes& b, const char* ascii) {
    Add(b, {0x00, 0x00, 0x01, 0xFE});
    AddText(b, ascii);
}

bool Write(const std::string& dir, const std::string& name, const Bytes& b) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

// The second picture is longPicture bytes long when that is not 0.
Bytes Stream(unsigned char nsizes, std::initializer_list<unsigned char> sizes, int pictures,
             size_t pictureSize, size_t longPicture = 0) {
    Bytes b{nsizes};
    b.insert(b.end(), sizes);
    for (int i = 0; i < pictures; ++i) {
        Add(b, {0x00, 0x00, 0x01, static_cast<unsigned char>(i % 3 ? 0xF8 : 0xF9), 0x8A, 0x00,
                static_cast<unsigned char>(i)});
        const size_t length = i == 1 && longPicture ? longPicture : pictureSize;
        for (size_t j = 0; j < length; ++j) b.push_back(static_cast<unsigned char>(j * 31 + i));
        if (i % 2) AddControl(b, "000C0005");
        Add(b, {0x00, 0x00, 0x01, 0xFA, 0x00, 0x10});
        for (int j = 0; j < 40; ++j) b.push_back(static_cast<unsigned char>(0xD5 ^ j));
        if (i == 1) AddControl(b, "00200008000100020003000400FF");
        if (i == 2) AddControl(b, "00100007002A");
    }
    AddControl(b, "000C000B");
    Add(b, {0x00, 0x00, 0x01, 0xF8});
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_demux DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    ok &= Write(dir, "stream_one_block", Stream(0, {}, 4, 100));
    ok &= Write(dir, "stream_small_blocks", Stream(3, {2, 7, 0}, 4, 60));
    ok &= Write(dir, "stream_large_blocks", Stream(2, {200, 4}, 6, 300));
    // A picture longer than the 131072-byte video buffer, whose excess is dropped.
    ok &= Write(dir, "stream_long_picture", Stream(2, {255, 4}, 4, 300, 140000));

    Bytes odd{1, 5};
    AddControl(odd, "0500");  // longer than the buffer
    for (int i = 0; i < 40; ++i) AddText(odd, "0123456789ABCDEF");
    AddControl(odd, "0008");  // shorter than its header
    Add(odd, {0x00, 0x00, 0x01, 0xFA, 0x11, 0x00, 0x00, 0x01, 0xF0, 0x00, 0x00, 0x01, 0xF9});
    ok &= Write(dir, "stream_odd_messages", odd);

    // Answers as they arrive at the start of a receive (the stream's size byte is 0 here).
    Bytes accepted;
    AddControl(accepted, "000C0003");
    ok &= Write(dir, "login_accepted", accepted);
    Bytes refused;
    AddControl(refused, "001000040002");
    ok &= Write(dir, "login_refused", refused);
    ok &= Write(dir, "relay_answer", {0x55, 0xAA, 0x55, 0xAA, 0xC0, 0x00, 0x02, 0x0A, 0x41, 0x22});
    unsigned char login[quorvan::kLoginRequestSize];
    quorvan::BuildLoginRequest("password", login);
    ok &= Write(dir, "login_request", Bytes(login, login + sizeof login));
    return ok ? 0 : 1;
}
