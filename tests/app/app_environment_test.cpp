// SPDX-License-Identifier: GPL-3.0-or-later
// Registers the application object for every test of this program.

#include "app_test_support.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new quorvan::apptest::AppEnvironment);

}  // namespace
