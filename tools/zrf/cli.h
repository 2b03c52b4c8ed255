#pragma once
// Shared parts of the zrf subcommands: argument walking, the common reader options and
// error reporting in the form "zrf: <path>: <reason>".

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quorvan::zrf {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Arguments after the subcommand name.
class Args {
public:
    Args(int argc, char** argv, int first);
    bool Done() const { return m_next >= m_args.size(); }
    std::string_view Peek() const { return m_args[m_next]; }
    std::string_view Take() { return m_args[m_next++]; }
    // Takes the value of an option; false (after printing a usage error) when missing.
    bool TakeValue(std::string_view option, std::string* value);

private:
    std::vector<std::string_view> m_args;
    size_t m_next = 0;
};

// --format N or --format ZK_ZKC; --drive. Returns true if the argument was one of them.
struct ReaderOptions {
    int videoFormat = 6;
    bool drive = false;
    // Consumes `arg` (and its value) when it is a reader option. Sets *error on a bad value.
    bool Parse(std::string_view arg, Args& args, bool* error);
};

bool ParseUint64(std::string_view text, uint64_t* value);
bool ParseInt(std::string_view text, int* value);
int VideoFormatFromArgument(std::string_view text);  // -1 when neither a code nor a name

// "zrf: <subject>: <text>" on stderr; returns kExitFailure.
int Fail(std::string_view subject, std::string_view text);
// "zrf: <text>" plus a hint to --help on stderr; returns kExitUsage.
int UsageError(std::string_view text);

// Subcommands. Each returns an exit code.
int RunInfo(Args& args);
int RunUnits(Args& args);
int RunClip(Args& args);

}  // namespace quorvan::zrf
