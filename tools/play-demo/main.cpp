// SPDX-License-Identifier: GPL-3.0-or-later
// quorvan-play: plays a recording through the engine without a window, the way the viewer
// plays it: the file playback loop reads, decodes and paces the pictures and feeds the sound
// to the default output (SDL2; SDL_AUDIODRIVER chooses the driver). Once a second it prints
// how many pictures each channel has shown and the time of the last picture. With --framecrc
// it prints a line for every picture presented instead, so that what the viewer shows can be
// compared with a sequential decode (zrf decode --framecrc).

#include <zlib.h>

#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/player_engine.h"
#include "engine/video_display_tap.h"
#include "media/block_probe.h"
#include "media/time_seek.h"

namespace {

using namespace quorvan;

// Drives the player engine from the command line and reports what it presents. main checks the
// arguments, turns a time to seek into a block number, then builds, configures and opens the
// engine. For a seek, backward play or stepping it pauses and seeks first, and then either steps
// back or plays until the time is up. The display passes presented pictures to a Tally, whose
// mutex lets main take consistent snapshots while playback goes on. The engine carries out its
// commands on its own time, so main polls its state with a five-second limit before it goes on.
constexpr const char* kUsage =
    "usage: quorvan-play RECORDING [--seconds N] [--speed S] [--backward] [--repeat]\n"
    "                    [--seek \"YYYY-MM-DD HH:MM:SS\"] [--step-back N] [--framecrc]\n"
    "                    [--cells 1|4|9|16] [--format N] [--drive]\n"
    "\n"
    "Plays a recording headless for N seconds (default 8) at speed S (default 1; up to 8,\n"
    "or 16 and 32 for fast play with jumps) and prints, once a second, the pictures shown\n"
    "per channel and the time of the last picture. --backward plays from the end towards\n"
    "the start. --seek starts at that time, as Ctrl+G does (backwards too with\n"
    "--backward). --step-back N steps back N times from there, as ',' does, instead of\n"
    "playing. --framecrc prints one line for every picture presented, in that order: index,\n"
    "channel, width, height, CRC-32 of the picture and the unit's position, as zrf decode\n"
    "--framecrc does; the per-second lines then go to stderr. Sound goes to the default\n"
    "output through SDL2 (forwards at speed 1 only); SDL_AUDIODRIVER=dummy plays it\n"
    "silently.\n";

// A state without a case here prints as "stopped", so a new engine state needs its own case to be
// told apart.
const char* StateName(int state) {
    switch (state) {
        case kStateForward:
            return "forward";
        case kStateBackward:
            return "backward";
        case kStateStepForward:
            return "step forward";
        case kStateStepBackward:
            return "step backward";
        case kStatePaused:
            return "paused";
        case kStateSeek:
            return "seek";
        default:
            return "stopped";
    }
}

// Counts the pictures the engine presents, per channel, and keeps the last one's time; with
// framecrc also prints each one's CRC and position.
class Tally final : public PresentObserver {
  public:
    void OnPresent(int channel, const FrameTime& time, const uint8_t* picture, unsigned width,
                   unsigned height) override {
        // Held while the CRC line is printed too, so that the running index and the order of the
        // lines agree.
        std::lock_guard lock(m_mutex);
        if (framecrc && engine) {
            // One and a half bytes a pixel, as in planar 4:2:0, read as one run without row
            // padding: 352 x 288 gives 152064 bytes.
            const size_t bytes = size_t(width) * height * 3 / 2;
            // The index starts at 0 and runs over all channels together. The position is asked for
            // inside the callback, while this picture is the one being presented.
            std::printf("%" PRIu64 ", %d, %u, %u, 0x%08lx, %" PRIu64 "\n", m_presented++, channel,
                        width, height, crc32(0L, picture, static_cast<uInt>(bytes)),
                        engine->PresentedPosition());
        }
        // A channel out of range is not counted, which keeps the array index valid, but its time
        // still becomes the last one.
        if (channel >= 0 && channel < kMaxChannels) ++m_counts[channel];
        m_last = time;
        m_any = true;
    }
    // Written without the lock, so it must be set before pictures start to arrive.
    bool framecrc = false;
    const CPlayerEngine* engine = nullptr;  // set before the recording opens
    struct Snapshot {
        std::array<uint64_t, kMaxChannels> counts{};
        FrameTime last;
        bool any = false;
    };
    // Copies everything under one lock, so the counts and the time belong together and the caller
    // can print without holding up playback.
    Snapshot Take() const {
        std::lock_guard lock(m_mutex);
        return {m_counts, m_last, m_any};
    }

  private:
    mutable std::mutex m_mutex;
    std::array<uint64_t, kMaxChannels> m_counts{};
    uint64_t m_presented = 0;
    FrameTime m_last;
    bool m_any = false;
};

// Builds the whole line before writing it, for example "   3 s  forward   ch1 75  ch2 75  (150
// pictures)". The flush makes each line appear at once even when the output is a pipe.
void PrintLine(FILE* to, const char* label, const Tally::Snapshot& s, int state) {
    std::string line;
    char part[64];
    std::snprintf(part, sizeof part, "%6s  %-8s", label, StateName(state));
    line += part;
    uint64_t total = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
        // Channels that have shown nothing are left out of the line.
        if (!s.counts[c]) continue;
        // Channels are numbered from 1 on screen.
        std::snprintf(part, sizeof part, "  ch%d %llu", c + 1,
                      static_cast<unsigned long long>(s.counts[c]));
        line += part;
        total += s.counts[c];
    }
    std::snprintf(part, sizeof part, "  (%llu pictures)", static_cast<unsigned long long>(total));
    line += part;
    if (s.any && s.last.IsValid()) {
        std::snprintf(part, sizeof part, "  last %04u-%02u-%02u %02u:%02u:%02u", s.last.year,
                      s.last.month, s.last.day, s.last.hour, s.last.minute, s.last.second);
        line += part;
    }
    std::fprintf(to, "%s\n", line.c_str());
    std::fflush(to);
}

// Accepts the text only if all of it is a number: "8x" fails because parsing stops at the x, and
// an empty string because nothing was read. strtod also takes "nan" and "inf"; the range checks in
// main turn those down.
bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    double seconds = 8, speed = 1;
    bool backward = false, repeat = false, isDrive = false, framecrc = false;
    std::string seekText;
    // -1 means no stepping was asked for. 0 is a real request: go to the starting point, show it
    // and end without playing.
    int stepBacks = -1;
    int cells = 4, format = kConfiguredVideoFormat;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option whose value is missing or out of range fails its own test and falls through to
        // the last branch, which prints the usage and returns 2.
        const bool hasValue = i + 1 < argc;
        double number = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("quorvan-play %s\n", QUORVAN_VERSION);
            return 0;
        } else if (arg == "--seconds" && hasValue && ParseNumber(argv[i + 1], &number) &&
                   number >= 0 && number <= 86400) {
            seconds = number;
            // The value was only looked at until now. It is skipped once accepted, so the error
            // for a bad value names the option before it.
            ++i;
        } else if (arg == "--speed" && hasValue && ParseNumber(argv[i + 1], &number) &&
                   ((number > 0 && number <= 8) || number == 16 || number == 32)) {
            // Above 8 only 16 and 32 are allowed, the speeds reached by doubling from 8.
            speed = number;
            ++i;
        } else if (arg == "--cells" && hasValue && ParseNumber(argv[i + 1], &number) &&
                   (number == 1 || number == 4 || number == 9 || number == 16)) {
            cells = static_cast<int>(number);
            ++i;
        } else if (arg == "--format" && hasValue && ParseNumber(argv[i + 1], &number) &&
                   number >= 0 && number < kVideoFormatCount &&
                   number == static_cast<int>(number)) {
            // The range is tested before the cast, so the conversion cannot overflow; the
            // comparison with the cast value rejects fractions such as 1.5.
            format = static_cast<int>(number);
            ++i;
        } else if (arg == "--seek" && hasValue) {
            // Takes the next argument as it is; the time is checked after the loop.
            seekText = argv[++i];
        } else if (arg == "--step-back" && hasValue && ParseNumber(argv[i + 1], &number) &&
                   number >= 0 && number <= 100000 && number == static_cast<int>(number)) {
            stepBacks = static_cast<int>(number);
            ++i;
        } else if (arg == "--framecrc") {
            framecrc = true;
        } else if (arg == "--backward") {
            backward = true;
        } else if (arg == "--repeat") {
            repeat = true;
        } else if (arg == "--drive") {
            isDrive = true;
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
            // Only the first argument without a dash is the recording; a second one is reported as
            // bad.
            path = arg;
        } else {
            std::fprintf(stderr, "quorvan-play: bad argument '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    FrameTime seekTime;
    if (!seekText.empty() && !ParseLocalTime(seekText, &seekTime)) {
        std::fprintf(stderr, "quorvan-play: bad time '%s' (\"YYYY-MM-DD HH:MM:SS\")\n",
                     seekText.c_str());
        return 2;
    }
    uint64_t seekBlock = 0;
    if (!seekText.empty()) {
        // As Ctrl+G finds it: by bisection over the block headers of a file of its own.
        std::string reason;
        auto file = OpenRecordingFile(path, isDrive, &reason);
        if (!file) {
            std::fprintf(stderr, "quorvan-play: %s: %s\n", path.c_str(), reason.c_str());
            return 1;
        }
        const TimeSeekResult found = SeekToTime(*file, BlockLayout{format, isDrive}, seekTime);
        if (found.outcome != TimeSeekOutcome::Found) {
            std::fprintf(stderr, "quorvan-play: %s: no block at or after %s\n", path.c_str(),
                         seekText.c_str());
            return 1;
        }
        // A block number, not an offset; it is multiplied by the block size when the engine seeks.
        seekBlock = found.block.block;
    }
    // With --framecrc the standard output carries only the picture lines, so it can be compared
    // directly.
    FILE* const summary = framecrc ? stderr : stdout;

    StderrMessageSink messages("quorvan-play");
    // The sink and the tally are declared before the engine, so they are destroyed after it: it
    // holds pointers to the sink and, through the display, to the tally.
    Tally tally;
    EngineParts parts;
    parts.display = std::make_unique<TappedVideoDisplay>(&tally);
    parts.messages = &messages;
    CPlayerEngine engine(std::move(parts));
    tally.framecrc = framecrc;
    // The display needs the tally before the engine exists, and the tally needs the engine, so
    // this link is made afterwards, but before the recording opens.
    tally.engine = &engine;
    engine.Configure(nullptr, DisplayRect{0, 0, 1280, 1088}, format, kConfiguredAudioFormat, cells,
                     kConfiguredSampleRate, 0);
    engine.SetMode(kModePlayer, cells);
    engine.SetLayout(cells, 0);
    engine.SetRepeat(repeat ? 1 : 0);
    engine.SetSpeed(speed);
    if (!engine.OpenRecording(path, isDrive)) return 1;  // the reader said why

    // Polls every millisecond for up to five seconds and returns whether the state was reached.
    // The steady clock keeps the limit right if the system time changes.
    auto waitFor = [&engine](int state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (engine.PlayState() != state && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return engine.PlayState() == state;
    };
    const bool seeks = !seekText.empty();
    if (seeks || backward || stepBacks >= 0) {
        // Held where it opened, then to the time asked for, or to the last block to play
        // backwards (the seek shows the pictures there and pauses).
        engine.Pause();
        // A time asked for wins over the end of the file, even with --backward. Otherwise the
        // target is the start of the block holding the last byte: with blocks of 1000 bytes, a
        // size of 2500 gives 2000 and a size of 2000 gives 1000. A file of one block or less gives
        // 0.
        if (seeks)
            engine.Seek(seekBlock * kBlockSize);
        else if (backward || stepBacks >= 0)
            engine.Seek(engine.Size() > kBlockSize ? (engine.Size() - 1) / kBlockSize * kBlockSize
                                                   : 0);
        // The seek's own pause, once it has shown the pictures there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The state alone is not enough: it may still be paused from the Pause above, before the
        // seek has been taken up. After five seconds the program goes on regardless.
        while ((!engine.CommandTaken() || engine.PlayState() != kStatePaused) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (stepBacks >= 0) {
        for (int i = 0; i < stepBacks; ++i) {
            // Each step is waited for before the next is sent, with a time limit of its own. The
            // engine is already paused beforehand, so CommandTaken is what shows that this step
            // has begun.
            engine.StepBackward();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while ((!engine.CommandTaken() || engine.PlayState() != kStatePaused) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Taken before the recording is closed, so the line shows the state the steps ended in.
        const Tally::Snapshot last = tally.Take();
        const int state = engine.PlayState();
        engine.CloseRecording();
        PrintLine(summary, "end", last, state);
        return 0;
    }
    const int direction = backward ? kStateBackward : kStateForward;
    // After the seek the engine is paused and has to be started. A plain forward run gets no call
    // here, since opening the recording has already started it. For 16 or 32 play begins at 8 and
    // the loop below presses the fast button once or twice, giving up if the direction is not
    // reached in time.
    if (backward)
        engine.PlayBackward(speed < 16 ? speed : 8);
    else if (seeks)
        engine.Play(speed < 16 ? speed : 8);
    // Fast speeds come from the fast buttons, as in the viewer: 8, then doubled each press
    // while playing in that direction.
    while (engine.Speed() < speed && waitFor(direction))
        backward ? engine.FastBackward() : engine.FastForward();

    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    for (int second = 1;; ++second) {
        // Counted from the start, not from the last wake-up, so small delays do not add up.
        const auto next = start + std::chrono::seconds(second);
        if (next >= end) break;
        std::this_thread::sleep_until(next);
        const std::string label = std::to_string(second) + " s";
        PrintLine(summary, label.c_str(), tally.Take(), engine.PlayState());
    }
    std::this_thread::sleep_until(end);
    const Tally::Snapshot last = tally.Take();
    const int state = engine.PlayState();
    engine.CloseRecording();
    PrintLine(summary, "end", last, state);
    // With --framecrc PrintLine flushes only stderr, so the picture lines still buffered for
    // stdout are written out here.
    std::fflush(stdout);
    return 0;
}
