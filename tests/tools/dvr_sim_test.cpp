// SPDX-License-Identifier: GPL-3.0-or-later
// dvr-sim as the viewer meets it: command line, login answers, the event log, the fault
// modes and the relay server, over raw loopback sockets.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/commands.h"
#include "net/control_message.h"
#include "support/recording_fixtures.h"
#include "support/run_command.h"
#include "tools/dvr_sim_harness.h"

namespace quorvan {
namespace {

using namespace dvrsimtest;
using fixtures::RunProgram;
using fixtures::TempFile;

// Runs dvr-sim as a separate program and judges it by what it shows outside: exit codes and output
// text, bytes arriving on loopback sockets, and the lines of its event log. A test that needs a
// server starts a Sim, stops at once if port() is zero, and then connects Client objects that keep
// the received bytes together with their arrival times. Login answers are compared over their
// first kAnswerSize bytes where video may already follow them. Timed checks accept a little less
// than the nominal delay, because their clock starts in the test and not in the simulator.
constexpr size_t kAnswerSize = 16;

// --- command line ---------------------------------------------------------------------

TEST(DvrSimCli, HelpAndVersion) {
    auto help = RunProgram("dvr-sim", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // A plain substring search, so this proves that each option is mentioned in the help and says
    // nothing about how it is described.
    for (const char* option :
         {"--listen", "--recording", "--channel", "--quad", "--password-file", "--max-clients",
          "--refuse", "--deny", "--pending-forever", "--log-video", "--close-after",
          "--silent-after", "--drop-after", "--oversize-control", "--seed", "--exit-after"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // The garbage mode says why it cannot confuse the viewer.
    EXPECT_NE(help.out.find("never form\n                        00 00 01"), std::string::npos)
        << help.out;

    // The relay is a subcommand with a help text of its own; its fault options are looked for
    // there and not in the main help.
    auto relayHelp = RunProgram("dvr-sim", {"relay", "--help"});
    EXPECT_EQ(relayHelp.exitCode, 0);
    EXPECT_NE(relayHelp.out.find("--bad-marker"), std::string::npos);
    EXPECT_NE(relayHelp.out.find("--silent"), std::string::npos);

    auto version = RunProgram("dvr-sim", {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 can match only at the very start, which makes it a "starts with" test:
    // 0 on a match, npos otherwise.
    EXPECT_EQ(version.out.rfind("dvr-sim ", 0), 0u) << version.out;
}

// Exit code 2 stands for a command line that cannot be accepted, as opposed to code 1 for a
// well-formed one that fails when carried out. The message goes to stderr with the program's name
// in front, and stdout stays empty.
TEST(DvrSimCli, BadUsageExitsWithTwo) {
    const std::string demo = DemoPath();
    // The first row has no arguments at all. Among the others, port 70000 is above 65535, the
    // largest TCP port; the range 5-2 runs backwards; --refuse at the end lacks its value; and
    // --refuse with --deny are two options that are each accepted alone but not together.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--listen", "127.0.0.1:0"},
        {"--recording", demo, "--channel", "16"},
        {"--recording", demo, "--listen", "localhost"},
        {"--recording", demo, "--listen", "127.0.0.1:70000"},
        {"--recording", demo, "--format", "7"},
        {"--recording", demo, "--max-clients", "0"},
        {"--recording", demo, "--drop-after", "5-2"},
        {"--recording", demo, "--silent-after", "-1"},
        {"--recording", demo, "--refuse"},
        {"--recording", demo, "--refuse", "1", "--deny", "2"},
        {"--recording", demo, "--password", "secret"},
        {"--recording", demo, "--log-video"},
        {"--recording", demo, "--log-limit", "100"},
        {"relay", "--log-limit", "lots"},
        {"--recording", demo, "--bogus"},
        {"relay", "--name", "DVR000"},
        {"relay", "--name", "=127.0.0.1:1"},
        {"relay", "--bogus"},
    };
    for (const auto& args : cases) {
        // The joined arguments label a failure, since every row goes through the same three
        // checks. The row without arguments has an empty label.
        std::string joined;
        for (auto& a : args) joined += a + " ";
        auto r = RunProgram("dvr-sim", args);
        EXPECT_EQ(r.exitCode, 2) << joined;
        EXPECT_EQ(r.err.rfind("dvr-sim: ", 0), 0u) << joined << r.err;
        EXPECT_TRUE(r.out.empty()) << joined;
    }
    // A password given on the command line is refused without being echoed.
    auto r = RunProgram("dvr-sim", {"--recording", demo, "--password", "hunter2"});
    EXPECT_EQ(r.err.find("hunter2"), std::string::npos);
}

// These command lines are well formed, so the failure comes from the files they name and the code
// is 1. Channel 5 belongs here because it is a valid number the recording lacks, while channel 16
// above is a usage error.
TEST(DvrSimCli, RecordingProblemsFailWithOne) {
    auto missing = RunProgram("dvr-sim", {"--recording", TempPath("missing.zrf")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.rfind("dvr-sim: ", 0), 0u) << missing.err;
    // The demo has cameras 1-4 only.
    auto noChannel = RunProgram("dvr-sim", {"--recording", DemoPath(), "--channel", "5"});
    EXPECT_EQ(noChannel.exitCode, 1);
    EXPECT_NE(noChannel.err.find("channel 5"), std::string::npos) << noChannel.err;
    auto noFile = RunProgram(
        "dvr-sim", {"--recording", DemoPath(), "--password-file", TempPath("missing.txt")});
    EXPECT_EQ(noFile.exitCode, 1);
}

TEST(DvrSimCli, ListensOnAFreePortAndEndsCleanly) {
    Sim sim({"--recording", DemoPath()});
    // Nothing can connect to port 0, so ASSERT stops the test here and prints what the program
    // wrote instead.
    ASSERT_NE(sim.port(), 0) << sim.firstLine() << sim.Stderr();
    Client c(sim.port());
    ASSERT_TRUE(c.connected());
    // A port in use is a failed run, not a usage error.
    auto taken = RunProgram("dvr-sim", {"--recording", DemoPath(), "--listen",
                                        "127.0.0.1:" + std::to_string(sim.port())});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_EQ(taken.err.rfind("dvr-sim: cannot listen", 0), 0u) << taken.err;
    // Client c is still connected at this point, so a clean exit must not depend on the viewers
    // leaving first.
    EXPECT_EQ(sim.Terminate(), 0);

    Sim timed({"--recording", DemoPath(), "--exit-after", "0.3"});
    ASSERT_NE(timed.port(), 0);
    const int64_t start = NowUs();
    EXPECT_EQ(timed.WaitExit(3000), 0);
    // The clock starts only once the port is known, when part of the 0.3 s has already passed. If
    // startup took 40 ms of it, 260 ms would be left, so the bound is 200 ms and not 300.
    EXPECT_GE(NowUs() - start, 200000);
}

// --- login ----------------------------------------------------------------------------

struct LoginCase {
    const char* name;
    // Added after --recording and the demo path.
    std::vector<std::string> args;
    // Environment variables for the simulator, by name and value.
    std::vector<std::pair<std::string, std::string>> env;
    std::string password;  // the viewer's
    // Command field of the expected answer, as hex digits: 0003 accepts, 0002 refuses and 0004
    // denies.
    const char* command;
    // Reason field, in hex as well: --deny 65535 has to come back as FFFF.
    const char* reason;
};

TEST(DvrSimLogin, AnswersEachCaseWithItsMessage) {
    // With no password configured, an empty one is accepted. A wrong and a missing password get
    // the same answer, 0004 with reason 0002, so the viewer cannot tell them apart. --refuse and
    // --deny carry their number through as the reason.
    const std::vector<LoginCase> cases = {
        {"empty password", {}, {}, "", "0003", "0000"},
        {"password from env", {}, {{"QUORVAN_PASSWORD", "s3cret"}}, "s3cret", "0003", "0000"},
        {"wrong password", {}, {{"QUORVAN_PASSWORD", "s3cret"}}, "guess", "0004", "0002"},
        {"missing password", {}, {{"QUORVAN_PASSWORD", "s3cret"}}, "", "0004", "0002"},
        {"refuse", {"--refuse", "3"}, {}, "", "0002", "0003"},
        {"refuse too many", {"--refuse", "1"}, {}, "", "0002", "0001"},
        {"deny", {"--deny", "7"}, {}, "", "0004", "0007"},
        {"deny with reason FFFF", {"--deny", "65535"}, {}, "", "0004", "FFFF"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--recording", DemoPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Options and environment are fixed when the program starts, so each case needs a
        // simulator of its own.
        Sim sim(args, c.env);
        ASSERT_NE(sim.port(), 0) << c.name << sim.Stderr();
        Client client(sim.port());
        ASSERT_TRUE(client.SendLogin(c.password)) << c.name;
        client.ReceiveAtLeast(kAnswerSize, 3000);
        // Only the first 16 bytes are compared, because after an accepted login the stream may
        // already have added more.
        EXPECT_EQ(Head(client.data(), kAnswerSize), Answer(c.command, c.reason)) << c.name;
        // The conversion to std::string makes this compare the text; two const char* would be
        // compared by address.
        if (std::string(c.command) != "0003") {
            // A refused viewer gets nothing more: the DVR closes the connection.
            client.Receive(3000);
            EXPECT_TRUE(client.ended()) << c.name;
            EXPECT_EQ(client.data().size(), kAnswerSize) << c.name;
        }
    }
}

TEST(DvrSimLogin, DigestIsComparedInEitherCase) {
    Sim sim({"--recording", DemoPath()}, {{"QUORVAN_PASSWORD", "Pass"}});
    ASSERT_NE(sim.port(), 0);
    uint8_t request[kLoginRequestSize];
    BuildLoginRequest("Pass", request);
    // Lowers the hex letters in the digest, for example 'B' (0x42) to 'b' (0x62), and leaves the
    // 12 bytes in front of it as they were built.
    for (size_t i = 12; i < kLoginRequestSize; ++i)
        if (request[i] >= 'A' && request[i] <= 'F') request[i] = uint8_t(request[i] - 'A' + 'a');
    Client client(sim.port());
    // In two pieces, as a slow network may deliver it.
    ASSERT_TRUE(client.Send(request, 20));
    // Without the pause both pieces could arrive in a single read and the split would go untested.
    // The cut at byte 20 falls inside the digest, 8 bytes after its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(client.Send(request + 20, kLoginRequestSize - 20));
    client.ReceiveAtLeast(kAnswerSize, 3000);
    EXPECT_EQ(Head(client.data(), kAnswerSize), Answer("0003", "0000"));
}

TEST(DvrSimLogin, PasswordFileTakesItsFirstLine) {
    struct FileCase {
        std::string contents;
        std::string password;
        const char* command;
    };
    // The line ending is not part of the password, whether LF or CR LF, and may be missing
    // altogether. A viewer that sends the newline along is therefore denied. An empty file means
    // an empty password, even though the environment holds another one.
    const std::vector<FileCase> cases = {
        // The longest first line taken.
        {std::string(4096, 'p') + "\nrest", std::string(4096, 'p'), "0003"},
        {"open sesame\nsecond line\n", "open sesame", "0003"},
        {"crlf\r\n", "crlf", "0003"},
        {"no newline", "no newline", "0003"},
        {"open sesame\n", "open sesame\n", "0004"},
        {"", "", "0003"},
        // The file wins over the environment.
        {"from file\n", "from env", "0004"},
    };
    for (const auto& c : cases) {
        const std::string& text = c.contents;
        // Declared before the Sim, so it is destroyed after it and the file is there for as long
        // as the simulator runs.
        TempFile file("password.txt", std::vector<uint8_t>(text.begin(), text.end()));
        Sim sim({"--recording", DemoPath(), "--password-file", file.path()},
                {{"QUORVAN_PASSWORD", "from env"}});
        ASSERT_NE(sim.port(), 0) << sim.Stderr();
        Client client(sim.port());
        client.SendLogin(c.password);
        client.ReceiveAtLeast(kAnswerSize, 3000);
        // A row names only the command; the reason follows from it, 0000 for an accepted login and
        // 0002 for a wrong password.
        EXPECT_EQ(Head(client.data(), kAnswerSize),
                  Answer(c.command, std::string(c.command) == "0003" ? "0000" : "0002"))
            << c.contents.substr(0, 40);
        // The password never reaches the program's output.
        EXPECT_EQ(sim.Stderr().find("sesame"), std::string::npos);
    }
}

// The key command is well formed, but it comes where a login request is due. The connection has to
// end without a single byte sent, not even a refusal.
TEST(DvrSimLogin, NotALoginRequestIsClosedWithoutAnswer) {
    Sim sim({"--recording", DemoPath()});
    ASSERT_NE(sim.port(), 0);
    Client client(sim.port());
    uint8_t key[kKeyCommandSize];
    BuildKeyCommand(0x84, key);
    client.Send(key, sizeof key);
    client.Receive(3000);
    EXPECT_TRUE(client.ended());
    EXPECT_TRUE(client.data().empty());
}

TEST(DvrSimLogin, PendingAnswersLater) {
    Sim sim({"--recording", DemoPath(), "--pending"});
    ASSERT_NE(sim.port(), 0);
    Client client(sim.port());
    client.SendLogin("");
    // Taken after the request has gone out, so the measured gap can be slightly shorter than the
    // simulator's own delay. The bound below is 250 ms for that reason.
    const int64_t sent = NowUs();
    ASSERT_TRUE(client.ReceiveAtLeast(kAnswerSize, 3000));
    EXPECT_EQ(Head(client.data(), kAnswerSize), Answer("0001", "0000"));
    // The second answer comes on its own, about 300 ms later.
    EXPECT_EQ(client.data().size(), kAnswerSize);
    ASSERT_TRUE(client.ReceiveAtLeast(2 * kAnswerSize, 3000));
    // Offset 16 is the first byte after the first answer, so this is the moment the second answer
    // began to arrive.
    const int64_t second = client.ArrivalOf(kAnswerSize);
    EXPECT_GE(second - sent, 250000);
    // Bytes 16 to 31 only: this answer accepts the login, and video may follow it.
    EXPECT_EQ(std::vector<uint8_t>(client.data().begin() + kAnswerSize,
                                   client.data().begin() + 2 * kAnswerSize),
              Answer("0003", "0000"));
}

// --deny is given too, to show that the pending mode wins: the denial must not arrive. The wait of
// 1500 ms is well beyond the 300 ms after which --pending would have answered.
TEST(DvrSimLogin, PendingForeverKeepsTheConnectionQuiet) {
    Sim sim({"--recording", DemoPath(), "--pending-forever", "--deny", "2"});
    ASSERT_NE(sim.port(), 0);
    Client client(sim.port());
    client.SendLogin("");
    EXPECT_TRUE(client.Receive(1500));
    EXPECT_FALSE(client.ended());
    // All the data is compared here, not just its head, so anything sent after the pending answer
    // fails the test.
    EXPECT_EQ(client.data(), Answer("0001", "0000"));
}

TEST(DvrSimLogin, MaxClientsRefusesTheExtraViewer) {
    Sim sim({"--recording", DemoPath(), "--max-clients", "1"});
    ASSERT_NE(sim.port(), 0);
    // Held by pointer so that the connection can be closed in the middle of the test and not only
    // at the end of its scope.
    auto first = std::make_unique<Client>(sim.port());
    first->SendLogin("");
    first->ReceiveAtLeast(kAnswerSize, 3000);
    EXPECT_EQ(Head(first->data(), kAnswerSize), Answer("0003", "0000"));

    Client second(sim.port());
    second.SendLogin("");
    second.ReceiveAtLeast(kAnswerSize, 3000);
    // The answer is the same one that --refuse 1 gives.
    EXPECT_EQ(Head(second.data(), kAnswerSize), Answer("0002", "0001"));

    // Once the first one leaves there is room again.
    first.reset();
    bool accepted = false;
    // The simulator notices the departure in its own time, so an early try may still be refused.
    // Each try opens a new connection because a refused one is closed; the pauses add up to at
    // most a second.
    for (int attempt = 0; attempt < 20 && !accepted; ++attempt) {
        Client next(sim.port());
        next.SendLogin("");
        next.ReceiveAtLeast(kAnswerSize, 3000);
        accepted = Head(next.data(), kAnswerSize) == Answer("0003", "0000");
        if (!accepted) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(accepted);
}

// --- the event log --------------------------------------------------------------------

TEST(DvrSimLog, RefusedLoginIsLoggedWithItsReason) {
    const std::string log = TempPath("events.jsonl");
    // Reason 0 is a real value here and has to appear in the log as a number, not be left out as
    // if no reason were set.
    Sim sim({"--recording", DemoPath(), "--log", log, "--refuse", "0", "--max-clients", "2"});
    ASSERT_NE(sim.port(), 0);
    {
        // A refused viewer: logged with its reason.
        Client refused(sim.port());
        refused.SendLogin("");
        refused.Receive(2000);
    }
    // The closed event is the last one of a connection, so a log that holds it also holds the
    // login line before it.
    auto lines = LogLines(log, "\"closed\"");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(Has(lines[0], "\"type\":\"login\"") && Has(lines[0], "\"result\":\"refused\"") &&
                Has(lines[0], "\"reason\":0") && Has(lines[0], "\"client\":1"))
        << lines[0];
    std::remove(log.c_str());
}

// Sends one command of each kind and expects one log line for each, in the order sent, however the
// bytes were divided among the sends.
TEST(DvrSimLog, SessionCommandsReachTheLog) {
    const std::string log = TempPath("session.jsonl");
    Sim sim({"--recording", DemoPath(), "--log", log});
    ASSERT_NE(sim.port(), 0);
    {
        Client client(sim.port());
        client.SendLogin("");
        client.ReceiveAtLeast(kAnswerSize, 3000);
        uint8_t key[kKeyCommandSize], mouse[kMouseCommandSize], bye[kDisconnectNoticeSize];
        BuildKeyCommand(0x84, key);
        BuildMouseCommand(1, kMouseModeShown, 704, 480, 100, 50, mouse);
        BuildDisconnectNotice(bye);
        uint8_t other[12];
        // A control message without payload takes exactly these 12 bytes.
        BuildControlMessage(0x0042, {}, other);
        client.Send(key, sizeof key);
        // A mouse command split in the middle, then two messages in one piece.
        client.Send(mouse, 10);
        // Keeps the two halves apart in time and takes in the video that arrives meanwhile.
        client.Receive(50);
        client.Send(mouse + 10, sizeof mouse - 10);
        std::vector<uint8_t> both(other, other + sizeof other);
        both.insert(both.end(), bye, bye + sizeof bye);
        client.Send(both.data(), both.size());
        // Leaves time for the commands to be read before the client closes at the end of this
        // block. Closing a socket with unread data can reset the connection, and the peer may then
        // lose bytes it has not read yet.
        client.Receive(200);
    }
    const auto lines = LogLines(log, "\"closed\"");
    std::vector<std::string> types;
    int64_t lastMs = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(JsonInt(line, "client"), 1) << line;
        const int64_t t = JsonInt(line, "t_ms");
        // Equal times are allowed, since several events can fall within one millisecond.
        EXPECT_GE(t, lastMs) << line;
        lastMs = t;
        const size_t at = line.find("\"type\":\"");
        ASSERT_NE(at, std::string::npos) << line;
        // The marker searched for is 8 characters long, so the value starts at at + 8 and runs to
        // the next quote; for a key line that leaves the three letters of key.
        types.push_back(line.substr(at + 8, line.find('"', at + 8) - at - 8));
        if (types.back() == "key") {
            EXPECT_EQ(JsonInt(line, "code"), 132) << line;
        }
        if (types.back() == "mouse") {
            // 257 is 0x101: the 1 passed to BuildMouseCommand in the low byte, with 0x100 set next
            // to it.
            EXPECT_EQ(JsonInt(line, "event"), 257) << line;
            EXPECT_EQ(JsonInt(line, "width"), 704) << line;
            EXPECT_EQ(JsonInt(line, "height"), 480) << line;
            EXPECT_EQ(JsonInt(line, "x"), 100) << line;
            EXPECT_EQ(JsonInt(line, "y"), 50) << line;
        }
        if (types.back() == "control") {
            EXPECT_EQ(JsonInt(line, "command"), 0x42) << line;
        }
        if (types.back() == "login") {
            EXPECT_TRUE(Has(line, "\"result\":\"accepted\"")) << line;
        }
    }
    const std::vector<std::string> expected = {"login",   "key",        "mouse",
                                               "control", "disconnect", "closed"};
    // The whole list is compared, so an extra, missing or doubled line fails too. The video
    // streamed meanwhile must leave no line of its own.
    EXPECT_EQ(types, expected);
    std::remove(log.c_str());
}

TEST(DvrSimLog, AFloodOfCommandsStaysWithinTheLogLimit) {
    const std::string log = TempPath("flood.jsonl");
    // Holds for the log and for its older part separately, so the two together may reach 32768
    // bytes.
    constexpr size_t kLimit = 16384;
    Sim sim({"--recording", DemoPath(), "--log", log, "--log-limit", std::to_string(kLimit)});
    ASSERT_NE(sim.port(), 0);
    {
        Client client(sim.port());
        client.SendLogin("");
        ASSERT_TRUE(client.ReceiveAtLeast(kAnswerSize, 3000));
        // Some 250 KB of lines in one burst.
        std::vector<uint8_t> flood;
        for (int i = 0; i < 5000; ++i) {
            uint8_t key[kKeyCommandSize];
            // The codes run from 0x80 to 0x9F and then start again. At about 50 bytes a line the
            // burst comes to some 15 times the limit, so the log has to turn over repeatedly.
            BuildKeyCommand(0x80 + i % 32, key);
            flood.insert(flood.end(), key, key + sizeof key);
        }
        uint8_t bye[kDisconnectNoticeSize];
        BuildDisconnectNotice(bye);
        flood.insert(flood.end(), bye, bye + sizeof bye);
        ASSERT_TRUE(client.Send(flood.data(), flood.size()));
        // Called only for its wait: the client must stay connected until the disconnect line, the
        // last thing sent, has reached the log.
        LogLines(log, "\"disconnect\"", 10000);
    }
    const std::string older = log + ".1";
    const std::string current = ReadText(log), previous = ReadText(older);
    EXPECT_LE(current.size(), kLimit);
    EXPECT_LE(previous.size(), kLimit);
    // The older file must be more than half full, which rules out a log that moves its lines away
    // long before the limit is reached.
    EXPECT_GT(previous.size(), kLimit / 2) << "the older lines moved to FILE.1";
    EXPECT_TRUE(Has(current, "\"type\":\"disconnect\"")) << "the newest lines are kept";
    // Checks both ends of each line, so a line cut in two when the files change over is caught. An
    // empty line fails the first condition, and back() is then not called on it.
    for (const std::string* text : {&current, &previous})
        for (const auto& line : fixtures::Lines(*text))
            EXPECT_TRUE(line.rfind("{\"t_ms\":", 0) == 0 && line.back() == '}') << line;
    std::remove(log.c_str());
    std::remove(older.c_str());
}

// --- limits ---------------------------------------------------------------------------

// Waits up to ms for `count` lines holding `fragment` in the log.
size_t WaitForLines(const std::string& log, const std::string& fragment, size_t count, int ms) {
    size_t found = 0;
    // Time is counted in sleeps of 20 ms, not by a clock, so the real wait is somewhat longer.
    // With ms at 0 the log is still read once.
    for (int waited = 0; waited <= ms; waited += 20) {
        // The whole file is read again in each round, so the count has to start over or earlier
        // lines would be counted twice.
        found = 0;
        for (const auto& line : fixtures::Lines(ReadText(log))) found += Has(line, fragment);
        if (found >= count) break;
        usleep(20000);
    }
    // May be more than count, and is less when the time ran out; the caller compares it and so
    // reports either.
    return found;
}

// Logs in on a new connection, trying for a while: places free up as threads end.
bool LogsInAgain(uint16_t port) {
    // Fifty tries with pauses of 50 ms give about 2.5 s, plus the time spent on the answers.
    for (int attempt = 0; attempt < 50; ++attempt) {
        Client next(port);
        next.SendLogin("");
        next.ReceiveAtLeast(kAnswerSize, 3000);
        if (Head(next.data(), kAnswerSize) == Answer("0003", "0000")) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(DvrSimLimits, ConnectionsWaitingForTheirLoginAreCapped) {
    const std::string log = TempPath("waiting.jsonl");
    Sim sim({"--recording", DemoPath(), "--log", log});
    ASSERT_NE(sim.port(), 0);
    // No option sets this cap, so kWaiting has to equal the simulator's own limit; a change there
    // needs one here.
    constexpr int kWaiting = 64, kExtra = 6;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kWaiting + kExtra; ++i) {
        clients.push_back(std::make_unique<Client>(sim.port()));
        ASSERT_TRUE(clients.back()->connected()) << i;
    }
    // The wait ends at six lines or more, but the comparison is exact: a seventh refusal would
    // fail.
    EXPECT_EQ(WaitForLines(log, "too many connections waiting for their login", kExtra, 5000),
              size_t(kExtra));
    // The ones over the limit were closed at once; the others still wait for their login.
    std::vector<int> ended;
    // Receive returns false once the other side has closed. The first 64 are expected to stay
    // open, so they get 1 ms each; at 3 s each they alone would take over three minutes.
    for (int i = 0; i < kWaiting + kExtra; ++i)
        if (!clients[i]->Receive(i < kWaiting ? 1 : 3000)) ended.push_back(i);
    std::vector<int> extra;
    for (int i = kWaiting; i < kWaiting + kExtra; ++i) extra.push_back(i);
    // The expected list is 64 to 69, which shows that newcomers are turned away and no older
    // connection is dropped to make room.
    EXPECT_EQ(ended, extra);

    clients[0]->SendLogin("");
    clients[0]->ReceiveAtLeast(kAnswerSize, 3000);
    EXPECT_EQ(Head(clients[0]->data(), kAnswerSize), Answer("0003", "0000"));
    // A logged-in viewer and a closed connection leave room for a new one.
    clients[1].reset();
    EXPECT_TRUE(LogsInAgain(sim.port()));
    std::remove(log.c_str());
}

TEST(DvrSimLimits, AConnectionWhoseThreadCannotStartIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The skip leaves the test at once. The macros above cover one way of detecting sanitizers;
    // __has_feature is used in a nested #if because a compiler without it could not parse the
    // call.
    GTEST_SKIP() << "sanitizers reserve more address space than the cap leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "sanitizers reserve more address space than the cap leaves";
#endif
#endif
    const std::string log = TempPath("threads.jsonl");
    // A cap on the address space that leaves room for a few 8 MiB thread stacks only, as a
    // container or a service's memory limit would.
    Sim sim({"--recording", DemoPath(), "--log", log}, {}, false,
            {"/bin/sh", "-c", "ulimit -s 8192 && ulimit -v 60000 && exec \"$0\" \"$@\""});
    ASSERT_NE(sim.port(), 0) << sim.Stderr();
    std::vector<std::unique_ptr<Client>> clients;
    // ulimit -v counts KiB, so 60000 is about 58 MiB, too little for eight stacks of 8 MiB. Forty
    // connections must therefore run out of room, yet stay below the 64 allowed to wait for a
    // login.
    for (int i = 0; i < 40; ++i) clients.push_back(std::make_unique<Client>(sim.port()));
    EXPECT_GE(WaitForLines(log, "\"type\":\"refused\"", 1, 5000), 1u) << sim.Stderr();
    // The message for the cap on waiting logins contains this word; its absence shows that the
    // refusal had a different cause.
    for (const auto& line : fixtures::Lines(ReadText(log)))
        if (Has(line, "\"refused\"")) EXPECT_FALSE(Has(line, "waiting")) << line;
    clients.clear();
    // It goes on serving once the idle connections have gone.
    EXPECT_TRUE(LogsInAgain(sim.port()));
    EXPECT_EQ(sim.Terminate(), 0) << sim.Stderr();
    std::remove(log.c_str());
}

// --- fault modes ----------------------------------------------------------------------

TEST(DvrSimFaults, CloseAfterSendsSessionEndAndKeepsStreaming) {
    Sim sim({"--recording", DemoPath(), "--close-after", "0.4", "--status-interval", "0"});
    ASSERT_NE(sim.port(), 0);
    Client client(sim.port());
    client.SendLogin("");
    const int64_t login = NowUs();
    client.ReceiveAtLeast(kAnswerSize, 3000);
    // Spelled out byte by byte, so the check does not depend on the helpers that build messages.
    const std::vector<uint8_t> end = {0x00, 0x00, 0x01, 0xFE, '0', '0',
                                      '0',  'C',  '0',  '0',  '0', 'B'};
    size_t endAt = std::string::npos;
    // Searches from the beginning on each call, so a message split between two reads is still
    // found. The offset includes the login answer, as ArrivalOf expects.
    client.ReceiveUntil(3000, [&](const std::vector<uint8_t>& d) {
        auto it = std::search(d.begin(), d.end(), end.begin(), end.end());
        if (it != d.end()) endAt = size_t(it - d.begin());
        return it != d.end();
    });
    ASSERT_NE(endAt, std::string::npos);
    EXPECT_GE(client.ArrivalOf(endAt + end.size() - 1) - login, 350000);
    // Pictures go on after it; the viewer is the one to close.
    client.Receive(700);
    EXPECT_FALSE(client.ended());
    // Cutting starts at the session end message, so a picture found among these units must have
    // come after it.
    const auto units = CutStream(client.data().data() + endAt, client.data().size() - endAt);
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units[0].bytes, end);
    EXPECT_TRUE(std::any_of(units.begin(), units.end(), IsPicture));
}

TEST(DvrSimFaults, DropAfterEndsTheConnection) {
    Sim sim({"--recording", DemoPath(), "--drop-after", "0.5"});
    ASSERT_NE(sim.port(), 0);
    Client client(sim.port());
    client.SendLogin("");
    const int64_t login = NowUs();
    client.Receive(3000);
    EXPECT_TRUE(client.ended());
    const int64_t ended = NowUs() - login;
    // The lower bound is a little under 0.5 s because the clock starts after the login was sent.
    // The upper one stays below the 3 s wait, so a connection that merely outlasted the wait does
    // not pass.
    EXPECT_GE(ended, 450000);
    EXPECT_LT(ended, 2000000);
    EXPECT_GT(client.data().size(), kAnswerSize);  // it streamed before
}

TEST(DvrSimFaults, DropAfterRangeIsPickedPerSession) {
    Sim sim({"--recording", DemoPath(), "--drop-after", "0.2-0.6", "--seed", "7"});
    ASSERT_NE(sim.port(), 0);
    std::vector<int64_t> lifetimes;
    // One simulator serves the three sessions in turn; each is measured from its own login.
    for (int i = 0; i < 3; ++i) {
        Client client(sim.port());
        client.SendLogin("");
        const int64_t login = NowUs();
        client.Receive(3000);
        EXPECT_TRUE(client.ended());
        lifetimes.push_back(NowUs() - login);
    }
    for (int64_t t : lifetimes) {
        // The range of 0.2 to 0.6 s is widened to 0.15 and 1.5 s, to allow for the late start of
        // the clock and for a slow machine.
        EXPECT_GE(t, 150000);
        EXPECT_LT(t, 1500000);
    }
}

TEST(DvrSimFaults, SilentAfterGoesQuietButListens) {
    const std::string log = TempPath("silent.jsonl");
    Sim sim({"--recording", DemoPath(), "--silent-after", "0.5", "--log", log});
    ASSERT_NE(sim.port(), 0);
    Client client(sim.port());
    client.SendLogin("");
    // Runs 0.3 s past the moment of silence, so bytes still on their way are counted now and not
    // mistaken for new ones below.
    client.Receive(800);
    const size_t before = client.data().size();
    EXPECT_GT(before, kAnswerSize);
    // Nothing more for a second, but the connection stays open ...
    EXPECT_TRUE(client.Receive(1000));
    EXPECT_EQ(client.data().size(), before);
    // ... and commands are still read.
    uint8_t key[kKeyCommandSize];
    BuildKeyCommand(0x15, key);
    client.Send(key, sizeof key);
    const auto lines = LogLines(log, "\"key\"");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return Has(l, "\"type\":\"key\"") && JsonInt(l, "code") == 0x15;
    }));
    std::remove(log.c_str());
}

// --- relay server ---------------------------------------------------------------------

std::vector<uint8_t> Query(const char* name) {
    uint8_t q[kRelayQuerySize];
    BuildRelayQuery(name, q);
    return std::vector<uint8_t>(q, q + sizeof q);
}

TEST(DvrSimRelay, AnswersKnownAndUnknownNames) {
    const std::string log = TempPath("relay.jsonl");
    // The final true starts the relay server, which is why the word relay is not among the
    // arguments.
    Sim relay({"--name", "DVR000=192.0.2.10:8769", "--name", "CAMERAS8=10.1.2.3:1", "--log", log},
              {}, true);
    ASSERT_NE(relay.port(), 0) << relay.Stderr();
    struct Case {
        const char* name;
        std::vector<uint8_t> answer;
    };
    // A known name gets the marker, the four address bytes and the port with its low byte first:
    // 8769 is 0x2241 and is sent as 41 22. An unknown name gets ten zero bytes. DVR00 shows that a
    // mere prefix of a known name does not match.
    const std::vector<Case> cases = {
        {"DVR000", {0x55, 0xAA, 0x55, 0xAA, 0xC0, 0x00, 0x02, 0x0A, 0x41, 0x22}},
        {"CAMERAS8", {0x55, 0xAA, 0x55, 0xAA, 10, 1, 2, 3, 0x01, 0x00}},
        // The viewer cuts a long name to 8 bytes, and so does the match.
        {"CAMERAS8-EAST", {0x55, 0xAA, 0x55, 0xAA, 10, 1, 2, 3, 0x01, 0x00}},
        {"DVR001", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"DVR00", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Client client(relay.port());
        const auto q = Query(c.name);
        client.Send(q.data(), q.size());
        // The relay closes after its answer, so this returns without using up the 3 s and all the
        // data can be compared.
        client.Receive(3000);
        EXPECT_TRUE(client.ended()) << c.name;
        EXPECT_EQ(client.data(), c.answer) << c.name;
    }
    const auto lines = LogLines(log);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return Has(l, "\"name\":\"DVR000\"") && Has(l, "\"result\":\"answered\"");
    }));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return Has(l, "\"name\":\"DVR001\"") && Has(l, "\"result\":\"unknown\"");
    }));
    EXPECT_EQ(relay.Terminate(), 0);
    std::remove(log.c_str());
}

TEST(DvrSimRelay, BadMarkerAndSilentFaults) {
    {
        Sim relay({"--name", "DVR000=127.0.0.1:8841", "--bad-marker"}, {}, true);
        ASSERT_NE(relay.port(), 0);
        Client client(relay.port());
        const auto q = Query("DVR000");
        client.Send(q.data(), q.size());
        client.Receive(3000);
        // Makes sure the answer is long enough, so that the 0 from the parser is due to the marker
        // and not to missing bytes.
        ASSERT_GE(client.data().size(), kRelayAnswerMinSize);
        RelayAnswer answer;
        EXPECT_EQ(ParseRelayAnswer(client.data().data(), client.data().size(), answer), 0);
    }
    {
        Sim relay({"--name", "DVR000=127.0.0.1:8841", "--silent"}, {}, true);
        ASSERT_NE(relay.port(), 0);
        Client client(relay.port());
        const auto q = Query("DVR000");
        client.Send(q.data(), q.size());
        // True means the connection was still open when the time ran out; the query is taken
        // without an answer or a close.
        EXPECT_TRUE(client.Receive(1200));
        EXPECT_FALSE(client.ended());
        EXPECT_TRUE(client.data().empty());
        // A stop request does not wait for the silent connection.
        EXPECT_EQ(relay.Terminate(3000), 0);
    }
}

}  // namespace
}  // namespace quorvan
