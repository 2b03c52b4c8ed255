// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// <build>/test-artifacts: pictures the tests write for people to look at.

#include <filesystem>

namespace quorvan::fixtures {

// Made when missing.
std::filesystem::path ArtifactsDir();

}  // namespace quorvan::fixtures
