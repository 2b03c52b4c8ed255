// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/message_sink.h"

#include <atomic>
#include <cstdio>

namespace quorvan {

// Builds the whole line first and hands it to stderr in one call, leaving out an empty subject or
// detail. DefaultMessageSink picks the sink set last, or a stderr one when that is null.
void StderrMessageSink::Show(const UserMessage& message) {
    std::string line = m_program + ": ";
    if (!message.subject.empty()) line += message.subject + ": ";
    line += message.text;
    if (!message.detail.empty()) line += " (" + message.detail + ")";
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

namespace {
std::atomic<MessageSink*> g_sink{nullptr};
}

MessageSink& DefaultMessageSink() {
    static StderrMessageSink fallback("quorvan");
    MessageSink* sink = g_sink.load();
    return sink ? *sink : fallback;
}

// Only the pointer is kept, so the sink must outlive its use as the default.
void SetDefaultMessageSink(MessageSink* sink) {
    g_sink.store(sink);
}

}  // namespace quorvan
