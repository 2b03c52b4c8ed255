// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text helpers for zrf's listings: times, JSON strings, block-header statistics.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "frame/frame_model.h"

namespace quorvan::zrf {

// "YYYY-MM-DD HH:MM:SS".
std::string FormatTime(const FrameTime& time);
// A JSON string literal, quotes included (bytes that are not UTF-8 as \u00XX).
using cli::JsonString;
// The time as a JSON string, or null when it is not a valid time.
std::string JsonTime(const FrameTime& time, bool valid);
// Seconds between two valid times, read as wall-clock fields.
int64_t SecondsBetween(const FrameTime& from, const FrameTime& to);

}  // namespace quorvan::zrf
