// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/evidence_package.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "common/json_text.h"
#include "evidence/evidence_crypto.h"
#include "evidence/evidence_files.h"
#include "evidence/evidence_report.h"
#include "evidence/evidence_snapshots.h"
#include "evidence/evidence_span.h"
#include "export/offline_export.h"
#include "media/block_format.h"
#include "media/record_reader.h"

namespace quorvan {

namespace {

namespace fs = std::filesystem;
using cli::JsonString;

// Builds an evidence package in a temporary folder beside its destination and renames it into
// place as the last step. EvidenceBuilder::Run checks the request, finds the span and copies it,
// then makes the videos and snapshots from that copy, and finally writes the report, manifest,
// signature and checksum list. The copy must come first, since it also collects the times and
// channels that the later steps use. A step that fails leaves its text in m_reason and returns
// false, which ends the run, and the builder's destructor removes the unfinished folder.
constexpr const char* kPlainName = "original/recording.zrf";
constexpr const char* kRawName = "original/source.bin";

std::string TimeText(const FrameTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// A negative value stands for a bound that was not given and yields empty text. gmtime_r applies
// no zone shift, so the result does not depend on the machine's time zone: 86400 gives 1970-01-02
// 00:00:00.
std::string FieldSecondsText(int64_t seconds) {
    if (seconds < 0) return {};
    const std::time_t t = std::time_t(seconds);
    std::tm fields{};
    gmtime_r(&t, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
    return text;
}

// What /sys says of the disk behind a device node: model and serial, where it tells them.
void DriveFacts(const std::string& device, std::string* model, std::string* serial) {
    std::error_code error;
    // Follows links to the real device node, whose last name part is also its name under
    // /sys/class/block. If that fails, model and serial stay empty.
    const fs::path real = fs::canonical(device, error);
    if (error) return;
    const std::string name = real.filename().string();
    auto read = [](const fs::path& path) {
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
        const size_t start = text.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : text.substr(start);
    };
    // A partition has no device folder of its own. Its entry in /sys/class/block is a link into
    // the disk's folder, so ".." leads to the disk. Values found in the first round are kept.
    for (const fs::path& base :
         {fs::path("/sys/class/block") / name, fs::path("/sys/class/block") / name / ".."}) {
        if (model->empty()) *model = read(base / "device" / "model");
        if (serial->empty()) *serial = read(base / "device" / "serial");
        if (serial->empty()) *serial = read(base / "serial");
    }
}

// Makes one package: Run is meant to be called once, as the members carry results from step to
// step and are not reset. Request, observer and result are borrowed and must outlive the builder;
// the observer may be null.
class EvidenceBuilder {
  public:
    EvidenceBuilder(const EvidenceRequest& request, EvidenceObserver* observer,
                    EvidenceResult* result)
        : m_request(request), m_observer(observer), m_result(result) {}
    // m_temp is set only while there is an unfinished folder to remove: CheckOutput empties it
    // when mkdtemp fails, and Finish does so after the move. Early returns therefore need no
    // cleanup of their own.
    ~EvidenceBuilder() {
        if (!m_temp.empty()) RemoveFolder(m_temp);
    }
    bool Run(std::string* reason);

  private:
    // Keeps the first reason, which is the closest to the cause. When a write fails inside
    // CopySpan's callback, the later Fail(why) after the reader returns changes nothing. The
    // result is false so that callers can return it directly.
    bool Fail(std::string text) {
        if (m_reason.empty()) m_reason = std::move(text);
        return false;
    }
    bool Stopped() {
        // Fail returns false, so the negation makes this true while "interrupted" is stored as the
        // reason.
        if (m_observer && m_observer->Stop()) return !Fail("interrupted");
        return false;
    }
    void Progress(uint64_t done) {
        if (!m_observer) return;
        // The total grows once the copy has told how many videos there are; the bar never
        // goes back for it.
        m_shown = std::max(m_shown, double(std::min(done, m_total)) / double(m_total));
        // Scales the fraction shown so far to the current total. After the copy, 1 of 3 shares is
        // done; with one video the total becomes 4 shares, and the bar stays at 1/3 instead of
        // falling to 1/4.
        m_observer->Progress(uint64_t(m_shown * double(m_total)), m_total);
    }
    bool CheckOutput();
    bool CopySpan();
    bool ExportVideos();
    bool TakeSnapshots();
    bool AddFile(const std::string& relative);
    std::string Manifest();
    bool Finish();

    const EvidenceRequest& m_request;
    EvidenceObserver* m_observer;
    EvidenceResult* m_result;
    std::string m_reason;

    std::string m_final;  // the folder asked for, absolute
    std::string m_temp;   // the folder being built
    EvidenceSpan m_span;
    std::string m_sourcePath;
    // m_total starts at 1 because Progress divides by it; Run sets the real value before the copy.
    // Both are counted in bytes of the span.
    uint64_t m_total = 1, m_done = 0;
    double m_shown = 0;

    // What the copy found in the block headers.
    bool m_timed = false;
    // Only meaningful when m_timed is set. They are the first and last valid times in reading
    // order, not the smallest and largest.
    FrameTime m_firstTime{}, m_lastTime{};
    // Bit c stands for channel c, counted from 0. Audio blocks do not add to it.
    uint16_t m_channelMask = 0;

    std::vector<int> m_videoChannels;  // one file each; empty with a grid
    std::vector<std::string> m_videos;
    std::vector<SnapshotFile> m_snapshots;
    // The files hashed so far, in the order the manifest lists them. The manifest itself, its
    // signature and SHA256SUMS are never added here.
    std::vector<ReportFile> m_files;
    std::string m_created, m_createdLocal, m_zone;
    std::string m_model, m_serial;
    SigningKey m_key;
};

// Settles the final path, refuses a destination that must not be replaced, and makes the temporary
// folder. The refusals come before mkdtemp, so they leave the disk as it was.
bool EvidenceBuilder::CheckOutput() {
    if (m_request.output.empty()) return Fail("no output folder");
    std::error_code error;
    fs::path out = fs::absolute(m_request.output, error);
    if (error) return Fail("bad output folder");
    out = out.lexically_normal();
    // A trailing slash leaves an empty last part: "/x/case/" becomes "/x/case" here, so that
    // filename() below gives "case".
    if (out.filename().empty()) out = out.parent_path();
    // The parent folder has to exist. Links in it are resolved, but the last part is added back
    // unresolved, so the lstat below can still see a link there.
    const fs::path parent = fs::canonical(out.parent_path(), error);
    if (error) return Fail(out.parent_path().string() + ": " + error.message());
    m_final = (parent / out.filename()).string();
    // The source must not be inside what a replacement would remove.
    const fs::path source = fs::weakly_canonical(m_request.input, error);
    // The added slash makes the comparison work on whole folder names: for the destination
    // /x/case, a source /x/case/a.zrf is refused and /x/case2/a.zrf is not.
    const std::string sourceText = source.string();
    if (!error && (sourceText == m_final || sourceText.rfind(m_final + "/", 0) == 0))
        return Fail(m_final + ": holds the source; a package never replaces it");
    struct stat info {};
    // lstat looks at a link itself, not at its target, so a link to a folder fails the folder test
    // and is refused.
    if (lstat(m_final.c_str(), &info) == 0) {
        if (!m_request.replace) return Fail(m_final + ": exists (-y replaces a package)");
        if (!S_ISDIR(info.st_mode))
            return Fail(m_final + ": exists and is not a folder; it is never replaced");
        // -y replaces an earlier package or an empty folder, never a folder of other things.
        const bool empty = fs::is_empty(m_final, error);
        if (!empty && !IsEvidencePackage(m_final))
            return Fail(m_final + ": exists and is no evidence package; it is never replaced");
    }
    // The folder lies beside the destination so that the final move can be a rename within one
    // file system. mkdtemp writes the unique ending over the X characters in m_temp itself.
    m_temp = (parent / ("." + out.filename().string() + ".partial-XXXXXX")).string();
    if (!mkdtemp(m_temp.data())) {
        // errno is saved before other calls can change it, and m_temp is emptied so that the
        // destructor does not try to remove a folder that was not made.
        const int e = errno;
        m_temp.clear();
        return Fail(parent.string() + ": cannot make a folder (" + std::strerror(e) + ")");
    }
    // mkdtemp creates the folder with mode 0700. This gives it the mode an ordinary new folder
    // would have: with a umask of 022 that is 0755.
    chmod(m_temp.c_str(), 0777 & ~CurrentUmask());
    for (const char* sub : {"original", "video", "snapshots"})
        if (mkdir((m_temp + "/" + sub).c_str(), 0777) != 0)
            return Fail(std::string("cannot make ") + sub + " (" + std::strerror(errno) + ")");
    return true;
}

// Walks the span and uses each chunk several times: for the hash, for the copies, and to collect
// times and channels from the block headers. The hash is taken over the bytes as they came from
// the source, before any swap, so for a drive it belongs to source.bin and for a file to
// recording.zrf.
bool EvidenceBuilder::CopySpan() {
    std::string why;
    auto source = OpenRecordingFile(m_request.input, m_request.isDrive, &why);
    if (!source) return Fail("Open Error (" + why + ")");
    AtomicFileWriter raw, plain;
    if (m_request.isDrive && !raw.Create(m_temp + "/" + kRawName, &why))
        return Fail(std::string("cannot write ") + kRawName + " (" + why + ")");
    if (!plain.Create(m_temp + "/" + kPlainName, &why))
        return Fail(std::string("cannot write ") + kPlainName + " (" + why + ")");
    Sha256 hash;
    std::vector<uint8_t> swapped;
    const bool oldStyle = UsesOldStyleBlocks(m_request.videoFormat);
    const bool bigEndian = UsesBigEndianBlocks(m_request.videoFormat);
    bool ok = ReadEvidenceSpan(
        *source, m_span,
        [&](const uint8_t* data, size_t n) {
            if (Stopped()) return false;
            hash.Update(data, n);
            const uint8_t* bytes = data;
            if (m_request.isDrive) {
                if (!raw.Write(data, n, &why))
                    return Fail(std::string("cannot write ") + kRawName + " (" + why + ")");
                // The swap needs its own buffer, since data is const and the raw copy must keep
                // the source's byte order. From here on bytes points to the swapped version, which
                // the plain copy and the header scan use.
                swapped.assign(data, data + n);
                SwapWordBytes(swapped.data(), n);
                bytes = swapped.data();
            }
            if (!plain.Write(bytes, n, &why))
                return Fail(std::string("cannot write ") + kPlainName + " (" + why + ")");
            // Assumes that a chunk starts on a block boundary. A tail shorter than a block is
            // hashed and copied but not scanned.
            for (size_t at = 0; at + kBlockSize <= n; at += kBlockSize) {
                uint8_t header[kBlockHeaderSize];
                std::memcpy(header, bytes + at, sizeof header);
                const BlockHeaderInfo info =
                    oldStyle ? ParseOldStyleHeader(header) : ParseNewStyleHeader(header, bigEndian);
                if (!info.valid) continue;
                // A channel seen only in audio blocks gets no bit and so no video with all
                // channels selected. The times of audio blocks still count below.
                if (!info.audio) m_channelMask |= info.channelMask;
                if (!info.time.IsValid()) continue;
                // The first valid time is stored once, while the last is overwritten by each later
                // one.
                if (!m_timed) m_firstTime = info.time;
                m_lastTime = info.time;
                m_timed = true;
            }
            m_done += n;
            Progress(m_done);
            return true;
        },
        &why);
    // This text matters only if the reader itself failed; a failure in the callback has already
    // stored its reason.
    if (!ok) return Fail(why);
    if (m_request.isDrive && !raw.Commit(&why))
        return Fail(std::string("cannot write ") + kRawName + " (" + why + ")");
    // The exporter and the snapshots open this file by its final name, so it has to be committed
    // before they start.
    if (!plain.Commit(&why))
        return Fail(std::string("cannot write ") + kPlainName + " (" + why + ")");
    m_result->sourceSha256 = hash.Hex();
    return true;
}

// Turns the exporter's position into a fraction of its size, which ExportVideos maps to one
// video's share of the bar. A size of zero is skipped to avoid the division.
class VideoObserver final : public ExportObserver {
  public:
    VideoObserver(std::function<void(double)> progress, std::function<bool()> stop)
        : m_progress(std::move(progress)), m_stop(std::move(stop)) {}
    void Progress(uint64_t position, uint64_t size, uint64_t) override {
        if (size) m_progress(double(position) / double(size));
    }
    bool Stop() override { return m_stop(); }

  private:
    std::function<void(double)> m_progress;
    std::function<bool()> m_stop;
};

// Makes one grid video or one video per selected channel. The input is the plain copy in the
// package, not the source, so the videos show the same bytes that are delivered and the source is
// not read again.
bool EvidenceBuilder::ExportVideos() {
    struct Target {
        int channel;
        int grid;
        std::string name;
    };
    std::vector<Target> targets;
    if (m_request.gridCells) {
        targets.push_back(
            {0, m_request.gridCells, "video/grid-" + std::to_string(m_request.gridCells) + ".mp4"});
    } else {
        for (int c : m_videoChannels) {
            char name[32];
            // Channels count from 0 in the code and from 1 in file names and titles: c = 0 gives
            // video/channel-01.mp4.
            std::snprintf(name, sizeof name, "video/channel-%02d.mp4", c + 1);
            targets.push_back({c, 0, name});
        }
    }
    // Each video counts as one pass over the span, which is how Run works out the total.
    const uint64_t share = m_span.Bytes();
    for (const Target& t : targets) {
        ExportRequest request;
        request.input = m_temp + "/" + kPlainName;
        request.videoFormat = m_request.videoFormat;
        request.audioFormat = m_request.audioFormat;
        request.sampleRate = m_request.sampleRate;
        request.output = m_temp + "/" + t.name;
        request.container = ExportContainer::kMp4;
        request.codec = ExportVideoCodec::kH264;
        request.channel = t.channel;
        request.gridCells = t.grid;
        request.labels = true;
        // The blocks before the asked start are only there for the full pictures.
        request.fromByte = m_span.OffsetOf(m_span.startByte);
        // The asked times are passed on only when no byte range was given; otherwise the export
        // keeps its default times and starts at fromByte.
        if (m_request.fromByte == 0 && m_request.toByte == 0) {
            request.fromSeconds = m_request.fromSeconds;
            request.toSeconds = m_request.toSeconds;
        }
        const std::string what = t.grid ? "channels 1-" + std::to_string(t.grid)
                                        : "channel " + std::to_string(t.channel + 1);
        // A span without one valid header time is named by its block numbers instead.
        const std::string spanText =
            m_timed ? TimeText(m_firstTime) + " - " + TimeText(m_lastTime)
                    : "blocks " + std::to_string(m_span.firstByte / kBlockSize) + "-" +
                          std::to_string(m_span.endByte / kBlockSize);
        request.metadata = {
            {"creation_time", m_created},
            {"title", "Evidence: " + what + ", " + spanText},
            {"comment", "Source " + m_sourcePath + ", " + what + ", span " + spanText + " (bytes " +
                            std::to_string(m_span.firstByte) + "-" +
                            std::to_string(m_span.endByte) + ")"},
        };
        if (m_timed) {
            request.metadata.push_back({"recording_start", TimeText(m_firstTime)});
            request.metadata.push_back({"recording_end", TimeText(m_lastTime)});
        }
        // m_done stays still during the export, so the callback adds its fraction to this fixed
        // start.
        const uint64_t base = m_done;
        VideoObserver observer(
            [&](double fraction) { Progress(base + uint64_t(fraction * share)); },
            [&] { return m_observer && m_observer->Stop(); });
        std::string why;
        const bool ok = ExportRecording(request, &observer, nullptr, &why);
        // Added for a failed export too, so that a skipped channel uses up its share and the next
        // video starts at the right place on the bar.
        m_done += share;
        if (!ok) {
            // An interrupted export also returns false. Asking here first reports it as an
            // interruption and not as an error of the exporter.
            if (Stopped()) return false;
            // A channel of the span without pictures has no video; the others still do.
            if (targets.size() > 1 && why.rfind("no pictures", 0) == 0) {
                // Only the beginning of the exporter's message tells this case from other
                // failures, so that wording and this test must change together. With a single
                // target the run fails instead.
                m_result->notes.push_back(what + ": no pictures in the span, no video");
                continue;
            }
            return Fail(t.name + ": " + why);
        }
        m_videos.push_back(t.name);
    }
    // Reached when every target was skipped for having no pictures.
    if (m_videos.empty()) return Fail("no pictures of the channels in the span");
    return true;
}

// Takes the snapshots from the plain copy, within the same bounds as the videos. With a grid it
// asks for channels 0 up to the number of cells, otherwise for the same channels as the videos,
// including those skipped for having no pictures.
bool EvidenceBuilder::TakeSnapshots() {
    SnapshotRequest request;
    request.recording = m_temp + "/" + kPlainName;
    request.videoFormat = m_request.videoFormat;
    request.fromByte = m_span.OffsetOf(m_span.startByte);
    if (m_request.fromByte == 0 && m_request.toByte == 0) {
        request.fromSeconds = m_request.fromSeconds;
        request.toSeconds = m_request.toSeconds;
    }
    if (m_request.gridCells)
        for (int c = 0; c < m_request.gridCells; ++c) request.channels.push_back(c);
    else
        request.channels = m_videoChannels;
    request.folder = m_temp + "/snapshots";
    // Two shares of the bar. Together with one for the copy and one for each video they make up
    // the total set in Run.
    const uint64_t base = m_done, share = 2 * m_span.Bytes();
    std::string why;
    const bool ok = MakeSnapshots(
        request,
        [&](uint64_t done, uint64_t total) {
            if (Stopped()) return false;
            if (total) Progress(base + uint64_t(double(done) / double(total) * share));
            return true;
        },
        &m_snapshots, &why);
    m_done = base + share;
    if (!ok) return Fail(why);
    // Each channel's first, middle and last together.
    auto order = [](const SnapshotFile& s) {
        // Pairs compare by channel first, then by place: the middle picture of channel 2 is (2,
        // 1), after (2, 0) and before (3, 0).
        return std::pair(s.channel, s.which == "first" ? 0 : s.which == "middle" ? 1 : 2);
    };
    std::stable_sort(
        m_snapshots.begin(), m_snapshots.end(),
        [&](const SnapshotFile& a, const SnapshotFile& b) { return order(a) < order(b); });
    return true;
}

// Hashes a file in the temporary folder and records it under its path inside the package, so the
// entry stays true after the move. The file must be finished by then, since a later write would
// make the recorded hash wrong.
bool EvidenceBuilder::AddFile(const std::string& relative) {
    std::string why;
    uint64_t size = 0;
    const std::string hash = Sha256OfFile(m_temp + "/" + relative, &size, &why);
    if (hash.empty()) return Fail(relative + ": " + why);
    m_files.push_back({relative, size, hash});
    return true;
}

// Writes the manifest as JSON text in a fixed order, with strings from the request and the source
// passed through JsonString for quoting. It must run after the last AddFile, and Finish writes and
// signs exactly the text returned here.
std::string EvidenceBuilder::Manifest() {
    std::string j = "{\n";
    // IsEvidencePackage searches the first 4096 bytes for the format entry in exactly this
    // spelling, spaces included. If it changed or moved far down, a package could no longer be
    // replaced.
    j += "  \"format\": \"quorvan-evidence\",\n  \"format_version\": 1,\n";
    j += "  \"tool\": {\"name\": " + JsonString(m_request.toolName) +
         ", \"version\": " + JsonString(m_request.toolVersion) + "},\n";
    j += "  \"created\": {\"utc\": " + JsonString(m_created) +
         ", \"local\": " + JsonString(m_createdLocal) + ", \"zone\": " + JsonString(m_zone) +
         "},\n";
    j += "  \"note\": " + JsonString(m_request.note) + ",\n";
    j += "  \"source\": {\"path\": " + JsonString(m_sourcePath) +
         ", \"kind\": " + JsonString(m_request.isDrive ? "drive" : "file") +
         ", \"size\": " + std::to_string(m_span.sourceSize);
    if (m_request.isDrive)
        j += ", \"model\": " + JsonString(m_model) + ", \"serial\": " + JsonString(m_serial);
    j += ", \"video_format\": " + std::to_string(m_request.videoFormat) +
         ",\n             \"sha256\": " + JsonString(m_result->sourceSha256) +
         ", \"first_byte\": " + std::to_string(m_span.firstByte) +
         ", \"end_byte\": " + std::to_string(m_span.endByte) +
         ", \"wraps\": " + (m_span.wraps ? "true" : "false") + "},\n";
    // Counts from 0, unlike the report: a mask with bits 0 and 2 gives "0, 2" here and "1, 3"
    // there.
    std::string channels;
    for (int c = 0; c < kMaxChannels; ++c)
        if (m_channelMask & (1u << c))
            channels += (channels.empty() ? "" : ", ") + std::to_string(c);
    // endByte is the first byte after the span, so the last one is one less: an end of 4096 gives
    // 4095. An endByte of 0 takes WholeEnd() instead, as 0 - 1 would wrap round to a huge number.
    const uint64_t lastByte = (m_span.endByte ? m_span.endByte : m_span.WholeEnd()) - 1;
    j += "  \"span\": {\"first_block\": " + std::to_string(m_span.firstByte / kBlockSize) +
         ", \"last_block\": " + std::to_string(lastByte / kBlockSize) +
         ", \"first_byte\": " + std::to_string(m_span.firstByte) +
         ", \"last_byte\": " + std::to_string(lastByte) +
         ", \"start_byte\": " + std::to_string(m_span.startByte) +
         ",\n           \"first_time\": " + JsonString(m_timed ? TimeText(m_firstTime) : "") +
         ", \"last_time\": " + JsonString(m_timed ? TimeText(m_lastTime) : "") +
         ", \"from\": " + JsonString(FieldSecondsText(m_request.fromSeconds)) +
         ", \"to\": " + JsonString(FieldSecondsText(m_request.toSeconds)) + ", \"channels\": [" +
         channels + "]},\n";
    std::string selection;
    if (m_request.gridCells)
        selection = "grid of " + std::to_string(m_request.gridCells);
    else
        for (int c : m_videoChannels)
            selection += (selection.empty() ? "channel " : ", ") + std::to_string(c);
    // These values are fixed text and are not taken from the ExportRequest, so a change of
    // container, codec or labels in ExportVideos has to be made here as well.
    j += "  \"settings\": {\"container\": \"mp4\", \"video\": \"h264\", \"quality\": 23, "
         "\"audio\": \"aac\", \"labels\": true, \"selection\": " +
         JsonString(selection) +
         ", \"all_channels\": " + (m_request.allChannels ? "true" : "false") +
         ", \"drive\": " + (m_request.isDrive ? "true" : "false") + "},\n";
    j += "  \"files\": [\n";
    for (size_t i = 0; i < m_files.size(); ++i)
        j += "    {\"path\": " + JsonString(m_files[i].path) +
             ", \"size\": " + std::to_string(m_files[i].size) +
             ", \"sha256\": " + JsonString(m_files[i].sha256) + "}" +
             (i + 1 < m_files.size() ? ",\n" : "\n");
    j += "  ]";
    // The signature is made from this text, so the manifest can name the signature file but not
    // give its hash. The public key stands inside the signed text.
    if (!m_request.signingKey.empty())
        j += ",\n  \"signature\": {\"algorithm\": \"Ed25519\", \"file\": \"manifest.json.sig\", "
             "\"public_key\": " +
             JsonString(m_key.PublicKeyPem()) + "}";
    j += "\n}\n";
    return j;
}

bool EvidenceBuilder::Finish() {
    // The data files first, then the page that shows their hashes, the manifest that lists
    // them and the page, its signature, and the list of all of them.
    for (const char* sub : {"original", "video", "snapshots"}) {
        // A directory is read in no fixed order; sorting gives the same listing for the same
        // names.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_temp + "/" + sub))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            if (!AddFile(std::string(sub) + "/" + name)) return false;
    }
    ReportContents report;
    report.summary = {
        {"Made by", m_request.toolName + " " + m_request.toolVersion},
        {"Made at", m_created + " (" + m_createdLocal + " " + m_zone + ")"},
        {"Source", m_sourcePath + (m_request.isDrive ? " (drive)" : " (file)")},
        {"Source size", std::to_string(m_span.sourceSize) + " bytes"},
    };
    if (m_request.isDrive) {
        report.summary.push_back({"Drive model", m_model.empty() ? "-" : m_model});
        report.summary.push_back({"Drive serial", m_serial.empty() ? "-" : m_serial});
    }
    report.summary.push_back({"Span, bytes", std::to_string(m_span.firstByte) + " up to " +
                                                 std::to_string(m_span.endByte) +
                                                 (m_span.wraps ? " (round the disk's end)" : "")});
    if (m_timed)
        report.summary.push_back(
            {"Span, times", TimeText(m_firstTime) + " - " + TimeText(m_lastTime)});
    // Shows what was asked, which can differ from the times found. A bound that was not given is
    // negative and is written out in words.
    if (m_request.fromSeconds >= 0 || m_request.toSeconds >= 0)
        report.summary.push_back(
            {"Span asked", (m_request.fromSeconds >= 0 ? FieldSecondsText(m_request.fromSeconds)
                                                       : std::string("the start")) +
                               " up to " +
                               (m_request.toSeconds >= 0 ? FieldSecondsText(m_request.toSeconds)
                                                         : std::string("the end"))});
    std::string channels;
    for (int c = 0; c < kMaxChannels; ++c)
        if (m_channelMask & (1u << c))
            channels += (channels.empty() ? "" : ", ") + std::to_string(c + 1);
    report.summary.push_back({"Cameras recorded", channels.empty() ? "-" : channels});
    std::string videos;
    for (const std::string& v : m_videos) videos += (videos.empty() ? "" : ", ") + v;
    report.summary.push_back({"Video", videos});
    report.summary.push_back({"SHA-256 of the source's span", m_result->sourceSha256});
    report.summary.push_back(
        {"Signed", m_request.signingKey.empty() ? "no" : "yes, Ed25519 (manifest.json.sig)"});
    report.note = m_request.note;
    for (const SnapshotFile& s : m_snapshots) {
        std::ifstream in(m_temp + "/snapshots/" + s.name, std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Half the size the viewer shows a picture at (twice its height), three abreast.
        report.snapshots.push_back(
            {"Channel " + std::to_string(s.channel + 1) + ", " + s.which + ", " + s.time, png,
             s.width / 2, s.height});
    }
    report.files = m_files;
    report.signedPackage = !m_request.signingKey.empty();
    if (report.signedPackage) report.publicKey = m_key.PublicKeyPem();
    std::string why;
    if (!WriteWholeFile(m_temp + "/report.html", MakeReportHtml(report), &why))
        return Fail("cannot write report.html (" + why + ")");
    // report.files was copied before this, so the page does not list itself, while the manifest
    // does list the page.
    if (!AddFile("report.html")) return false;

    const std::string manifest = Manifest();
    if (!WriteWholeFile(m_temp + "/manifest.json", manifest, &why))
        return Fail("cannot write manifest.json (" + why + ")");
    if (!m_request.signingKey.empty()) {
        // Signs the same string that was written to manifest.json, so a later check must use that
        // file byte for byte.
        const std::string signature = m_key.Sign(manifest);
        if (signature.empty()) return Fail("cannot sign the manifest");
        if (!WriteWholeFile(m_temp + "/manifest.json.sig", signature, &why))
            return Fail("cannot write manifest.json.sig (" + why + ")");
    }
    // The manifest is already written from m_files, so the manifest and its signature are added to
    // a copy that serves SHA256SUMS and the result.
    std::vector<ReportFile> all = m_files;
    for (const char* name : {"manifest.json", "manifest.json.sig"}) {
        if (std::string(name) == "manifest.json.sig" && m_request.signingKey.empty()) continue;
        uint64_t size = 0;
        const std::string hash = Sha256OfFile(m_temp + "/" + name, &size, &why);
        if (hash.empty()) return Fail(std::string(name) + ": " + why);
        all.push_back({name, size, hash});
    }
    std::sort(all.begin(), all.end(),
              [](const ReportFile& a, const ReportFile& b) { return a.path < b.path; });
    std::string sums;
    // Hash, two spaces and a relative path: sha256sum -c can read this when run inside the package
    // folder.
    for (const ReportFile& f : all) sums += f.sha256 + "  " + f.path + "\n";
    if (!WriteWholeFile(m_temp + "/SHA256SUMS", sums, &why))
        return Fail("cannot write SHA256SUMS (" + why + ")");
    // The last point at which the user can stop; the destination has not been touched so far.
    if (Stopped()) return false;
    for (const ReportFile& f : all) m_result->files.push_back(f.path);
    m_result->files.push_back("SHA256SUMS");

    if (!MoveIntoPlace(m_temp, m_final, &why)) return Fail(m_final + ": " + why);
    // The temporary name is no longer in use after the move, and emptying it keeps the destructor
    // from removing anything.
    m_temp.clear();
    m_result->folder = m_final;
    return true;
}

// Runs the steps in order and ends at the first that fails. The request and the signing key are
// checked first, so a mistake there shows before a folder is made or the recording is copied.
bool EvidenceBuilder::Run(std::string* reason) {
    auto done = [&](bool ok) {
        if (!ok) *reason = m_reason;
        return ok;
    };
    // Counts kinds of selection, not channels: a list of three channels counts as 1. With none of
    // them, m_request.channel is used.
    const int selections = (m_request.gridCells ? 1 : 0) + (m_request.allChannels ? 1 : 0) +
                           (m_request.channels.empty() ? 0 : 1);
    if (selections > 1) return done(Fail("one of a channel, a grid or all channels"));
    if (m_request.gridCells && m_request.gridCells != 1 && m_request.gridCells != 4 &&
        m_request.gridCells != 9 && m_request.gridCells != 16)
        return done(Fail("grid of 1, 4, 9 or 16 cells"));
    if (m_request.channel < 0 || m_request.channel >= kMaxChannels)
        return done(Fail("bad channel"));
    for (int c : m_request.channels)
        if (c < 0 || c >= kMaxChannels) return done(Fail("bad channel"));
    if (!m_request.signingKey.empty()) {
        std::string why;
        if (!m_key.Load(m_request.signingKey, &why))
            return done(Fail(m_request.signingKey + ": " + why));
    }
    {
        std::error_code error;
        const fs::path absolute = fs::absolute(m_request.input, error);
        m_sourcePath = error ? m_request.input : absolute.lexically_normal().string();
    }
    // Writes its text straight into m_reason, so no Fail is needed here.
    if (!FindEvidenceSpan(m_request, &m_span, &m_reason)) return done(false);
    if (!CheckOutput()) return done(false);
    if (m_request.isDrive) DriveFacts(m_request.input, &m_model, &m_serial);

    // The UTC and local texts are made from one clock reading, so they name the same second.
    const std::time_t now = std::time(nullptr);
    std::tm utc{}, local{};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    m_created = text;
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
    m_createdLocal = text;
    std::strftime(text, sizeof text, "%Z", &local);
    m_zone = text;

    // Progress: the copy, each video, and the two passes of the snapshots over the span.
    const uint64_t bytes = std::max<uint64_t>(m_span.Bytes(), 1);
    // One share for the copy and two for the snapshots. With all channels selected the number of
    // videos is known only after the copy, so their shares are added below.
    m_total = bytes * 3;
    if (!CopySpan()) return done(false);

    // The channel mask is filled by CopySpan, so this choice cannot be made earlier.
    if (m_request.allChannels) {
        for (int c = 0; c < kMaxChannels; ++c)
            if (m_channelMask & (1u << c)) m_videoChannels.push_back(c);
        // With no channel named in the headers, channel 0 is tried, so that the export has a
        // target.
        if (m_videoChannels.empty()) m_videoChannels.push_back(0);
    } else if (!m_request.channels.empty()) {
        m_videoChannels = m_request.channels;
    } else if (!m_request.gridCells) {
        m_videoChannels.push_back(m_request.channel);
    }
    const size_t videos = m_request.gridCells ? 1 : m_videoChannels.size();
    // Two videos make 3 + 2 = 5 passes over the span.
    m_total = bytes * (3 + videos);
    m_result->firstByte = m_span.firstByte;
    m_result->endByte = m_span.endByte;
    if (m_timed) {
        m_result->firstTime = TimeText(m_firstTime);
        m_result->lastTime = TimeText(m_lastTime);
    }
    if (!ExportVideos() || !TakeSnapshots() || !Finish()) return done(false);
    // Brings the bar to its end whatever the rounding of fractions left over.
    Progress(m_total);
    return done(true);
}

}  // namespace

bool MakeEvidencePackage(const EvidenceRequest& request, EvidenceObserver* observer,
                         EvidenceResult* result, std::string* reason) {
    // result may be null, and the local then takes its place so that the builder can write without
    // checks. It is cleared first so that notes and files of an earlier call do not remain; after
    // a failure it may be partly filled.
    EvidenceResult ignored;
    if (!result) result = &ignored;
    *result = {};
    std::string why;
    EvidenceBuilder builder(request, observer, result);
    const bool ok = builder.Run(&why);
    if (!ok && reason) *reason = why;
    return ok;
}

}  // namespace quorvan
