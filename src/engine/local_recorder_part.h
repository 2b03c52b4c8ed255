// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's local recorder: a CLocalRecorder behind the LocalRecorderPart seam.

#include <memory>

#include "engine/engine_parts.h"
#include "platform/message_sink.h"

namespace quorvan {

// messages: where a recording stopped by a failed write is reported; nullptr: the default.
std::unique_ptr<LocalRecorderPart> MakeLocalRecorderPart(MessageSink* messages);

}  // namespace quorvan
