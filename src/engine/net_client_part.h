// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's network session: a CNetClient behind the NetClientPart seam.

#include <memory>

#include "engine/engine_parts.h"
#include "net/mouse_source.h"

namespace quorvan {

// mouse: the video window's mouse record for the remote mouse; may be null.
std::unique_ptr<NetClientPart> MakeNetClientPart(MouseSource* mouse);

}  // namespace quorvan
