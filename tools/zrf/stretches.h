// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// zrf info's recorded stretches and gaps: the sampled timeline of a recording, as text lines
// and as JSON fields.

#include <string>

#include "cli.h"
#include "media/timeline.h"

namespace quorvan::zrf {

// Samples the recording on a handle of its own, read without read-ahead; empty when it
// cannot be opened again.
Timeline SampleStretches(const std::string& path, const ReaderOptions& options);
void PrintStretchesText(const Timeline& timeline);
// `,"timeline_samples":N,"recorded":[...],"gaps":[...]`, to end a JSON object with.
std::string StretchesJson(const Timeline& timeline);

}  // namespace quorvan::zrf
