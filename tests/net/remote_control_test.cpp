// SPDX-License-Identifier: GPL-3.0-or-later
// The DVR remote control: command key codes, keyboard translation and the last-key slot.

#include "net/remote_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quorvan {
namespace {

TEST(RemoteControl, CommandsSendTheirKeyCodes) {
    struct Case {
        int id;
        int code;
    } cases[] = {
        {32848, 0x09}, {32849, 0x07}, {32850, 0x0B}, {32851, 0x0A}, {32852, 0x08}, {32853, 0x06},
        {32854, 0x84}, {32855, 0x01}, {32856, 0x02}, {32857, 0x03}, {32858, 0x04}, {32876, 0x15},
        {32877, 0x16}, {32878, 0x17}, {32879, 0x18}, {32880, 0x19}, {32859, 0x0C}, {32860, 0x0D},
        {32861, 0x0E}, {32862, 0x0F}, {32881, 0x0F}, {32882, 0x0F},
    };
    for (const Case& c : cases) {
        const auto code = CommandKeyCode(c.id);
        ASSERT_TRUE(code.has_value()) << c.id;
        EXPECT_EQ(*code, c.code) << c.id;
    }
}

TEST(RemoteControl, OtherCommandsSendNothing) {
    // Neighbours of the table's ranges and the gap between its two channel blocks.
    for (int id : {0, -1, 32847, 32863, 32870, 32875, 32883, 40000})
        EXPECT_FALSE(CommandKeyCode(id).has_value()) << id;
}

TEST(RemoteControl, NamedKeysHaveCodesOfTheirOwn) {
    struct Case {
        int vk;
        int code;
    } cases[] = {
        {0x08, 0x07}, {0x0D, 0x0F}, {0x1B, 0x0C}, {0x21, 0x06}, {0x22, 0x0F}, {0x23, 0x0C},
        {0x24, 0x08}, {0x25, 0x07}, {0x26, 0x0D}, {0x27, 0x0A}, {0x28, 0x0E}, {0x2D, 0x0B},
        {0x2E, 0x05}, {0x70, 0x88}, {0x71, 0x89}, {0x72, 0x8A}, {0x73, 0x87},
    };
    for (const Case& c : cases) {
        const auto code = TranslateVirtualKey(c.vk);
        ASSERT_TRUE(code.has_value()) << std::hex << c.vk;
        EXPECT_EQ(*code, c.code) << std::hex << c.vk;
    }
    // Page Down is the same key as the "Выбор" command.
    EXPECT_EQ(TranslateVirtualKey(0x22), CommandKeyCode(kCmdDvrSelect));
}

TEST(RemoteControl, LettersDigitsAndFoldedCodesPassUnchanged) {
    struct Case {
        int vk;
        int code;
    } cases[] = {
        {'A', 0x41},  {'Z', 0x5A},  {'0', 0x30}, {'9', 0x39}, {0x2A, 0x2A},
        {0x2B, 0x2B}, {0x2F, 0x2F}, {0x61, 'A'}, {0x69, 'I'},  // keypad 1 and 9
        {0x74, 'T'},  {0x7A, 'Z'},                             // F5 and F11
        {0x6A, 'J'},  {0x6F, 'O'},                             // keypad * and /
    };
    for (const Case& c : cases) {
        const auto code = TranslateVirtualKey(c.vk);
        ASSERT_TRUE(code.has_value()) << std::hex << c.vk;
        EXPECT_EQ(*code, c.code) << std::hex << c.vk;
    }
}

TEST(RemoteControl, EveryOtherKeySendsNothing) {
    // Just outside each accepted range, and keys the DVR has no use for.
    for (int vk : {-1,   0x00, 0x09, 0x10, 0x20, 0x29, 0x2C, 0x2E + 0x100, 0x3A,  0x40,
                   0x5B, 0x60, 0x7B, 0x7F, 0x80, 0x90, 0xA0, 0xFF,         0x100, 0x141})
        EXPECT_FALSE(TranslateVirtualKey(vk).has_value()) << std::hex << vk;
    // F1-F4 lie in the folded range but keep their own codes instead of 'P'-'S'.
    EXPECT_EQ(TranslateVirtualKey(0x70), 0x88);
    EXPECT_EQ(TranslateVirtualKey(0x50), 0x50);
}

TEST(RemoteControl, ShiftDoesNotChangeTheLetter) {
    // Key-down messages carry the key, not the character: 'a' with or without Shift is 0x41.
    EXPECT_EQ(TranslateVirtualKey('A'), 0x41);
}

TEST(RemoteControl, SlotKeepsOnlyTheLastKeyAndEmptiesWhenTaken) {
    (void)TakeLastKey();
    EXPECT_FALSE(TakeLastKey().has_value());
    StoreLastKey('A');
    StoreLastKey(0x22);
    const auto key = TakeLastKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, 0x22);
    EXPECT_FALSE(TakeLastKey().has_value());
    StoreLastKey(0);  // a zero code is a key like any other
    EXPECT_EQ(TakeLastKey(), 0);
}

TEST(RemoteControl, SlotHandsEachStoredKeyOutAtMostOnceAcrossThreads) {
    (void)TakeLastKey();
    constexpr int kKeys = 20000;
    std::atomic<bool> done{false};
    std::vector<int> taken;
    std::thread consumer([&] {
        int last = -1;
        for (;;) {
            const bool finished = done.load();
            if (const auto key = TakeLastKey()) {
                taken.push_back(*key);
                EXPECT_GT(*key, last);  // keys are stored in rising order
                last = *key;
            } else if (finished) {
                break;
            }
        }
    });
    for (int k = 1; k <= kKeys; ++k) StoreLastKey(k);
    done = true;
    consumer.join();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back(), kKeys);  // the last key is never lost
}

}  // namespace
}  // namespace quorvan
