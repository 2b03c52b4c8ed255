// SPDX-License-Identifier: GPL-3.0-or-later
// The QApplication every dialog test needs, for the whole test program.

#include "skin/skin_test_support.h"

namespace {
const auto* const kWidgets =
    ::testing::AddGlobalTestEnvironment(new quorvan::skintest::WidgetEnvironment);
}  // namespace
