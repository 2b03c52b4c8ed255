// SPDX-License-Identifier: GPL-3.0-or-later
#include "activity/activity_search.h"

#include <algorithm>
#include <memory>

#include "frame/frame_time.h"
#include "media/drive_range.h"
#include "media/record_reader.h"
#include "platform/message_sink.h"

namespace quorvan {

bool SearchActivity(const ActivityRequest& request, ActivityObserver* observer,
                    ActivityResult* result, std::string* reason) {
    ActivityResult ignored;
    if (!result) result = &ignored;
    *result = {};
    const auto fail = [&](std::string text) {
        if (reason) *reason = std::move(text);
        return false;
    };

    CRecordReader reader;
    RecordingMessageSink messages;
    reader.SetMessageSink(&messages);
    reader.SetFormat(request.videoFormat);
    if (!reader.Open(request.input, request.isDrive)) {
        std::string text = "Open Error";
        if (!messages.messages.empty() && !messages.messages[0].detail.empty())
            text += " (" + messages.messages[0].detail + ")";
        return fail(text);
    }
    const uint64_t size = reader.Size();

    // A drive's time range in ring order; anything else from its start. Coded maps need no
    // earlier picture, so reading starts right at the range.
    bool ring = false, wraps = false, round = false;
    uint64_t fromByte = 0;
    const bool timeRange = request.fromSeconds >= 0 || request.toSeconds >= 0;
    if (request.isDrive) {
        std::string why;
        auto file = OpenRecordingFile(request.input, true, &why);
        if (!file) return fail("Open Error (" + why + ")");
        file->SetRandomAccess();
        const DriveRange range =
            FindDriveRange(*file, request.videoFormat, request.fromSeconds, request.toSeconds);
        if (!range.any) {
            if (!range.why.empty()) return fail(range.why);
            return true;  // nothing recorded in the range: no events
        }
        ring = true;
        wraps = range.wraps;
        fromByte = range.fromByte;
        reader.SetPosition(fromByte);
    }
    const uint64_t total = std::max<uint64_t>(ring && !wraps ? size - fromByte : size, 1);
    const auto readSoFar = [&](uint64_t position) {
        return round ? size - fromByte + position : position - fromByte;
    };

    ActivityScanner scanner(request.settings);
    scanner.Reset(request.videoFormat);
    auto unit = std::make_unique<uint8_t[]>(kMaxVideoUnit);
    uint64_t units = 0;
    for (;;) {
        const uint64_t before = reader.Position();
        const uint32_t length = reader.ReadNext(unit.get());
        if (!length) {
            if (reader.Position() <= before) {  // the end
                if (ring && wraps && !round) {
                    round = true;
                    reader.SetPosition(0);
                    continue;
                }
                break;
            }
            if (ring && round && reader.Position() >= fromByte) break;
            continue;  // a failing block, crossed
        }
        const uint64_t unitEnd = reader.Position() - 1;
        if (ring && round && unitEnd >= fromByte) break;
        if (observer && (++units & 255) == 0) {
            observer->Progress(std::min(readSoFar(reader.Position()), total), total,
                               scanner.Pictures());
            if (observer->Stop()) return fail("interrupted");
        }
        if (reader.Audio()) continue;
        FrameTime time{};
        const bool timed = reader.CurrentTime(&time) != 0;
        const int64_t second = timed ? FrameSeconds(time) : -1;
        if (timeRange) {
            if (!timed) continue;
            if (request.toSeconds >= 0 && second >= request.toSeconds) {
                if (ring) break;
                continue;
            }
            if (second < request.fromSeconds) {
                // Round the ring past the newest block, the older recording comes back.
                if (ring && request.fromSeconds >= 0) break;
                continue;
            }
        }
        scanner.TakeVideoUnit(unit.get(), length, second, reader.Position());
    }
    if (observer) observer->Progress(total, total, scanner.Pictures());
    result->pictures = scanner.Pictures();
    result->failed = scanner.Failed();
    result->events = scanner.Finish();
    return true;
}

}  // namespace quorvan
