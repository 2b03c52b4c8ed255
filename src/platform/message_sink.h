// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// User-facing failures. The GUI shows the text in a message box, the command-line tool
// prints "zrf: <subject>: <text> (<detail>)", and tests record what arrived.

#include <string>
#include <vector>

namespace quorvan {

struct UserMessage {
    std::string text;     // the fixed text the user sees, e.g. "Open Error"
    std::string subject;  // what it concerns, usually a path; may be empty
    std::string detail;   // the system's reason, e.g. strerror text; may be empty
};

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    virtual void Show(const UserMessage& message) = 0;
};

// Prints "<program>: <subject>: <text> (<detail>)" on stderr.
class StderrMessageSink final : public MessageSink {
  public:
    explicit StderrMessageSink(std::string program) : m_program(std::move(program)) {}
    void Show(const UserMessage& message) override;

  private:
    std::string m_program;
};

// Keeps every message; for tests.
class RecordingMessageSink final : public MessageSink {
  public:
    void Show(const UserMessage& message) override { messages.push_back(message); }
    std::vector<UserMessage> messages;
};

// Where parts without a sink of their own report; stderr ("quorvan") unless replaced.
MessageSink& DefaultMessageSink();
void SetDefaultMessageSink(MessageSink* sink);  // nullptr restores stderr

}  // namespace quorvan
