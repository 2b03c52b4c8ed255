// SPDX-License-Identifier: GPL-3.0-or-later
#include "key_codes.h"

#include <Qt>

namespace quorvan {
namespace {

// Digits, letters and function keys are converted by offset, as both numberings run in sequence
// there; other keys are looked up in two small tables of these pairs, the keypad's signs before
// the named keys.
struct KeyPair {
    int qt;
    int vk;
};

// Return and the keypad's Enter share 0x0D, so a code does not always lead back to one Qt key.
constexpr KeyPair kNamed[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},     {Qt::Key_Shift, 0x10},  {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},       {Qt::Key_Pause, 0x13},  {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},     {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},   {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},  {Qt::Key_Down, 0x28},
    {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},
};

// The keypad's signs.
constexpr KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Slash, 0x6F},
};

}  // namespace

int VirtualKeyOf(int qtKey, int modifiers) {
    const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    // 5 gives 0x35 on the main row and 0x65 on the keypad.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (keypad ? 0x60 : 0x30) + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    // Without the keypad modifier a plus ends as 0; keypad keys not matched here, such as Enter,
    // go on to kNamed.
    if (keypad)
        for (const KeyPair& k : kKeypad)
            if (k.qt == qtKey) return k.vk;
    for (const KeyPair& k : kNamed)
        if (k.qt == qtKey) return k.vk;
    return 0;
}

}  // namespace quorvan
