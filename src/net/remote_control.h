// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The viewer as the DVR's remote control: which key code each main-window command and each
// keyboard key sends, and the one-key slot between the key hook and the window's timer.
//
// Keys are the platform's virtual-key numbers (Backspace 0x08, Enter 0x0D, arrows 0x25-0x28,
// F1 0x70, letters 0x41-0x5A, digits 0x30-0x39, keypad 0x60-0x69); the GUI maps its toolkit's
// keys onto them.

#include <cstdint>
#include <optional>

namespace quorvan {

// Main-window command identifiers that drive the DVR.
constexpr int kCmdDvrPause = 32848;
constexpr int kCmdDvrRewind = 32849;
constexpr int kCmdDvrPlay = 32850;
constexpr int kCmdDvrFastForward = 32851;
constexpr int kCmdDvrStop = 32852;
constexpr int kCmdDvrRecord = 32853;
constexpr int kCmdDvrMultiView = 32854;  // "4 камеры" / "9 камер"
constexpr int kCmdDvrChannel1 = 32855;   // to 32858, channel 4
constexpr int kCmdDvrMenu = 32859;
constexpr int kCmdDvrUp = 32860;
constexpr int kCmdDvrDown = 32861;
constexpr int kCmdDvrSelect = 32862;
constexpr int kCmdDvrChannel5 = 32876;  // to 32880, channel 9
constexpr int kCmdDvrSequence = 32881;
constexpr int kCmdDvrFourOfNine = 32882;  // "4 камеры" of the 9-channel menu

// The key code a command sends; none for commands that are not DVR keys.
std::optional<uint8_t> CommandKeyCode(int commandId);

// The key code a key-down of virtual key vk sends; none for keys that send nothing.
std::optional<uint8_t> TranslateVirtualKey(int vk);

// The process-wide last-key slot. The key hook stores every key-down, replacing what is
// there; the window's timer takes it. Safe from any thread.
void StoreLastKey(int vk);
// The stored key, emptying the slot; none when it is empty.
std::optional<int> TakeLastKey();

}  // namespace quorvan
