// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/artifacts.h"

namespace quorvan::fixtures {

// Sits beside the samples directory, under the same parent; create_directories accepts an existing
// directory and throws on failure.
std::filesystem::path ArtifactsDir() {
    const std::filesystem::path dir =
        std::filesystem::path(QUORVAN_SAMPLES_DIR).parent_path() / "test-artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace quorvan::fixtures
