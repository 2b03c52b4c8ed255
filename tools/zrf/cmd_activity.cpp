// SPDX-License-Identifier: GPL-3.0-or-later
// zrf activity: the moments something moved, one line per event, from the coded
// macroblocks of the pictures between full ones (or decoded luma where there are only full
// pictures).

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "activity/activity_search.h"
#include "cli.h"
#include "media/drive_range.h"
#include "output.h"

namespace quorvan::zrf {

namespace {

// Reads the options of the activity search into one request, copies it for each input path, and
// prints the results as text or JSON lines. Options are checked against each other only after the
// whole command line is read, so they may come in any order. SearchActivities then does the work:
// it hands results to the print lambda, with an index that selects the input's path, and reports
// progress through ProgressObserver. Errors met while printing are kept in flags that decide the
// exit code at the end.
constexpr const char* kActivityHelp =
    "usage: zrf activity PATH... [--channel N | --all] [--region X,Y,W,H] [--threshold N]\n"
    "                            [--min-gap SECONDS] [--from TIME] [--to TIME] [--format N]\n"
    "                            [--drive] [--map SECONDS] [--threads N] [--json]\n"
    "                            [--progress|--quiet]\n"
    "\n"
    "Finds the events of a recording or a DVR disk: runs of pictures in which at least N\n"
    "macroblocks changed, isolated single macroblocks (sensor noise) not counted. Pictures\n"
    "between full ones code only what changed, so their coded macroblocks are read without\n"
    "decoding; where a channel has only full pictures, decoded luma against the previous\n"
    "picture is the measure. A wrapped disk is read in recorded order from --from (or its\n"
    "oldest block) round. Several inputs are searched one after another with the same\n"
    "options, each line then starting with its input (and JSON naming it in \"input\").\n"
    "  --channel N        only channel N (0-15); --all every channel (default)\n"
    "  --region X,Y,W,H   count only macroblocks overlapping this rectangle, in the\n"
    "                     channel picture's own pixels (default: the whole picture)\n"
    "  --threshold N      changed macroblocks that make a picture active (default 4)\n"
    "  --min-gap SECONDS  runs closer than this are one event (default 2)\n"
    "  --from, --to TIME  \"YYYY-MM-DD HH:MM:SS\" block times of the range, the end not\n"
    "                     included (default: all)\n"
    "  --format N         video format 0-6 or its name (default 6, ZK_ZKC)\n"
    "  --drive            the input is a raw DVR disk or disk image (byte-swapped)\n"
    "  --map SECONDS      print instead, per channel and per interval of SECONDS (from\n"
    "                     multiples of it), the peak activity of the pictures measured in\n"
    "                     it: a line per interval, for plotting\n"
    "  --threads N        workers (default 1; 0: one per core): each reads stretches of\n"
    "                     the inputs from a block boundary on; the results are those of\n"
    "                     one worker\n"
    "  --json             one JSON object per line; an event's: channel, start, end, peak,\n"
    "                     position (of the peak picture), activity (at the peak), measure\n"
    "                     (\"coded\" or \"pixels\"), input; a map line's: channel, start,\n"
    "                     activity, input\n"
    "  --progress / --quiet   force or silence progress on stderr\n";

// Adapts the search's observer interface to the command's progress display. It does not own the
// Progress it points to, which must outlive it; RunActivity declares the display before the
// observer for that reason.
class ProgressObserver final : public ActivityObserver {
  public:
    explicit ProgressObserver(zrf::Progress* progress) : m_progress(progress) {}
    void Progress(uint64_t done, uint64_t total, uint64_t pictures) override {
        // Passing the picture count makes the display show pictures per second, while percent and
        // time left still come from done and total. The cast is needed because Update takes a
        // signed count, where a negative one means none.
        m_progress->Update(done, total, int64_t(pictures));
    }

  private:
    // The type is written with its namespace because the method named Progress hides it inside
    // this class.
    zrf::Progress* m_progress;
};

std::string FormatSeconds(int64_t seconds) {
    return FormatTime(FieldTime(seconds));
}

// "X,Y,W,H": four whole decimal numbers, the size above zero.
bool ParseRegion(const std::string& text, ActivityRegion* region) {
    int values[4];
    size_t at = 0;
    for (int k = 0; k < 4; ++k) {
        // The first three numbers must end at a comma, and the fourth takes all the remaining
        // text. In "8,16,320,240" the pieces start at 0, 2, 5 and 9 and end at 1, 4, 8 and 12.
        const size_t comma = k < 3 ? text.find(',', at) : text.size();
        if (comma == std::string::npos) return false;
        // The start never passes the end of the text, so substr cannot throw: "1,2,3," merely
        // yields an empty fourth piece.
        if (!ParseInt(std::string_view(text).substr(at, comma - at), &values[k]) || values[k] < 0 ||
            values[k] > 65535)
            return false;
        at = comma + 1;
    }
    // X and Y may be 0, but a rectangle without width or height would cover nothing. The region is
    // stored only after this test, so a refused text leaves the caller's value untouched.
    if (values[2] == 0 || values[3] == 0) return false;
    *region = {values[0], values[1], values[2], values[3]};
    return true;
}

}  // namespace

// Each usage error returns before the search starts, so a bad option anywhere on the line means no
// results are printed at all.
int RunActivity(Args& args) {
    ReaderOptions options;
    Progress progress;
    // Collects the settings common to all inputs; the input path is filled in later, just before
    // each copy is made.
    ActivityRequest request;
    std::vector<std::string> paths;
    bool json = false, all = false;
    int threads = 1;
    while (!args.Done()) {
        std::string_view arg = args.Take();
        bool error = false;
        std::string value;
        // The shared parsers get the first look at each argument and return false for one that is
        // not theirs, which lets the chain go on. When progress.Parse returns true it has already
        // applied the option, hence its empty branch.
        if (options.Parse(arg, args, &error)) {
            if (error) return kExitUsage;
        } else if (progress.Parse(arg)) {
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kActivityHelp, stdout);
            return kExitOk;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--all") {
            all = true;
        } else if (arg == "--channel") {
            int channel;
            if (int usage = TakeChannel(arg, args, &channel)) return usage;
            request.settings.channel = channel;
        } else if (arg == "--region") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            if (!ParseRegion(value, &request.settings.region))
                return UsageError("bad region '" + value + "' (X,Y,W,H, width and height above 0)");
        } else if (arg == "--threshold") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            int threshold;
            // The limit works out as 680, the figure quoted in the message, so the two have to
            // change together.
            if (!ParseInt(value, &threshold) || threshold < 1 || threshold > 40 * 17)
                return UsageError("bad threshold '" + value + "' (1-680 macroblocks)");
            request.settings.threshold = threshold;
        } else if (arg == "--min-gap") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            double seconds;
            if (!cli::ParseSeconds(value, 86400, &seconds))
                return UsageError("bad minimum gap '" + value + "' (0-86400 seconds)");
            request.settings.minGapSeconds = seconds;
        } else if (arg == "--from" || arg == "--to") {
            // Both ends of the range share this branch, and the option's name picks the field that
            // TakeTime fills.
            if (int usage = TakeTime(arg, args,
                                     arg == "--from" ? &request.fromSeconds : &request.toSeconds))
                return usage;
        } else if (arg == "--map") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            int seconds;
            // 0 has to be refused: a mapSeconds above 0 is what makes print write map lines
            // instead of events.
            if (!ParseInt(value, &seconds) || seconds < 1 || seconds > 86400)
                return UsageError("bad map interval '" + value + "' (1-86400 whole seconds)");
            request.settings.mapSeconds = seconds;
        } else if (arg == "--threads") {
            if (!args.TakeValue(arg, &value)) return kExitUsage;
            // 0 is stored as it is and handed to SearchActivities, so code here must not take
            // threads for a number of workers.
            if (!ParseInt(value, &threads) || threads < 0 || threads > 1024)
                return UsageError("bad thread count '" + value + "' (0-1024, 0: one per core)");
        } else if (arg.size() > 1 && arg[0] == '-') {
            // This test must stay behind the known options, or it would reject them too. A lone
            // "-" does not match and is taken as a path.
            return UsageError("activity: unknown option '" + std::string(arg) + "'");
        } else {
            paths.emplace_back(arg);
        }
    }
    if (paths.empty()) return UsageError("activity: no recording given");
    // A negative channel means that none was chosen, so --all adds no setting of its own and only
    // has to be checked against --channel.
    if (all && request.settings.channel >= 0)
        return UsageError("activity: --channel and --all exclude each other");
    // A bound counts as given from 0 up, and the two are compared only when both are. Equal times
    // are refused as well, because the end is not included and the range would be empty.
    if (request.fromSeconds >= 0 && request.toSeconds >= 0 &&
        request.toSeconds <= request.fromSeconds)
        return UsageError("activity: --to must come after --from");
    // Copied only after the last argument, so --format and --drive apply to every input, even
    // those named before them.
    request.videoFormat = options.videoFormat;
    request.isDrive = options.isDrive;
    std::vector<ActivityRequest> requests;
    // Requests are built in the order of paths, because print uses the index it receives to look
    // up the path.
    for (const std::string& path : paths) {
        request.input = path;
        requests.push_back(request);
    }

    // With several inputs each line says whose it is; JSON always does.
    const bool named = paths.size() > 1;
    // Both flags are set inside print and read after the search has returned; either one makes the
    // exit code a failure.
    bool failed = false, outputFailed = false;
    ProgressObserver observer(&progress);
    // The lambda captures by reference, so these locals must stay alive and in place until
    // SearchActivities returns.
    const auto print = [&](size_t index, bool ok, ActivityResult&& result,
                           const std::string& reason) {
        const std::string& path = paths[index];
        if (!ok) {
            // The progress line is wiped first, or the error message would land on top of it.
            progress.Finish();
            Fail(path, reason);
            failed = true;
            return;
        }
        const std::string input = JsonString(path);
        const std::string prefix = named ? path + ": " : "";
        // The shared request can be asked here because its settings are the same in each copy. An
        // input's output is either map lines or event lines, never both.
        if (request.settings.mapSeconds > 0) {
            for (const ActivityMapEntry& e : result.map) {
                const std::string start = FormatSeconds(e.start);
                // The format has no quotes around the JSON strings, as JsonString supplies them.
                // In the text form %-2d pads the channel to two columns, so lines for channels 3
                // and 12 stay aligned.
                if (json)
                    std::printf("{\"channel\":%d,\"start\":%s,\"activity\":%d,\"input\":%s}\n",
                                e.channel, JsonString(start).c_str(), e.activity, input.c_str());
                else
                    std::printf("%schannel %-2d %s  activity %d\n", prefix.c_str(), e.channel,
                                start.c_str(), e.activity);
            }
        } else {
            for (const ActivityEvent& e : result.events) {
                const std::string start = FormatSeconds(e.start), end = FormatSeconds(e.end),
                                  peak = FormatSeconds(e.peak);
                // The times go out as formatted text, but the position stays a plain number;
                // PRIu64 gives the right conversion for a 64-bit value on each platform.
                if (json)
                    std::printf(
                        "{\"channel\":%d,\"start\":%s,\"end\":%s,\"peak\":%s,\"position\":%" PRIu64
                        ",\"activity\":%d,\"measure\":%s,\"input\":%s}\n",
                        e.channel, JsonString(start).c_str(), JsonString(end).c_str(),
                        JsonString(peak).c_str(), e.position, e.activity,
                        JsonString(ActivityMeasureName(e.measure)).c_str(), input.c_str());
                else
                    std::printf("%schannel %-2d %s - %s  peak %s at %" PRIu64
                                "  activity %d (%s)\n",
                                prefix.c_str(), e.channel, start.c_str(), end.c_str(), peak.c_str(),
                                e.position, e.activity, ActivityMeasureName(e.measure));
            }
        }
        // Each input's lines leave as soon as it is done, for pipelines over many disks.
        if (cli::FlushStdout() != kExitOk) outputFailed = true;
        // Pictures that fail to decode only cause this note: neither flag is set, so they do not
        // change the exit code. It comes after the flush, so on a terminal it follows the lines it
        // belongs to.
        if (result.failed)
            std::fprintf(stderr, "zrf: %s: %" PRIu64 " pictures failed to decode\n", path.c_str(),
                         result.failed);
    };
    // Results arrive through print while this call runs. Its return value tells only whether the
    // search was completed, as inputs that failed have been reported by print.
    const bool finished = SearchActivities(requests, threads, &observer, print);
    // Clears the last progress line before a final message or the shell prompt appears.
    progress.Finish();
    // An interruption concerns the run and not one input, so the first path stands in as the
    // subject of the message.
    if (!finished) return Fail(paths.front(), "interrupted");
    if (outputFailed) return kExitFailure;
    // One failed input is enough for a failing exit code, even when the others printed their
    // results.
    return failed ? kExitFailure : kExitOk;
}

}  // namespace quorvan::zrf
