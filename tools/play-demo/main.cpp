// quorvan-play: plays a recording through the engine without a window, the way the viewer
// plays it: the file playback loop reads, decodes and paces the pictures and feeds the sound
// to the default output (SDL2; SDL_AUDIODRIVER chooses the driver). Once a second it prints
// how many pictures each channel has shown and the time of the last picture.

#include <array>
#include <chrono>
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

namespace {

using namespace quorvan;

// Plays one recording for a set time and reports how many pictures came out on each channel. main
// reads the options, builds the engine with a display that passes pictures to a Tally, opens the
// recording and brings playback to the wanted direction and speed. From then on it only sleeps and
// prints, taking a copy of the tally at each full second and once more at the end. The tally is
// the state shared between presenting and printing, and a mutex guards it.
constexpr const char* kUsage =
    "usage: quorvan-play RECORDING [--seconds N] [--speed S] [--backward] [--repeat]\n"
    "                    [--cells 1|4|9|16] [--format N] [--drive]\n"
    "\n"
    "Plays a recording headless for N seconds (default 8) at speed S (default 1; up to 8,\n"
    "or 16 and 32 for fast play with jumps) and prints, once a second, the pictures shown\n"
    "per channel and the time of the last picture. --backward plays from the end towards\n"
    "the start. Sound goes to the default output through SDL2 (forwards at speed 1 only);\n"
    "SDL_AUDIODRIVER=dummy plays it silently.\n";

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
        // Any state not listed above is also shown as stopped.
        default:
            return "stopped";
    }
}

// Counts the pictures the engine presents, per channel, and keeps the last one's time.
class Tally final : public PresentObserver {
  public:
    void OnPresent(int channel, const FrameTime& time, const uint8_t*, unsigned,
                   unsigned) override {
        std::lock_guard lock(m_mutex);
        // A channel outside the range is left out of the counts, but its time still becomes the
        // last one.
        if (channel >= 0 && channel < kMaxChannels) ++m_counts[channel];
        m_last = time;
        m_any = true;
    }
    // A plain copy of the tally, so it can be printed without holding the lock and stays valid
    // after the recording is closed.
    struct Snapshot {
        std::array<uint64_t, kMaxChannels> counts{};
        FrameTime last;
        bool any = false;
    };
    Snapshot Take() const {
        // One lock covers all three fields, so the counts and the last time belong to the same
        // moment.
        std::lock_guard lock(m_mutex);
        return {m_counts, m_last, m_any};
    }

  private:
    mutable std::mutex m_mutex;
    std::array<uint64_t, kMaxChannels> m_counts{};
    FrameTime m_last;
    bool m_any = false;
};

// The line grows piece by piece in a string, so the small buffer has to hold only one piece at a
// time. Counts of 25 on channel 0 and 24 on channel 2 give "ch1 25  ch3 24  (49 pictures)";
// channels without pictures are skipped.
void PrintLine(const char* label, const Tally::Snapshot& s, int state) {
    std::string line;
    char part[64];
    std::snprintf(part, sizeof part, "%6s  %-8s", label, StateName(state));
    line += part;
    uint64_t total = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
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
    std::printf("%s\n", line.c_str());
    // Without the flush, output sent to a pipe or file would arrive in blocks and not second by
    // second.
    std::fflush(stdout);
}

// The whole text must be a number: "2x" and an empty text both fail. strtod also accepts "nan" and
// "inf", which the range checks of the callers turn down.
bool ParseNumber(const char* text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    double seconds = 8, speed = 1;
    bool backward = false, repeat = false, drive = false;
    int cells = 4, format = kConfiguredVideoFormat;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option with a missing or unacceptable value matches none of its branches and ends in
        // the last one. "--speed 12" is therefore reported as a bad argument '--speed', with exit
        // status 2.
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
            ++i;
        } else if (arg == "--speed" && hasValue && ParseNumber(argv[i + 1], &number) &&
                   ((number > 0 && number <= 8) || number == 16 || number == 32)) {
            speed = number;
            ++i;
        } else if (arg == "--cells" && hasValue && ParseNumber(argv[i + 1], &number) &&
                   (number == 1 || number == 4 || number == 9 || number == 16)) {
            cells = static_cast<int>(number);
            ++i;
        } else if (arg == "--format" && hasValue && ParseNumber(argv[i + 1], &number) &&
                   number >= 0 && number < kVideoFormatCount &&
                   number == static_cast<int>(number)) {
            // The range is tested before the cast in the condition, so the cast cannot overflow;
            // the cast then turns down fractions such as 1.5.
            format = static_cast<int>(number);
            ++i;
        } else if (arg == "--backward") {
            backward = true;
        } else if (arg == "--repeat") {
            repeat = true;
        } else if (arg == "--drive") {
            drive = true;
        } else if (!arg.empty() && arg[0] != '-' && path.empty()) {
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

    // The engine is given plain pointers to the sink and the tally, so both are declared before it
    // and outlive it.
    StderrMessageSink messages("quorvan-play");
    Tally tally;
    EngineParts parts;
    parts.display = std::make_unique<TappedVideoDisplay>(&tally);
    parts.messages = &messages;
    CPlayerEngine engine(std::move(parts));
    engine.Configure(nullptr, DisplayRect{0, 0, 1280, 1088}, format, kConfiguredAudioFormat, cells,
                     kConfiguredSampleRate, 0);
    engine.SetMode(kModePlayer, cells);
    engine.SetLayout(cells, 0);
    engine.SetRepeat(repeat ? 1 : 0);
    engine.SetSpeed(speed);
    if (!engine.OpenRecording(path, drive ? 1 : 0)) return 1;  // the reader said why

    // Polls every millisecond for at most five seconds and returns whether the state was reached,
    // so a state that never comes cannot hang the program.
    auto waitFor = [&engine](int state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (engine.PlayState() != state && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return engine.PlayState() == state;
    };
    const int direction = backward ? kStateBackward : kStateForward;
    if (backward) {
        // To the last block (the seek shows its first picture and pauses), then backwards.
        engine.Seek(engine.Size() > kBlockSize ? engine.Size() - kBlockSize : 0);
        // The result is not used: if the pause does not come, the run goes on after five seconds.
        waitFor(kStatePaused);
        // For 16 and 32 backward play starts at 8, and the loop below raises it from there. That
        // loop also ends when the direction is not reached in time.
        engine.PlayBackward(speed < 16 ? speed : 8);
    }
    // Fast speeds come from the fast buttons, as in the viewer: 8, then doubled each press
    // while playing in that direction.
    while (engine.Speed() < speed && waitFor(direction))
        backward ? engine.FastBackward() : engine.FastForward();

    // The clock starts here, so the time spent opening, seeking and speeding up is not taken from
    // the requested seconds.
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    for (int second = 1;; ++second) {
        // Each wake-up is counted from the start and not from the previous one, so delays in
        // printing do not add up.
        const auto next = start + std::chrono::seconds(second);
        if (next >= end) break;
        std::this_thread::sleep_until(next);
        const std::string label = std::to_string(second) + " s";
        PrintLine(label.c_str(), tally.Take(), engine.PlayState());
    }
    std::this_thread::sleep_until(end);
    // Counts and state are read before closing, so the last line describes playback as it was when
    // the time ran out.
    const Tally::Snapshot last = tally.Take();
    const int state = engine.PlayState();
    engine.CloseRecording();
    PrintLine("end", last, state);
    return 0;
}
