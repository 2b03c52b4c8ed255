// SPDX-License-Identifier: GPL-3.0-or-later
// dvr-sim's reader of the viewer's requests: messages are cut out whole however the reads
// split them, and bytes of a message already handed on never start another.

#include <gtest/gtest.h>

#include <vector>

#include "command_reader.h"
#include "net/commands.h"

namespace quorvan {
namespace {

using Messages = std::vector<std::vector<uint8_t>>;

Messages ReadInPieces(const std::vector<uint8_t>& bytes, size_t piece) {
    dvrsim::CommandReader reader;
    Messages got;
    for (size_t at = 0; at < bytes.size(); at += piece)
        reader.Feed(bytes.data() + at, std::min(piece, bytes.size() - at),
                    [&](const uint8_t* m, size_t n) { got.emplace_back(m, m + n); });
    return got;
}

TEST(DvrSimCommandReader, MessagesComeOutWholeHoweverTheReadsCutThem) {
    uint8_t key[kKeyCommandSize], mouse[kMouseCommandSize];
    BuildKeyCommand(15, key);
    BuildMouseCommand(1, 1, 640, 448, 10, 20, mouse);
    std::vector<uint8_t> bytes = {0x42, 0x00};
    bytes.insert(bytes.end(), key, key + sizeof key);
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xFE, 'F', 'F', 'F', 'F'});  // length out of range
    bytes.insert(bytes.end(), mouse, mouse + sizeof mouse);
    const Messages expected = {std::vector<uint8_t>(key, key + sizeof key),
                               std::vector<uint8_t>(mouse, mouse + sizeof mouse)};
    for (size_t piece : {1, 2, 3, 5, 16, 100})
        EXPECT_EQ(ReadInPieces(bytes, piece), expected) << piece;
}

// A message whose last bytes are 00 00 01, read in the same piece as a following FE: the
// four bytes are no start code, since three of them were the message's.
TEST(DvrSimCommandReader, TheEndOfAMessageHandedOnStartsNoOther) {
    std::vector<uint8_t> first = {0x00, 0x00, 0x01, 0xFE, '0', '0',  '1',  '0',
                                  '0',  '0',  '8',  '5',  'k', 0x00, 0x00, 0x01};
    std::vector<uint8_t> bytes = first;
    bytes.insert(bytes.end(), {0xFE, '0', '0', '0', 'C', '0', '0', '8', '6'});
    for (size_t piece : {16, 17, 25, 100})
        EXPECT_EQ(ReadInPieces(bytes, piece), Messages{first}) << piece;
}

}  // namespace
}  // namespace quorvan
