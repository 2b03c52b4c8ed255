// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/remote_control.h"

#include <atomic>

namespace quorvan {

namespace {

struct CommandKey {
    int id;
    uint8_t code;
};

constexpr CommandKey kCommandKeys[] = {
    {kCmdDvrPause, 0x09},       {kCmdDvrRewind, 0x07}, {kCmdDvrPlay, 0x0B},
    {kCmdDvrFastForward, 0x0A}, {kCmdDvrStop, 0x08},   {kCmdDvrRecord, 0x06},
    {kCmdDvrMultiView, 0x84},   {kCmdDvrMenu, 0x0C},   {kCmdDvrUp, 0x0D},
    {kCmdDvrDown, 0x0E},        {kCmdDvrSelect, 0x0F}, {kCmdDvrSequence, 0x0F},
    {kCmdDvrFourOfNine, 0x0F},
};

struct VirtualKey {
    int vk;
    uint8_t code;
};

// Keys with a code of their own; the rest go by the letter and digit rule.
constexpr VirtualKey kNamedKeys[] = {
    {0x08, 0x07},  // Backspace
    {0x0D, 0x0F},  // Enter
    {0x1B, 0x0C},  // Esc
    {0x21, 0x06},  // Page Up
    {0x22, 0x0F},  // Page Down
    {0x23, 0x0C},  // End
    {0x24, 0x08},  // Home
    {0x25, 0x07},  // Left
    {0x26, 0x0D},  // Up
    {0x27, 0x0A},  // Right
    {0x28, 0x0E},  // Down
    {0x2D, 0x0B},  // Insert
    {0x2E, 0x05},  // Delete
    {0x70, 0x88},  // F1
    {0x71, 0x89},  // F2
    {0x72, 0x8A},  // F3
    {0x73, 0x87},  // F4
};

constexpr int kEmptySlot = -1;
std::atomic<int> g_lastKey{kEmptySlot};

}  // namespace

std::optional<uint8_t> CommandKeyCode(int commandId) {
    if (commandId >= kCmdDvrChannel1 && commandId < kCmdDvrChannel1 + 4)
        return static_cast<uint8_t>(0x01 + (commandId - kCmdDvrChannel1));
    if (commandId >= kCmdDvrChannel5 && commandId < kCmdDvrChannel5 + 5)
        return static_cast<uint8_t>(0x15 + (commandId - kCmdDvrChannel5));
    for (const CommandKey& k : kCommandKeys)
        if (k.id == commandId) return k.code;
    return std::nullopt;
}

std::optional<uint8_t> TranslateVirtualKey(int vk) {
    for (const VirtualKey& k : kNamedKeys)
        if (k.vk == vk) return k.code;
    // Lower-case letter codes fold onto the letters: keypad 1-9 give 'A'-'I', F5-F11 'T'-'Z'.
    if (vk >= 0x61 && vk <= 0x7A) vk -= 0x20;
    if ((vk >= 0x41 && vk <= 0x5A) || (vk >= 0x30 && vk <= 0x39) || vk == 0x2A || vk == 0x2B ||
        vk == 0x2F)
        return static_cast<uint8_t>(vk);
    return std::nullopt;
}

void StoreLastKey(int vk) {
    // A negative code would read back as an empty slot; such keys send nothing anyway.
    if (vk < 0) return;
    g_lastKey.store(vk, std::memory_order_relaxed);
}

std::optional<int> TakeLastKey() {
    const int vk = g_lastKey.exchange(kEmptySlot, std::memory_order_relaxed);
    if (vk == kEmptySlot) return std::nullopt;
    return vk;
}

}  // namespace quorvan
